#pragma once

#include "queries/tsqlcolumn.h"
#include "queries/tsqlparam.h"

#include <QList>
#include <QString>

// One saved query: its names, descriptions and categories in French and English, its
// parameters, its result-column descriptions and its SQL, read from and written to a query
// file (an XML document, UTF-8 with a byte-order mark, CR LF line ends).
class TqorvRequete
{
public:
    void Clear();
    // Throws QueryFileError for a missing or malformed file.
    void LoadFromFile(const QString &AFilename);
    // To AFilename, or to FFileName when AFilename is empty; FFileName stays. Throws
    // QueryFileError when the file cannot be written.
    void SaveToFile(const QString &AFilename = QString()) const;
    // The file's contents as SaveToFile writes them.
    QByteArray toFileContents() const;
    // The SQL as the editor shows it: line ends as "\n", leading lines that are blank and
    // trailing lines that are empty removed (a file gives its SQL between two line breaks).
    static QString editorText(const QString &sql);

    QString FFileName;
    QString FName;
    QString FDescription;
    QString FCategory;
    QString FName_EN;
    QString FDescription_EN;
    QString FCategory_EN;
    QList<TSQLColumn> FColumns;
    QList<TSQLParam> FParams;
    QString FQuery;
};
