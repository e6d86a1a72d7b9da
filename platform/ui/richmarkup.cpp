/*
 * Turns text with bracketed tags into HTML, escaping what lies between the tags and keeping a
 * stack of open tags so that the output is properly nested. Colours and link addresses are checked
 * before they reach an attribute.
 */
#include "platform/ui/richmarkup.h"

#include <QColor>
#include <QRegularExpression>
#include <QUrl>

namespace ui {

namespace {

// One tag of the markup.
const QRegularExpression &tagPattern()
{
    // Captures the slash, the name and the value after "=". Other bracketed text does not match
    // and stays as plain text.
    static const QRegularExpression pattern(
        QStringLiteral(R"(\[(/?)(B|I|U|S|COLOR|URL)(?:=([^\]]*))?\])"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Plain text between tags: HTML-escaped, line breaks kept.
QString escapedText(const QString &text)
{
    // Escaping comes first, or the inserted breaks would be escaped too. Replacing CR LF before LF
    // gives one break per line.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return escaped;
}

// Returns the colour in #rrggbb form, or an empty string if Qt does not recognise it.
QString colourValue(const QString &name)
{
    const QColor colour = QColor::fromString(name.trimmed());
    return colour.isValid() ? colour.name() : QString();
}

} // namespace

// Accepts only absolute http and https addresses with a host.
bool isOpenableLink(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

QString richMarkupToHtml(const QString &markup)
{
    // Tags opened and not yet closed, with the HTML that closes each.
    struct OpenTag {
        QString tag;
        QString closer;
    };
    QList<OpenTag> open;
    auto closeDownTo = [&open](qsizetype index, QString &html) {
        while (open.size() > index)
            html += open.takeLast().closer;
    };

    QString html;
    qsizetype last = 0;
    auto it = tagPattern().globalMatch(markup);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        html += escapedText(markup.mid(last, match.capturedStart() - last));
        last = match.capturedEnd();
        const QString tag = match.captured(2).toUpper();
        if (!match.captured(1).isEmpty()) {
            // Closes inner tags along with the matching one: "[B]a[I]b[/B]c" gives
            // "<b>a<i>b</i></b>c". A closing tag that matches nothing is dropped.
            qsizetype index = open.size() - 1;
            while (index >= 0 && open.at(index).tag != tag)
                --index;
            if (index >= 0)
                closeDownTo(index, html);
            continue;
        }
        if (tag == QLatin1String("COLOR")) {
            const QString colour = colourValue(match.captured(3));
            html += colour.isEmpty() ? QStringLiteral("<span>")
                                     : QStringLiteral("<span style=\"color:%1\">").arg(colour);
            open.append({tag, QStringLiteral("</span>")});
        } else if (tag == QLatin1String("URL")) {
            const QString address = match.captured(3);
            if (isOpenableLink(address)) {
                const QString encoded = QString::fromLatin1(QUrl(address.trimmed()).toEncoded());
                html += QStringLiteral("<a href=\"%1\">").arg(encoded.toHtmlEscaped());
                open.append({tag, QStringLiteral("</a>")});
            } else {
                // The refused link is still stacked, with nothing to close it, so that its closing
                // tag does not end an outer link.
                open.append({tag, QString()});
            }
        } else {
            html += QStringLiteral("<%1>").arg(tag.toLower());
            open.append({tag, QStringLiteral("</%1>").arg(tag.toLower())});
        }
    }
    html += escapedText(markup.mid(last));
    // Closes the tags the text left open.
    closeDownTo(0, html);
    return html;
}

} // namespace ui
