#pragma once

#include <Qsci/qsciscintilla.h>

// The SQL editor: SQL highlighting, a fixed-pitch font, line numbers, spaces for tabs.
class SqlEditor : public QsciScintilla
{
    Q_OBJECT

public:
    explicit SqlEditor(QWidget *parent = nullptr);

    // The text with tabs as spaces and the blanks at the end of each line removed.
    QString sqlText() const;
    static QString cleaned(const QString &text);
};
