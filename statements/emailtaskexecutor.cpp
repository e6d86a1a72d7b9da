/*
 * Turns one queued task into an SMTP message, sends it and reports either success or a French
 * error text. install registers a callback that builds an executor for each task; execute then
 * calls prepare, which fills the server and the message from the task's JSON, fetches the
 * company's password if needed and applies the overrides last, so that they win. SmtpSender runs
 * only when prepare succeeds, and its failure code picks the error text. The executor keeps just a
 * borrowed connection and its own copy of the settings.
 */
#include "statements/emailtaskexecutor.h"

#include "core/storedsecret.h"
#include "core/storedtextcipher.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/result.h"
#include "platform/ui/languagemanager.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const ui::ResourceString NotJson("@EmailTask.Msg_NotJson",
                                 "Les attributs de la tâche ne forment pas un objet JSON.");
const ui::ResourceString NoRecipient("@EmailTask.Msg_NoRecipient",
                                     "La tâche n'a pas de destinataire (smtp.to).");
const ui::ResourceString NoCompany("@EmailTask.Msg_NoCompany",
                                   "La société %1 de la tâche n'existe pas.");
const ui::ResourceString Undecipherable(
    "@EmailTask.Msg_Undecipherable",
    "Le mot de passe SMTP de la société %1 ne peut pas être déchiffré avec la clé de cette "
    "installation : saisissez-le à nouveau dans la configuration.");
const ui::ResourceString BadSettings("@EmailTask.Msg_BadSettings",
                                     "Paramètres d'envoi inutilisables : %1");
const ui::ResourceString ConnectionFailed("@EmailTask.Msg_Connection",
                                          "Connexion au serveur de messagerie %1:%2 impossible : %3");
const ui::ResourceString NoStartTls(
    "@EmailTask.Msg_NoStartTls",
    "Le serveur de messagerie %1:%2 ne propose pas STARTTLS : rien n'est envoyé sans chiffrement.");
const ui::ResourceString CertificateFailed(
    "@EmailTask.Msg_Certificate",
    "Le certificat du serveur de messagerie %1:%2 n'a pas pu être vérifié : %3");
// Takes four values: the account is %3 here, so the server's detail moves to %4, whereas the
// certificate text above has it at %3.
const ui::ResourceString LoginRefused("@EmailTask.Msg_Login",
                                      "Le serveur de messagerie %1:%2 a refusé le compte \"%3\" : %4");
const ui::ResourceString MessageRefused("@EmailTask.Msg_Refused",
                                        "Le serveur de messagerie %1:%2 a refusé le message : %3");
const ui::ResourceString TimedOut("@EmailTask.Msg_Timeout",
                                  "Le serveur de messagerie %1:%2 ne répond pas : %3");
const ui::ResourceString OtherFailure("@EmailTask.Msg_Other",
                                      "Envoi au serveur de messagerie %1:%2 impossible : %3");

// Gives a text for quoted values and bare numbers alike: the queued JSON holds "smtp.port":587
// without quotes, which becomes "587" here. An absent name, a null or a boolean gives an empty
// string, so callers only have to test for emptiness.
QString member(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    if (value.isDouble())
        return QString::number(value.toInteger());
    return value.toString();
}

} // namespace

EmailTaskExecutor::EmailTaskExecutor(db::Connection &connection, Settings settings)
    : m_connection(connection)
    , m_settings(std::move(settings))
{
}

void EmailTaskExecutor::install(db::Connection &connection, const Settings &settings)
{
    // The callback holds the connection by reference and the settings by value: the connection
    // must outlive the registration, while later changes to the caller's settings do not reach it.
    TaskExecutors::registerExecutor(taskType(), [&connection, settings](const QueuedTask &task) {
        return EmailTaskExecutor(connection, settings).execute(task);
    });
}

// Fills the caller's objects step by step and stops at the first failure, so after false they may
// be half filled and must not be sent.
bool EmailTaskExecutor::prepare(const QueuedTask &task, SmtpServer *server, MailMessage *message,
                                QString *error) const
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(task.attributes.toUtf8(), &parseError);
    // Empty attributes end here as well, since an empty text is a parse error; a JSON array parses
    // but is not an object.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = NotJson;
        return false;
    }
    const QJsonObject attributes = document.object();
    server->host = member(attributes, QStringLiteral("smtp.host")).trimmed();
    const QString port = member(attributes, QStringLiteral("smtp.port")).trimmed();
    // Only an absent or blank port falls back to 587. A port written as 0 stays 0, because the
    // text "0" is not empty.
    server->port = port.isEmpty() ? 587 : port.toInt();
    server->username = member(attributes, QStringLiteral("smtp.username"));
    server->password = member(attributes, QStringLiteral("smtp.password"));
    server->caFile = m_settings.caFile;
    server->connectTimeoutMs = m_settings.connectTimeoutMs;
    server->responseTimeoutMs = m_settings.responseTimeoutMs;
    server->totalTimeoutMs = m_settings.totalTimeoutMs;

    // Rows queued by this program carry no password: it stays sealed in the company's row.
    const QString company = member(attributes, QStringLiteral("smtp.idsociete")).trimmed();
    // The stored password is fetched only if the row has none, names a company and no password
    // came with the overrides. In that last case the query is skipped altogether, so a typed
    // password works even where the stored one cannot be deciphered.
    if (server->password.isEmpty() && !company.isEmpty()
        && !task.overrides.contains(QStringLiteral("smtppassword"))) {
        db::Query query("SELECT smtppassword FROM societes WHERE idsociete = :id");
        query.bind(QStringLiteral("id"), company.toInt());
        const db::Result result = m_connection.exec(query);
        if (result.rowCount() == 0) {
            *error = QString(NoCompany).arg(company);
            return false;
        }
        // A failed decipherment arrives as an exception and is turned into an ordinary task error
        // naming the company. Exceptions of other types pass through to the caller.
        try {
            server->password = StoredSecret(m_settings.passphrase).open(result.text(0, 0));
        } catch (const StoredTextCipherError &) {
            *error = QString(Undecipherable).arg(company);
            return false;
        }
    }

    message->from = member(attributes, QStringLiteral("smtp.from"));
    message->subject = member(attributes, QStringLiteral("smtp.subject"));
    message->body = member(attributes, QStringLiteral("smtp.message"));
    // The test ignores case, so "<HTML>" marks the body as HTML, while a bare fragment such as
    // "<p>Bonjour</p>" leaves it plain text.
    message->htmlBody = message->body.contains(QLatin1String("<html"), Qt::CaseInsensitive);
    const QString to = member(attributes, QStringLiteral("smtp.to"));
    const QString bcc = member(attributes, QStringLiteral("smtp.bcc"));
    // The whole text, display name included, becomes a single list entry, provided an address can
    // be read from it. Without one the list stays empty, which the last check of this method
    // reports; a missing blind copy is no error.
    if (!MailMessage::addressOf(to).isEmpty())
        message->to = QStringList{to};
    if (!MailMessage::addressOf(bcc).isEmpty())
        message->bcc = QStringList{bcc};

    // Must run after the row's values and the stored password are in place, since it overwrites
    // them. An absent or empty override keeps what is already there.
    const auto override = [&task](const char *name, QString *target) {
        const QString value = task.overrides.value(QString::fromLatin1(name));
        if (!value.isEmpty())
            *target = value;
    };
    override("smtphost", &server->host);
    override("smtplogin", &server->username);
    override("smtppassword", &server->password);
    override("smtpfrom", &message->from);
    override("smtpreplyto", &message->replyTo);

    // A slot counts as used by its file name, from which the MIME type is also worked out; a slot
    // without a name is skipped even if it has content.
    for (const QueuedTask::Attachment &attachment : task.attachments) {
        if (attachment.fileName.isEmpty())
            continue;
        message->attachments.append({attachment.fileName, attachment.content,
                                     MailMessage::mimeTypeOf(attachment.fileName)});
    }
    if (message->to.isEmpty()) {
        *error = NoRecipient;
        return false;
    }
    return true;
}

// Sets finished only when the send succeeds; on every handled failure the outcome carries an error
// text instead.
TaskOutcome EmailTaskExecutor::execute(const QueuedTask &task) const
{
    TaskOutcome outcome;
    SmtpServer server;
    MailMessage message;
    QString error;
    if (!prepare(task, &server, &message, &error)) {
        outcome.error = error;
        return outcome;
    }
    const SmtpResult result = SmtpSender::send(server, message);
    if (result.ok()) {
        outcome.finished = true;
        return outcome;
    }
    const QString host = server.host;
    const QString port = QString::number(server.port);
    switch (result.failure) {
    case SmtpResult::Failure::Settings:
        outcome.error = QString(BadSettings).arg(result.detail);
        break;
    case SmtpResult::Failure::Connection:
        // Passing the values in one arg call fills the places in a single pass, so a "%1" inside
        // the server's own reply stays as it is instead of being taken for a placeholder.
        outcome.error = QString(ConnectionFailed).arg(host, port, result.detail);
        break;
    case SmtpResult::Failure::NoStartTls:
        outcome.error = QString(NoStartTls).arg(host, port);
        break;
    case SmtpResult::Failure::Certificate:
        outcome.error = QString(CertificateFailed).arg(host, port, result.detail);
        break;
    case SmtpResult::Failure::Login:
        outcome.error = QString(LoginRefused).arg(host, port, server.username, result.detail);
        break;
    case SmtpResult::Failure::Refused:
        outcome.error = QString(MessageRefused).arg(host, port, result.detail);
        break;
    case SmtpResult::Failure::Timeout:
        outcome.error = QString(TimedOut).arg(host, port, result.detail);
        break;
    default:
        outcome.error = QString(OtherFailure).arg(host, port, result.detail);
        break;
    }
    // Masks the password wherever it occurs in the finished text: with "abc", a detail "535 abc
    // rejected" becomes "535 *** rejected". The emptiness test is needed because replacing an
    // empty string would insert the stars between the characters.
    if (!server.password.isEmpty())
        outcome.error.replace(server.password, QStringLiteral("***"));
    return outcome;
}
