// The bearer provider: the user's platform credentials come from the settings, the password
// deciphered, and every failure ends in the messages the user expects.
#include "core/programoptions.h"
#include "core/tdm.h"
#include "core/zandorel.h"
#include "core/zandorelmirvo.h"
#include "tests/core/coretestdb.h"
#include "tests/support/testhttpsserver.h"

#include <QtTest>

namespace {
const QString Passphrase = QStringLiteral("test passphrase");
const QString Role = QStringLiteral("jdupont");
} // namespace

// The database, notifier and TDM are rebuilt for each test, while the server and the client live
// as long as the object; init() therefore clears what a previous test left in those two.
class TestPlatformBearer : public QObject
{
    Q_OBJECT

private:
    TestHttpsServer m_server;
    std::unique_ptr<CoreTestDb> m_db;
    std::unique_ptr<RecordingNotifier> m_notifier;
    std::unique_ptr<TDM> m_dm;
    PgConnectParams m_params;
    ProgramOptions m_options;
    Zandorel m_client;

    // Writes both values as they are given. Enciphering is up to the caller, which lets a test
    // store a password that cannot be deciphered.
    void storeCredentials(const QString &email, const QString &storedPassword)
    {
        const QString prefix = ZandorelMirvo::settingsPrefix(Role);
        m_dm->SetSetting(prefix + QStringLiteral(".email"), email);
        m_dm->SetSetting(prefix + QStringLiteral(".password"), storedPassword);
    }

private slots:
    void initTestCase()
    {
        // A skip here in initTestCase() makes Qt Test skip the test functions as well, so they
        // need no check of their own.
        if (!TestServer::isAvailable())
            QSKIP("no test server in the environment (run through ./test.sh)");
        const QString error = m_server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void init()
    {
        m_db = std::make_unique<CoreTestDb>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        m_notifier = std::make_unique<RecordingNotifier>();
        m_dm = std::make_unique<TDM>(m_db->connection(), *m_notifier, m_params, Passphrase);
        m_options = ProgramOptions();
        // An address that cannot answer: a login succeeds only if the provider replaces it with
        // the one in m_options.
        m_client.ApiV0Url = m_client.ApiV1Url = QStringLiteral("https://unused.invalid");
        m_client.ApiV0Port = m_client.ApiV1Port = 1;
        m_client.CaCertificates = m_server.caCertificates();
        m_client.ApiLastError.clear();
        m_client.BearerToken.clear();
        m_server.clearRequests();
    }

    void cleanup()
    {
        // The TDM was built on the notifier and on the database's connection, so it goes first.
        m_dm.reset();
        m_notifier.reset();
        m_db.reset();
    }

    void storedCredentialsLogIn()
    {
        m_options.v1Api = m_server.baseUrl();
        m_options.v1Port = m_server.port();
        // The quote in the password checks the escaping: s"cret is stored enciphered and must
        // reach the request body as s\"cret.
        storeCredentials(QStringLiteral("jo@label.fr"), m_dm->EncryptStoredText(QStringLiteral("s\"cret")));
        // The reply carries two tokens. The bearer must come from "token" (t1), not from
        // "newToken" (t2).
        m_server.setReply("POST", "/auth/login",
                          {200, "{\"code\": null, \"data\": {\"token\": \"t1\", \"newToken\": \"t2\"}}"});
        ZandorelMirvo provider(*m_dm, Role, m_options);
        provider.install(m_client);
        QVERIFY(m_client.BearerProvider(true));
        QCOMPARE(m_client.BearerToken, QStringLiteral("t1"));
        QCOMPARE(m_client.ApiV1Port, m_server.port());
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(m_server.requests().first().body,
                 QByteArray("{\"email\": \"jo@label.fr\",\"password\": \"s\\\"cret\"}"));
        QVERIFY(m_notifier->calls().isEmpty());
    }

    void missingCredentialsSendNothingAndSaySo()
    {
        // Without credentials no request is made that could set a new error, so the message quotes
        // this earlier text.
        m_client.ApiLastError = QStringLiteral("previous (1)");
        ZandorelMirvo provider(*m_dm, Role, m_options);
        // With false the failure is only returned; with true the same failure also shows one
        // message.
        QVERIFY(!provider.SetPlatformBearerFromSettings(m_client, false));
        QVERIFY(m_notifier->calls().isEmpty());
        QVERIFY(!provider.SetPlatformBearerFromSettings(m_client, true));
        QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Message),
                 QStringList{QStringLiteral("Définition du bearer Tesmaro impossible: previous (1)")});
        QVERIFY(m_server.requests().isEmpty());
    }

    void anUndecipherablePasswordAsksForTheConfiguration()
    {
        storeCredentials(QStringLiteral("jo@label.fr"), QStringLiteral("not enciphered"));
        ZandorelMirvo provider(*m_dm, Role, m_options);
        QVERIFY(!provider.SetPlatformBearerFromSettings(m_client, true));
        const QStringList shown = m_notifier->texts(RecordingNotifier::Kind::Message);
        QCOMPARE(shown.size(), 1);
        // Only the ending is compared, so the cause given before the line break can be worded
        // freely.
        QVERIFY2(shown.first().endsWith(
                     QStringLiteral("\nAvez-vous défini votre email + mot de passe dans la configuration / APIs ?")),
                 qPrintable(shown.first()));
        QVERIFY(m_server.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPlatformBearer)
#include "tst_platformbearer.moc"
