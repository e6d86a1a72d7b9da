/*
 * Configures a QScintilla widget for SQL and normalises what is read back from it. The widget
 * keeps the text as typed; sqlText() passes a copy through cleaned(), so callers get LF line ends
 * and no tabs while the text on screen stays unchanged.
 */
#include "queries/sqleditor.h"

#include <Qsci/qscilexersql.h>

#include <QFontDatabase>
#include <QRegularExpression>

SqlEditor::SqlEditor(QWidget *parent)
    : QsciScintilla(parent)
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(10);
    auto *lexer = new QsciLexerSQL(this);
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    setLexer(lexer);
    setUtf8(true);
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginLineNumbers(0, true);
    setMarginWidth(0, QStringLiteral("0000"));
    // With tracking on, the scroll width grows from this 1 pixel to the widest line shown, so
    // short text brings no horizontal scroll bar.
    setScrollWidth(1);
    setScrollWidthTracking(true);
    setMarginsFont(font);
    setIndentationsUseTabs(false);
    setTabWidth(4);
    setAutoIndent(true);
    setBraceMatching(QsciScintilla::SloppyBraceMatch);
    setEolMode(QsciScintilla::EolUnix);
}

QString SqlEditor::cleaned(const QString &text)
{
    static const QRegularExpression trailing(QStringLiteral("[ \\t]+$"),
                                             QRegularExpression::MultilineOption);
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A tab becomes four spaces whatever its column, so "ab\tc" gives "ab    c".
    result.replace(QLatin1Char('\t'), QLatin1String("    "));
    result.replace(trailing, QString());
    return result;
}

QString SqlEditor::sqlText() const
{
    return cleaned(text());
}
