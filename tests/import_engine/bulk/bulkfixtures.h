#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Small input files for the bulk importer's tests, written into a folder the test owns.
namespace BulkFixtures {

// Writes bytes to dir/name and returns the path.
QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes);

struct SheetData
{
    QString name;
    QList<QStringList> rows; // texts from row 0, column 0
};
// An .xlsx workbook with the given sheets of text cells; empty texts are left out.
QString writeWorkbook(const QString &dir, const QString &name, const QList<SheetData> &sheets);

} // namespace BulkFixtures
