#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;

namespace db {
class Dataset;
}

// A memo column of a record sheet's dataset edited in a plain text box: typing edits the
// current row, a move or a refresh of the dataset shows the row's text again.
class SheetMemo : public QObject
{
    Q_OBJECT

public:
    SheetMemo(QPlainTextEdit *edit, db::Dataset *dataset, const QString &field);

    // Shows the current row's text.
    void load();

private:
    QPlainTextEdit *m_edit;
    db::Dataset *m_dataset;
    QString m_field;
    bool m_loading = false;
};
