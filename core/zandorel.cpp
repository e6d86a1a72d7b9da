/*
 * Talks to the platform's REST interface: a request method builds a URL and a QNetworkRequest,
 * hands them to send(), then reads the JSON answer. GetBearer() fills BearerToken, which the
 * realms, user and upload requests need first; without it requireBearer() throws. Failures of the
 * transport leave as EZandorelError, while an HTTP status of 400 or more and a refusal in the body
 * come back as a false or empty result. ApiLastError keeps its text after a later success, so it
 * does not tell whether the last call worked.
 */
#include "core/zandorel.h"

#include "core/httpsclient.h"

#include "platform/notifier/notifier.h"
#include "platform/value/eassertionfailed.h"
#include "shared/rudid32.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>

namespace {

const QString NoErrorCode = QStringLiteral("No error code");

// A member's text without its quotes; empty when the member is missing.
QString memberText(const QJsonObject &object, const QString &name)
{
    return Zandorel::unquotedText(object.value(name));
}

// Writes *object only on success. An empty body, broken JSON and a top-level array are refused
// alike.
bool parseObject(const QByteArray &body, QJsonObject *object)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *object = document.object();
    return true;
}

// The code member's name is a parameter because the answers spell it "errorcode" or "errorCode"
// and QJsonObject keys are case-sensitive. For {"message":"Refused","errorCode":7} read with
// "errorCode" the result is "Refused (7)"; without that member it is "Refused (No error code)".
QString messageAndCode(const QJsonObject &object, const QString &codeMember)
{
    const QString code = object.contains(codeMember) ? memberText(object, codeMember) : NoErrorCode;
    return QStringLiteral("%1 (%2)").arg(memberText(object, QStringLiteral("message")), code);
}

void tell(const QString &text)
{
    Notifier::current().showMessage(text);
}

// The 32 random characters keep the boundary from turning up in an uploaded document, whose bytes
// are not searched for it. Letters and digits alone let it stand in the Content-Type header
// without quotes.
QByteArray randomBoundary()
{
    QByteArray boundary("MirvoBoundary");
    const QByteArray alphabet("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    for (int i = 0; i < 32; ++i)
        boundary.append(alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size()))));
    return boundary;
}

} // namespace

// C++ builds the static once, on the first call, even when several threads make that call
// together. The members themselves have no lock.
Zandorel &Zandorel::instance()
{
    static Zandorel client;
    return client;
}

Zandorel::Zandorel() = default;

// The QPointer turns null when the application deletes the manager as its child, so the delete
// below then does nothing instead of freeing it twice.
Zandorel::~Zandorel()
{
    // A client made before the application (the program's own) has its manager deleted with
    // the application; one made after it deletes its own.
    delete m_network.data();
}

// Because the QPointer is tested at each call, a manager that went with an earlier application is
// replaced. Without an application the new one has no parent, and the destructor deletes it.
QNetworkAccessManager &Zandorel::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(QCoreApplication::instance());
    return *m_network;
}

QString Zandorel::requestUrl(const QString &base, int port, const QString &path)
{
    return QStringLiteral("%1:%2%3").arg(base).arg(port).arg(path);
}

QString Zandorel::jsonText(const QJsonValue &value)
{
    // A missing member reads as Undefined and becomes empty text here, whereas a JSON null goes on
    // and comes out as the text null.
    if (value.isUndefined())
        return QString();
    // A one-element array written compactly holds the value's own JSON text.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A string comes back decoded, with its escapes resolved, rather than cut out of its JSON text.
// The number 5 and the string "5" therefore give the same result, which jsonText() keeps apart.
QString Zandorel::unquotedText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : jsonText(value);
}

// Reads CaCertificates and TimeoutMs at the time of the call, so a change applies to requests made
// afterwards. The URL is traced, so credentials belong in the headers or the body.
QNetworkRequest Zandorel::CreateHTTPRequest(const QString &url) const
{
    DebugFmt(QStringLiteral("Zandorel:CreateHTTPRequest(url=%s)"), {url});
    return HttpsClient::makeRequest(QUrl(url), CaCertificates, TimeoutMs);
}

// Returns normally for an HTTP error too, so callers test isHttpError() before they read the body
// as a result.
Zandorel::Answer Zandorel::send(QNetworkRequest request, const QByteArray &verb,
                                const QByteArray &body)
{
    const HttpsClient::Answer reply = HttpsClient::send(request, verb, body, {}, &network());
    // An HTTP error status is the platform's answer; anything else that failed is not.
    if (reply.transportFailed()) {
        if (reply.timedOut)
            throw EZandorelError(QStringLiteral("The platform did not answer in time (%1)")
                                     .arg(request.url().toString(QUrl::RemoveQuery))
                                     .toStdString());
        throw EZandorelError(reply.errorText.toStdString());
    }
    Answer answer;
    answer.status = reply.status;
    answer.body = reply.body;
    return answer;
}

// Tests only that a token is present and does not call BearerProvider: logging in beforehand is up
// to the caller.
void Zandorel::requireBearer() const
{
    if (BearerToken.isEmpty())
        throw EAssertionFailed(QStringLiteral("Bearer not defined"));
}

// The code is looked up as "errorcode", in lower case, unlike the "errorCode" of refusals that
// arrive with a status below 400. A 502 with an HTML body gives "HTTP 502".
void Zandorel::setErrorFromHttpAnswer(const Answer &answer, bool withCode)
{
    QJsonObject object;
    if (parseObject(answer.body, &object)) {
        ApiLastError = withCode ? messageAndCode(object, QStringLiteral("errorcode"))
                                : memberText(object, QStringLiteral("message"));
    } else {
        // Without a readable body the status is all there is to say.
        ApiLastError = QStringLiteral("HTTP %1").arg(answer.status);
    }
}

bool Zandorel::GetBearer(const QString &email, const QString &password)
{
    // Without both credentials nothing is sent, and an earlier token and ApiLastError stay as they
    // were.
    if (email.isEmpty() || password.isEmpty())
        return false;
    // Cleared before the request, so that a log-in that fails or throws leaves no earlier token in
    // use.
    BearerToken.clear();
    QNetworkRequest request = CreateHTTPRequest(requestUrl(ApiV1Url, ApiV1Port, QStringLiteral("/auth/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The values stand between hand-written quotes, hence JsonEscape. The two-argument arg() fills
    // both markers in one pass, so an e-mail or password that contains %1 or %2 is not altered.
    const QByteArray body = QStringLiteral("{\"email\": \"%1\",\"password\": \"%2\"}")
                                .arg(JsonEscape(email), JsonEscape(password))
                                .toUtf8();
    const Answer answer = send(request, "POST", body);
    if (answer.isHttpError()) {
        setErrorFromHttpAnswer(answer, true);
        return false;
    }
    QJsonObject object;
    if (!parseObject(answer.body, &object)) {
        tell(QStringLiteral("GetBearer: invalid response: %1 (%2)")
                 .arg(QString::fromUtf8(answer.body))
                 .arg(answer.status));
        return false;
    }
    // Success is an explicit "code": null. A missing member is Undefined, for which isNull() is
    // false, so an answer without "code" is handled as a refusal below.
    if (object.value(QStringLiteral("code")).isNull()) {
        const QJsonObject data = object.value(QStringLiteral("data")).toObject();
        // Both members must be there although only "token" is kept. If "data" is missing or is not
        // an object, toObject() gives an empty object and the exception names "token".
        for (const QString &member : {QStringLiteral("token"), QStringLiteral("newToken")}) {
            if (!data.contains(member))
                throw EZandorelError(
                    QStringLiteral("GetBearer: member \"%1\" missing in the answer").arg(member).toStdString());
        }
        BearerToken = memberText(data, QStringLiteral("token"));
        return !BearerToken.isEmpty();
    }
    ApiLastError = messageAndCode(object, QStringLiteral("errorCode"));
    return false;
}

// Gives the body as received, without parsing it. An empty result may be an HTTP error, described
// in ApiLastError, or simply an empty body.
QString Zandorel::ZD_GetRealms()
{
    requireBearer();
    QNetworkRequest request = CreateHTTPRequest(requestUrl(ApiV0Url, ApiV0Port, QStringLiteral("/v3/realms")));
    request.setRawHeader("Authorization", "Bearer " + BearerToken.toUtf8());
    const Answer answer = send(request, "GET", QByteArray());
    if (answer.isHttpError()) {
        setErrorFromHttpAnswer(answer, false);
        return QString();
    }
    return QString::fromUtf8(answer.body);
}

// errorCode is written only when the platform answers false with a code other than the number 5.
// In other outcomes it keeps the caller's value, so it should be initialised before the call.
bool Zandorel::ZD_CreateUser(int idRealm, int idAnnuaire, const QString &name,
                             const QString &email, const QString &mailLanguage,
                             bool noEmailNotifications, int &errorCode)
{
    requireBearer();
    DebugFmt(QStringLiteral("ZD_CreateUser(idrealm=%d,idannuaire=%d,name=%s,email=%s)"),
             {idRealm, idAnnuaire, name, email});
    const QString path = QStringLiteral("/v3/users?realm_id=%1&idannuaire=%2").arg(idRealm).arg(idAnnuaire);
    QNetworkRequest request = CreateHTTPRequest(requestUrl(ApiV0Url, ApiV0Port, path));
    request.setRawHeader("Authorization", "Bearer " + BearerToken.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The bool serves as index into JsonBoolText: false picks element 0 and true element 1, which
    // gives a bare JSON literal without quotes.
    const QByteArray body =
        QStringLiteral("{\"name\": \"%1\",\"email\": \"%2\",\"maillanguage\": \"%3\","
                       "\"disableemailnotification\": %4,\"update_on_match\": true }")
            .arg(JsonEscape(name), JsonEscape(email), JsonEscape(mailLanguage),
                 JsonBoolText[noEmailNotifications])
            .toUtf8();
    const Answer answer = send(request, "PUT", body);
    if (answer.isHttpError()) {
        setErrorFromHttpAnswer(answer, true);
        return false;
    }
    QJsonObject object;
    if (!parseObject(answer.body, &object)) {
        tell(QStringLiteral("ZD_CreateUser: invalid response: %1 (%2)")
                 .arg(QString::fromUtf8(answer.body))
                 .arg(answer.status));
        return false;
    }
    // The answer's own JSON text: a Boolean written as a string is neither true nor false.
    QString response = jsonText(object.value(QStringLiteral("response"))).toLower();
    // The code has to be a JSON number for the test below: {"response":false,"errorCode":5}
    // returns true, while the string "5" remains a refusal.
    const QJsonValue code = object.value(QStringLiteral("errorCode"));
    // The platform's error 5 means the user is there already.
    if (response == QLatin1String("false") && code.isDouble() && code.toDouble() == 5)
        response = QStringLiteral("true");
    if (response == QLatin1String("true"))
        return true;
    // Any other text, such as that of a missing member or of the string "true" with its quotes,
    // passes this test by and returns false without touching ApiLastError or errorCode.
    if (response == QLatin1String("false")) {
        ApiLastError = messageAndCode(object, QStringLiteral("errorCode"));
        errorCode = StrToIntZero(memberText(object, QStringLiteral("errorCode")));
    }
    return false;
}

// Builds the multipart body in memory, so the whole document is held there during the upload. An
// HTTP error is only recorded in ApiLastError; an unreadable answer or a refusal is also shown to
// the user.
bool Zandorel::ZD_SendFile(const QString &metadata, const QString &fileName, QIODevice &content)
{
    requireBearer();
    const QByteArray boundary = randomBoundary();
    QByteArray body;
    // A part opens with "--", the boundary and CR LF, and an empty line ends its headers. The
    // closing delimiter has a further "--" after the boundary, without which the body would be
    // incomplete.
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file_metadata\"; \r\n";
    body += "Content-Type: application/json\r\n\r\n";
    body += metadata.toUtf8() + "\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + JsonEscape(fileName).toUtf8()
            + "\"\r\n";
    body += "Content-Type: */*\r\n\r\n";
    // The whole content, wherever the caller left its position.
    if (!content.isSequential())
        content.seek(0);
    body += content.readAll();
    body += "\r\n--" + boundary + "--\r\n";

    QNetworkRequest request = CreateHTTPRequest(requestUrl(ApiV0Url, ApiV0Port, QStringLiteral("/v3/file/upload")));
    // The header carries the boundary without the leading "--" and must name the same one as the
    // body, or the parts cannot be separated.
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QString::fromLatin1("multipart/form-data; boundary=" + boundary));
    request.setRawHeader("Authorization", "Bearer " + BearerToken.toUtf8());
    request.setRawHeader("Connection", "keep-alive");
    const Answer answer = send(request, "PUT", body);
    if (answer.isHttpError()) {
        setErrorFromHttpAnswer(answer, false);
        return false;
    }
    QJsonObject object;
    if (!parseObject(answer.body, &object)) {
        ApiLastError = QStringLiteral("ZD_SendFile: invalid response: %1").arg(QString::fromUtf8(answer.body));
        tell(ApiLastError);
        return false;
    }
    // Only the JSON literal true counts as accepted; a missing member or the string "true" is
    // reported as an upload error with the whole body.
    if (jsonText(object.value(QStringLiteral("response"))).toLower() != QLatin1String("true")) {
        ApiLastError = QStringLiteral("ZD_SendFile: upload error: %1").arg(QString::fromUtf8(answer.body));
        tell(ApiLastError);
        return false;
    }
    return true;
}

// fileName is both the path opened and the name sent, with any folders it contains. The file is
// opened before the token is checked, so one that cannot be opened throws EZandorelError even when
// not logged in.
bool Zandorel::ZD_SendFileByName(const QString &metadata, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EZandorelError(QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()).toStdString());
    return ZD_SendFile(metadata, fileName, file);
}
