/*
 * Builds an issue as JSON text by hand and posts it over HTTPS. send() refuses an unsuitable
 * address before any request is made, then has body() assemble the text, with base64Lines()
 * encoding an attachment. Failures are returned as text in the result and not shown here, so the
 * caller must look at it.
 */
#include "admin/issuereport.h"

#include "core/httpsclient.h"
#include "shared/rudid32.h"

#include "platform/ui/languagemanager.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

const ui::ResourceString BadAddress("@Mantis.Err_BadAddress",
                                    "Adresse du gestionnaire de tickets invalide : %1");

} // namespace

// The defaults in Fields refer to these two lists by id: severity 50 is "Mineur" and priority 30
// is "Normale". Changing an id here means checking those defaults.
const QList<IssueReport::Choice> &IssueReport::severities()
{
    static const QList<Choice> list = {{"Fonctionnalité", 10}, {"Simple", 20},  {"Texte", 30},
                                       {"Cosmétique", 40},     {"Mineur", 50},  {"Majeur", 60},
                                       {"Critique", 70},       {"Bloquant", 80}};
    return list;
}

const QList<IssueReport::Choice> &IssueReport::priorities()
{
    static const QList<Choice> list = {{"Aucune", 10}, {"Basse", 20},   {"Normale", 30},
                                       {"Élevée", 40}, {"Urgente", 50}, {"Immédiate", 60}};
    return list;
}

QString IssueReport::base64Lines(const QByteArray &data)
{
    const QByteArray plain = data.toBase64();
    QString lines;
    // Room for the text and its line breaks: 120 bytes give 160 characters, hence lines of 76, 76
    // and 8 with two breaks, and 160 + 160 / 76 * 2 = 164.
    lines.reserve(plain.size() + plain.size() / 76 * 2);
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        lines += QString::fromLatin1(plain.mid(i, 76));
        // The break stands between lines and not after the last, so 57 bytes, exactly 76
        // characters, give one line without a break.
        if (i + 76 < plain.size())
            lines += QStringLiteral("\r\n");
    }
    return lines;
}

QByteArray IssueReport::body(const Fields &fields, const QString &project)
{
    // A description that is empty or just white space is replaced by the subject, so the field is
    // not sent blank.
    QString description = fields.description;
    if (description.trimmed().isEmpty())
        description = fields.subject;
    // The object's closing brace is left off so that the files can be appended; it is added at the
    // end in either case.
    QString json =
        QStringLiteral("{\"summary\": \"%1\",\"description\": \"%2\","
                       "\"category\": {\"name\": \"General\"},"
                       "\"project\": {\"name\": \"%3\"},"
                       "\"severity\": {\"id\": %4},"
                       "\"priority\": {\"id\": %5},"
                       "\"view_state\": {\"id\": %6}")
            .arg(JsonEscape(fields.subject), JsonEscape(description), JsonEscape(project))
            .arg(fields.severity)
            .arg(fields.priority)
            .arg(fields.isPrivate ? 50 : 10);
    // A path that is missing, names a folder or cannot be opened adds no "files" member, and the
    // issue is still built.
    const QFileInfo info(fields.attachment);
    if (!fields.attachment.isEmpty() && info.isFile()) {
        QFile file(fields.attachment);
        // The encoded content holds CR LF breaks, which a JSON string may not contain raw, so it
        // is escaped like the other texts.
        if (file.open(QIODevice::ReadOnly))
            json += QStringLiteral(",\"files\": [{\"name\": \"%1\",\"content\": \"%2\"}]")
                        .arg(JsonEscape(info.fileName()), JsonEscape(base64Lines(file.readAll())));
    }
    json += QLatin1Char('}');
    return json.toUtf8();
}

IssueReport::IssueReport(const QString &url, const QString &token,
                         const QList<QSslCertificate> &authorities)
    : m_url(url)
    , m_token(token)
    , m_authorities(authorities)
{
}

IssueReport::Result IssueReport::send(const Fields &fields, const QString &project) const
{
    Result result;
    const QUrl url(m_url);
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        result.error = QString(BadAddress).arg(m_url);
        return result;
    }
    QNetworkRequest request = HttpsClient::makeRequest(url, m_authorities, m_timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/json; charset=utf-8"));
    request.setRawHeader("Authorization", m_token.toUtf8());
    const HttpsClient::Answer answer = HttpsClient::send(request, "POST", body(fields, project));
    if (answer.succeeded()) {
        result.created = true;
        return result;
    }
    // A positive status means that the server answered, so its reason and at most the first 2000
    // bytes of its body are shown. Otherwise there is just the client's own error text.
    if (answer.status > 0)
        result.error = QStringLiteral("Erreur : %1 %2\n%3")
                           .arg(answer.status)
                           .arg(answer.reason, QString::fromUtf8(answer.body.left(2000)));
    else
        result.error = answer.errorText;
    return result;
}
