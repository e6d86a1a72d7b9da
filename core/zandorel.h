#pragma once

#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <stdexcept>

class QIODevice;
class QJsonValue;
class QNetworkAccessManager;
class QNetworkRequest;

// A failure below the platform's own answers: the network, TLS, a time-out.
class EZandorelError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The client of the online platform's REST interface: log-in, account realms, user creation
// and document upload over HTTPS with a bearer token. One instance serves the program; each
// request waits for its answer.
class Zandorel
{
public:
    static Zandorel &instance();

    Zandorel();
    ~Zandorel();
    Zandorel(const Zandorel &) = delete;
    Zandorel &operator=(const Zandorel &) = delete;

    // Base of the realms, users and upload requests, and of the log-in request: scheme and
    // host, no port, no trailing slash.
    QString ApiV0Url;
    int ApiV0Port = 443;
    QString ApiV1Url;
    int ApiV1Port = 443;
    // Sent as "Bearer <token>"; empty while not logged in. Never written to a trace.
    QString BearerToken;
    // The last error the platform reported: its message and its code in parentheses.
    QString ApiLastError;
    // Obtains a token; true when BearerToken is usable. The argument asks it to report errors.
    std::function<bool(bool)> BearerProvider;
    // Authorities trusted for the platform's certificate; empty trusts the system's roots.
    QList<QSslCertificate> CaCertificates;
    // How long one request may stay without progress.
    int TimeoutMs = 30000;
    // Values of the mail language by interface language (0 French, 1 English).
    static inline const QString ApiLanguageCodes[2] = {QStringLiteral("fr"), QStringLiteral("en")};
    // JSON literals of a Boolean written into request bodies.
    static inline const QString JsonBoolText[2] = {QStringLiteral("false"), QStringLiteral("true")};

    QNetworkRequest CreateHTTPRequest(const QString &url) const;

    bool GetBearer(const QString &email, const QString &password);
    QString ZD_GetRealms();
    bool ZD_CreateUser(int idRealm, int idAnnuaire, const QString &name, const QString &email,
                       const QString &mailLanguage, bool noEmailNotifications, int &errorCode);
    // Uploads one document with its description; false, with ApiLastError set, when the
    // platform did not take it.
    bool ZD_SendFile(const QString &metadata, const QString &fileName, QIODevice &content);
    bool ZD_SendFileByName(const QString &metadata, const QString &fileName);

    // The address of a request: base, a colon, the port and the path.
    static QString requestUrl(const QString &base, int port, const QString &path);

    // How the answers are read. The JSON text of a value, as it stands in the answer (a
    // string with its quotes); empty for a missing member.
    static QString jsonText(const QJsonValue &value);
    // The JSON text without its enclosing quotes: a string gives its characters, a number
    // its digits.
    static QString unquotedText(const QJsonValue &value);

private:
    struct Answer {
        int status = 0;
        QByteArray body;
        bool isHttpError() const { return status >= 400; }
    };
    Answer send(QNetworkRequest request, const QByteArray &verb, const QByteArray &body);
    void requireBearer() const;
    void setErrorFromHttpAnswer(const Answer &answer, bool withCode);

    QNetworkAccessManager &network();

    // Made on first use as a child of the application, so that it goes before the application.
    QPointer<QNetworkAccessManager> m_network;
};
