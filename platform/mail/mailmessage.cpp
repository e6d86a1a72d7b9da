/*
 * Turns mailbox texts, header texts and file names into the forms a mail header needs. A mailbox
 * is split into address and display name. Text outside printable ASCII goes through
 * encodedWords(), which also keeps control characters such as line breaks from reaching a header
 * raw.
 */
#include "platform/mail/mailmessage.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool isPlainAscii(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u > 0x7e)
            return false;
    }
    return true;
}

// Encoded words of at most 75 characters, cut between whole UTF-8 characters.
QByteArray encodedWords(const QString &text)
{
    QList<QByteArray> words;
    QByteArray chunk;
    // Closes the current word; with an empty chunk it adds nothing, so empty text yields no words.
    const auto flush = [&] {
        if (!chunk.isEmpty())
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString one(text.at(i));
        // Both halves of a surrogate pair must be converted together; alone, neither has a UTF-8
        // form.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            one += text.at(++i);
        const QByteArray bytes = one.toUtf8();
        // Tests the base64 length the chunk would reach. 45 bytes give 47 / 3 * 4 = 60 and still
        // fit; 46 give 64 and start a new word. With the 12 characters around it, a full word has
        // 72.
        if ((chunk.size() + bytes.size() + 2) / 3 * 4 > 60)
            flush();
        chunk += bytes;
    }
    flush();
    // The line break and space fold the header; readers drop that gap between neighbouring encoded
    // words.
    return words.join("\r\n ");
}

} // namespace

QString MailMessage::addressOf(const QString &mailbox)
{
    // The last brackets count, so a display name may contain brackets itself. Empty brackets give
    // an empty address.
    const qsizetype open = mailbox.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = mailbox.lastIndexOf(QLatin1Char('>'));
    if (open >= 0 && close > open)
        return mailbox.mid(open + 1, close - open - 1).trimmed();
    return mailbox.trimmed();
}

QByteArray MailMessage::encodeHeaderText(const QString &text)
{
    if (isPlainAscii(text))
        return text.toLatin1();
    return encodedWords(text);
}

QByteArray MailMessage::headerMailbox(const QString &mailbox)
{
    const QString address = addressOf(mailbox);
    const qsizetype open = mailbox.lastIndexOf(QLatin1Char('<'));
    QString name = open > 0 ? mailbox.left(open).trimmed() : QString();
    // Quotes around the name are taken off here and put back below only if the name needs them.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty())
        return address.toUtf8();
    QByteArray shown;
    if (isPlainAscii(name)) {
        // Characters outside this set, such as the comma or the dot in "J. Smith", would be read
        // as address syntax, so such a name is quoted.
        static const QRegularExpression atom(QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~ -]*$"));
        if (atom.match(name).hasMatch()) {
            shown = name.toLatin1();
        } else {
            QString quoted = name;
            // Backslashes go first; otherwise those added before the quotes would be doubled too.
            quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
            shown = '"' + quoted.toLatin1() + '"';
        }
    } else {
        shown = encodedWords(name);
    }
    return shown + " <" + address.toUtf8() + '>';
}

QByteArray MailMessage::mimeTypeOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return "application/pdf";
    if (suffix == QLatin1String("xlsx"))
        return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    if (suffix == QLatin1String("xls"))
        return "application/vnd.ms-excel";
    if (suffix == QLatin1String("csv"))
        return "text/csv";
    if (suffix == QLatin1String("txt"))
        return "text/plain";
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    return "application/octet-stream";
}
