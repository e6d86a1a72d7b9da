/*
 * Sends one message through libcurl and reports the outcome as an SmtpResult. send() checks host,
 * port and addresses before it touches the network, then sets up the connection, the envelope, the
 * headers and the MIME parts, and performs the transfer in one blocking call. Owning pointers free
 * the libcurl objects on every way out. An error code is mapped to a failure kind, and its text is
 * cleared of the password before it is returned.
 */
#include "platform/mail/smtpsender.h"

#include <QRegularExpression>
#include <QUuid>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

// Several threads may send their first message at once; the flag lets one of them initialise
// libcurl while the others wait.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter
{
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct MimeDeleter
{
    void operator()(curl_mime *mime) const { curl_mime_free(mime); }
};
struct ListDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;

// libcurl returns the head of the grown list, usually the pointer already held. It must be
// released before reset(), which would otherwise free the list it is about to own. On failure the
// old list stays owned.
void append(ListPtr &list, const QByteArray &line)
{
    curl_slist *grown = curl_slist_append(list.get(), line.constData());
    if (grown) {
        (void)list.release();
        list.reset(grown);
    }
}

SmtpResult::Failure failureOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return SmtpResult::Failure::None;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return SmtpResult::Failure::Settings;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        return SmtpResult::Failure::Connection;
    // Reported when TLS was demanded and the server did not provide it.
    case CURLE_USE_SSL_FAILED:
        return SmtpResult::Failure::NoStartTls;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    // An authority file that cannot be read lands here as well, so this failure can come from the
    // caFile setting and not only from the server.
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return SmtpResult::Failure::Certificate;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return SmtpResult::Failure::Login;
    // libcurl reports a sender or recipient turned down by the server as a send error, hence
    // Refused and not Connection.
    case CURLE_SEND_ERROR:
    case CURLE_SEND_FAIL_REWIND:
        return SmtpResult::Failure::Refused;
    // Covers the connection, response and total limits alike; a connection attempt that runs out
    // of time is a Timeout, not a Connection failure.
    case CURLE_OPERATION_TIMEDOUT:
        return SmtpResult::Failure::Timeout;
    default:
        return SmtpResult::Failure::Other;
    }
}

// The transport's text with every form the password could take removed.
QString scrubbed(QString text, const SmtpServer &server)
{
    // Replacing an empty string would insert the stars between all characters.
    if (server.password.isEmpty())
        return text;
    const QByteArray user = server.username.toUtf8();
    const QByteArray password = server.password.toUtf8();
    // Besides the plain password, these are the base64 forms in which SMTP logins carry it: alone,
    // as in LOGIN, and joined with the user name by zero bytes, as in PLAIN.
    const QList<QByteArray> forms = {
        password, password.toBase64(), (QByteArray(1, '\0') + user + '\0' + password).toBase64(),
        (user + '\0' + password).toBase64()};
    for (const QByteArray &form : forms)
        text.replace(QString::fromUtf8(form), QStringLiteral("***"));
    return text;
}

// RFC 2231's extended name for the readers that know it, first, then an encoded word for
// those that do not.
QByteArray dispositionFileName(const QString &fileName)
{
    QByteArray plain;
    bool ascii = true;
    for (const QChar c : fileName) {
        const ushort u = c.unicode();
        ascii = ascii && u >= 0x20 && u < 0x7f;
        // Quotes and backslashes would end or escape the quoted name, so they become underscores:
        // a"b.pdf is sent as a_b.pdf. This copy is used only if the whole name is printable ASCII.
        plain += (u >= 0x20 && u < 0x7f && c != QLatin1Char('"') && c != QLatin1Char('\\'))
            ? char(u)
            : '_';
    }
    if (ascii)
        return "Content-Disposition: attachment; filename=\"" + plain + '"';
    return "Content-Disposition: attachment; filename*=UTF-8''"
        + fileName.toUtf8().toPercentEncoding() + "; filename=\"=?UTF-8?B?"
        + fileName.toUtf8().toBase64() + "?=\"";
}

// Falls back to localhost when the part after the last @ is not an ASCII host name, as with an
// international domain. The result serves both the greeting and the Message-ID.
QByteArray domainOf(const QString &address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    const QString domain = at >= 0 ? address.mid(at + 1) : QString();
    return SmtpSender::isValidHost(domain) ? domain.toLatin1() : QByteArray("localhost");
}

// A shape check only: something on both sides of an @, without spaces, brackets, commas or quotes,
// which have a meaning of their own in the envelope and in address lists.
bool isUsableAddress(const QString &address)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s<>()\\[\\],;:\"]+@[^\\s<>()\\[\\],;:\"@]+$"));
    return pattern.match(address).hasMatch();
}

} // namespace

bool SmtpSender::isValidHost(const QString &host)
{
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    static const QRegularExpression ipv6(QStringLiteral("^\\[[0-9A-Fa-f:.]+\\]$"));
    // An IPv6 address must come in square brackets, as a URL needs it; an IPv4 address passes as a
    // dotted name. 253 is the longest name DNS allows.
    return !host.isEmpty() && host.size() <= 253
        && (name.match(host).hasMatch() || ipv6.match(host).hasMatch());
}

SmtpResult SmtpSender::send(const SmtpServer &server, const MailMessage &message)
{
    SmtpResult result;
    // Fills the shared result and returns a copy, so that each check can leave in one statement.
    const auto fail = [&result](SmtpResult::Failure failure, const QString &detail) {
        result.failure = failure;
        result.detail = detail;
        return result;
    };
    if (!isValidHost(server.host))
        return fail(SmtpResult::Failure::Settings,
                    QStringLiteral("invalid host name \"%1\"").arg(server.host));
    if (server.port <= 0 || server.port > 65535)
        return fail(SmtpResult::Failure::Settings,
                    QStringLiteral("invalid port %1").arg(server.port));
    const QString from = MailMessage::addressOf(message.from);
    if (!isUsableAddress(from))
        return fail(SmtpResult::Failure::Settings,
                    QStringLiteral("invalid sender address \"%1\"").arg(from));
    if (!message.replyTo.trimmed().isEmpty()
        && !isUsableAddress(MailMessage::addressOf(message.replyTo)))
        return fail(SmtpResult::Failure::Settings,
                    QStringLiteral("invalid reply address \"%1\"")
                        .arg(MailMessage::addressOf(message.replyTo)));
    // The envelope takes To and Bcc together. Blank entries are skipped, but one malformed address
    // stops the whole message before anything is sent.
    QStringList recipients;
    for (const QStringList *list : {&message.to, &message.bcc}) {
        for (const QString &mailbox : *list) {
            const QString address = MailMessage::addressOf(mailbox);
            if (address.isEmpty())
                continue;
            if (!isUsableAddress(address))
                return fail(SmtpResult::Failure::Settings,
                            QStringLiteral("invalid recipient address \"%1\"").arg(address));
            recipients << address;
        }
    }
    if (recipients.isEmpty())
        return fail(SmtpResult::Failure::Settings, QStringLiteral("no recipient"));

    globalInit();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        return fail(SmtpResult::Failure::Other, QStringLiteral("cannot start the transfer"));
    CURL *handle = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // Port 465 speaks TLS from the first byte; elsewhere the dialogue starts in plain text and is
    // upgraded by STARTTLS.
    const bool implicitTls = server.port == 465;
    // The path after the port is the name libcurl gives in its EHLO greeting; without it, the
    // local machine's name would be used.
    const QByteArray url = QStringLiteral("%1://%2:%3/%4")
                               .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"),
                                    server.host)
                               .arg(server.port)
                               .arg(QString::fromLatin1(domainOf(from)))
                               .toLatin1();
    const QByteArray username = server.username.toUtf8();
    const QByteArray password = server.password.toUtf8();
    const QByteArray caFile = server.caFile.toLocal8Bit();
    const QByteArray mailFrom = '<' + from.toUtf8() + '>';

    curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Makes the upgrade to TLS mandatory: if it fails, the transfer ends before the login, so the
    // password does not travel in plain text.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to carry the name of the host connected to.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(server.connectTimeoutMs));
    // This option takes whole seconds, so the milliseconds are rounded up: 1500 gives 2499 / 1000
    // = 2. The lower bound of 1 matters because 0 would select libcurl's default.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>(qMax(1, (server.responseTimeoutMs + 999) / 1000)));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(server.totalTimeoutMs));
    // Without a user name no login is attempted, and a password that is set is ignored.
    if (!username.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, username.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, mailFrom.constData());
    // libcurl keeps only a pointer to this list and to the header list below, so both must live
    // until the transfer is over.
    ListPtr rcpt;
    for (const QString &address : recipients)
        append(rcpt, '<' + address.toUtf8() + '>');
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, rcpt.get());

    ListPtr headers;
    const QDateTime date = message.date.isValid() ? message.date : QDateTime::currentDateTime();
    append(headers, "Date: " + date.toString(Qt::RFC2822Date).toLatin1());
    append(headers, "From: " + MailMessage::headerMailbox(message.from));
    QList<QByteArray> shownTo;
    for (const QString &mailbox : message.to)
        if (!MailMessage::addressOf(mailbox).isEmpty())
            shownTo << MailMessage::headerMailbox(mailbox);
    // A message with Bcc recipients only gets no To header. Several mailboxes are folded onto one
    // line each.
    if (!shownTo.isEmpty())
        append(headers, "To: " + shownTo.join(",\r\n "));
    if (!message.replyTo.trimmed().isEmpty())
        append(headers, "Reply-To: " + MailMessage::headerMailbox(message.replyTo));
    append(headers, "Subject: " + MailMessage::encodeHeaderText(message.subject));
    append(headers, "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@'
                        + domainOf(from) + '>');
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(handle));
    curl_mimepart *text = curl_mime_addpart(mime.get());
    // All line ends are first reduced to a single \n and then widened to the CRLF that mail
    // requires. Without the first step, an existing CRLF would become two line breaks.
    QByteArray body = message.body.toUtf8();
    body.replace("\r\n", "\n");
    body.replace('\r', '\n');
    body.replace("\n", "\r\n");
    curl_mime_data(text, body.constData(), static_cast<size_t>(body.size()));
    curl_mime_type(text, message.htmlBody ? "text/html; charset=utf-8" : "text/plain; charset=utf-8");
    curl_mime_encoder(text, "quoted-printable");
    for (const MailMessage::Attachment &attachment : message.attachments) {
        curl_mimepart *part = curl_mime_addpart(mime.get());
        // The explicit size lets binary content with zero bytes through whole.
        curl_mime_data(part, attachment.content.constData(),
                       static_cast<size_t>(attachment.content.size()));
        curl_mime_type(part, attachment.mimeType.constData());
        curl_mime_encoder(part, "base64");
        ListPtr partHeaders;
        append(partHeaders, dispositionFileName(attachment.fileName));
        // The last argument hands the list to the part, which frees it later; release() prevents a
        // second free.
        curl_mime_headers(part, partHeaders.release(), 1);
    }
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());

    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK)
        return result;
    QString detail = QString::fromUtf8(curl_easy_strerror(code));
    // The buffer holds the details of this transfer, often the server's answer; it is added only
    // where it says more than the general text.
    const QString extra = QString::fromUtf8(errorBuffer).trimmed();
    if (!extra.isEmpty() && extra != detail)
        detail += QStringLiteral(" (%1)").arg(extra);
    return fail(failureOf(code), scrubbed(detail, server));
}
