// The platform client against a local HTTPS server: what goes on the wire, how answers and
// failures are read, and that the server's certificate is checked.
#include "core/commandlineoptions.h"
#include "core/programoptions.h"
#include "core/tdmtesmaro.h"
#include "core/zandorel.h"
#include "core/zandorelmirvo.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/value/eassertionfailed.h"
#include "tests/support/testhttpsserver.h"

#include <QBuffer>
#include <QtTest>

namespace {

// Two different tokens let a test see which one the client keeps. The tests expect "tok-123", from
// the token field, both in BearerToken and in the Authorization header. A null code goes with an
// accepted log-in, while the refused row of loginFailures carries code 3.
const QByteArray LoginOk = "{\"code\": null, \"data\": {\"token\": \"tok-123\", \"newToken\": \"tok-456\"}}";

// A Qt message handler is a plain function and cannot capture anything, so the traces are
// collected in one static list that the test can reach as well.
QStringList &capturedTraces()
{
    static QStringList traces;
    return traces;
}

void captureTrace(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedTraces().append(message);
}

} // namespace

// Qt Test runs the private slots as tests, apart from initTestCase, init and the functions ending
// in _data, which it calls around them. Helpers such as loggedIn must stay outside that section or
// they would run as tests of their own.
class TestPlatform : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and shared by the tests, so recorded requests have to be
    // cleared between them.
    TestHttpsServer m_server;
    // Tests only read and clear what has been recorded here; none of them hands the object to the
    // client.
    RecordingNotifier m_notifier;
    // The single shared client. Whatever a test changes on it is still there for the next one
    // unless init() resets it.
    Zandorel &client() { return Zandorel::instance(); }

    // Logs in for real, leaving "tok-123" as the bearer, then forgets the log-in request. A test
    // that calls this can therefore take requests().at(0), or a count of 1, as its own first
    // request.
    void loggedIn()
    {
        m_server.setReply("POST", "/auth/login", {200, LoginOk});
        QVERIFY(client().GetBearer(QStringLiteral("a@b.fr"), QStringLiteral("pw")));
        m_server.clearRequests();
    }

private slots:
    void initTestCase()
    {
        // start() returns an error text that is empty on success. A failure here makes Qt Test
        // skip the test functions instead of letting them fail one after another.
        const QString error = m_server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Runs before each test function and each data row, so rows do not inherit a token, an error
    // text or recorded calls from the row before.
    void init()
    {
        Zandorel &c = client();
        // Both API addresses point to the same server, so tests tell the calls apart by method and
        // path alone.
        c.ApiV0Url = c.ApiV1Url = m_server.baseUrl();
        c.ApiV0Port = c.ApiV1Port = m_server.port();
        c.CaCertificates = m_server.caCertificates();
        c.BearerToken.clear();
        c.ApiLastError.clear();
        // Also undoes the 300 ms set by aServerThatDoesNotAnswerTimesOut, which would otherwise
        // remain on the shared client.
        c.TimeoutMs = 5000;
        // Providers set by the realms tests capture the test object, and in one case a local
        // variable by reference, so none may outlive its test.
        c.BearerProvider = nullptr;
        m_server.clearRequests();
        m_notifier.clear();
    }

    void loginSendsEscapedCredentialsAndKeepsTheToken()
    {
        m_server.setReply("POST", "/auth/login", {200, LoginOk});
        // The password is p"w\d, holding the two characters that JSON must escape. It has to
        // arrive as p\"w\\d in the body compared below.
        QVERIFY(client().GetBearer(QStringLiteral("jo@label.fr"), QStringLiteral("p\"w\\d")));
        QCOMPARE(client().BearerToken, QStringLiteral("tok-123"));
        QCOMPARE(m_server.requests().size(), 1);
        const TestHttpsServer::Request &request = m_server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/auth/login"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // The header names are looked up in lower case. A log-in is what obtains the token, so it
        // must carry no authorization header itself.
        QVERIFY(!request.headers.contains("authorization"));
        QCOMPARE(request.body, QByteArray("{\"email\": \"jo@label.fr\",\"password\": \"p\\\"w\\\\d\"}"));
    }

    // Each row gives an HTTP status, a body and the text expected in ApiLastError. Qt Test calls
    // this before loginFailures and runs that once per row.
    void loginFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("lastError");
        QTest::newRow("http error without code") << 401 << QByteArray("{\"message\": \"x\"}") << "x (No error code)";
        // The code key is spelt "errorcode" here and "errorCode" in the status 200 row below; both
        // must end up between the parentheses, as in "refusé (12)".
        QTest::newRow("http error with code")
            << 403 << QByteArray("{\"message\": \"refusé\", \"errorcode\": 12}") << "refusé (12)";
        QTest::newRow("http error, no json") << 500 << QByteArray("<html>oops</html>") << "HTTP 500";
        QTest::newRow("refused by the platform")
            << 200 << QByteArray("{\"code\": 3, \"message\": \"bad password\", \"errorCode\": \"E3\"}")
            << "bad password (E3)";
        // Both tokens are present but the first is empty: GetBearer returns false and leaves no
        // error text. A token field that is missing altogether throws instead, as the next test
        // shows.
        QTest::newRow("empty token is no log-in")
            << 200 << QByteArray("{\"code\": null, \"data\": {\"token\": \"\", \"newToken\": \"n\"}}") << "";
    }

    void loginFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, lastError);
        // Starting from an old token proves that a failed log-in clears it, rather than just not
        // setting a new one.
        client().BearerToken = QStringLiteral("old");
        m_server.setReply("POST", "/auth/login", {status, body});
        QVERIFY(!client().GetBearer(QStringLiteral("a@b.fr"), QStringLiteral("pw")));
        QCOMPARE(client().ApiLastError, lastError);
        QVERIFY(client().BearerToken.isEmpty());
    }

    // Each answer has status 200 and a null code, so only the missing fields can cause the
    // exception.
    void aLogInAnswerWithoutBothTokensIsAnError_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no newToken") << QByteArray("{\"code\": null, \"data\": {\"token\": \"t\"}}");
        QTest::newRow("no token") << QByteArray("{\"code\": null, \"data\": {\"newToken\": \"t\"}}");
        QTest::newRow("no data") << QByteArray("{\"code\": null}");
    }

    void aLogInAnswerWithoutBothTokensIsAnError()
    {
        QFETCH(QByteArray, answer);
        m_server.setReply("POST", "/auth/login", {200, answer});
        QVERIFY_THROWS_EXCEPTION(EZandorelError,
                                 client().GetBearer(QStringLiteral("a@b.fr"), QStringLiteral("pw")));
        QVERIFY(client().BearerToken.isEmpty());
    }

    void loginWithAnUnreadableAnswerTellsTheUser()
    {
        m_server.setReply("POST", "/auth/login", {200, "not json"});
        QVERIFY(!client().GetBearer(QStringLiteral("a@b.fr"), QStringLiteral("pw")));
        QCOMPARE(m_notifier.calls().size(), 1);
        // Only the start of the text is compared; what follows the opening parenthesis is left
        // free.
        QVERIFY(m_notifier.calls().first().text.startsWith(QStringLiteral("GetBearer: invalid response: not json (")));
    }

    void emptyCredentialsSendNothing()
    {
        QVERIFY(!client().GetBearer(QString(), QStringLiteral("pw")));
        QVERIFY(!client().GetBearer(QStringLiteral("a@b.fr"), QString()));
        QVERIFY(m_server.requests().isEmpty());
    }

    void requestsWithoutBearerAreRefused()
    {
        int code = 0;
        QBuffer content;
        // The content is open and readable, so the refusal below can only come from the missing
        // token. init() has cleared the token and the provider.
        content.open(QIODevice::ReadOnly);
        QVERIFY_THROWS_EXCEPTION(EAssertionFailed, client().ZD_GetRealms());
        QVERIFY_THROWS_EXCEPTION(EAssertionFailed,
                                 client().ZD_CreateUser(1, 2, "n", "e", "fr", false, code));
        QVERIFY_THROWS_EXCEPTION(EAssertionFailed, client().ZD_SendFile("{}", "f.pdf", content));
        try {
            client().ZD_GetRealms();
        } catch (const EAssertionFailed &e) {
            QCOMPARE(e.message(), QStringLiteral("Bearer not defined"));
        }
        // The check on the bearer must come before any network traffic, so the server has seen
        // nothing.
        QVERIFY(m_server.requests().isEmpty());
    }

    void realmsAreReadOrderedByName()
    {
        // Stands in for the log-in step: it is called when a bearer is needed and returns whether
        // one was obtained. The bool it receives is not used.
        client().BearerProvider = [this](bool) {
            m_server.setReply("POST", "/auth/login", {200, LoginOk});
            return client().GetBearer(QStringLiteral("a@b.fr"), QStringLiteral("pw"));
        };
        // Must be set before TDMTesmaro is built, since building it sends the request. The rows
        // come in reverse name order, with idrealm once as a number and once as text; both must
        // read as integers. A pricetag of "12" gives issolo true, a null one false.
        m_server.setReply("GET", "/v3/realms",
                          {200, "{\"data\": [{\"idrealm\": 7, \"name\": \"Zèbre\", \"pricetag\": \"12\"},"
                                "{\"idrealm\": \"3\", \"name\": \"Alpha\", \"pricetag\": null}]}"});
        // The module loads the realms as it is made.
        TDMTesmaro realms;
        QVERIFY(realms.realmsAvailable());
        QCOMPARE(realms.rowCount(), 2);
        QCOMPARE(realms.realms().at(0).Name, QStringLiteral("Alpha"));
        QCOMPARE(realms.realms().at(0).idRealm, 3);
        QCOMPARE(realms.realms().at(0).issolo, false);
        QCOMPARE(realms.realms().at(1).idRealm, 7);
        QCOMPARE(realms.realms().at(1).issolo, true);
        // The log-in made by the provider comes first, so the realms request is the last one
        // recorded.
        const TestHttpsServer::Request &get = m_server.requests().last();
        QCOMPARE(get.target, QByteArray("/v3/realms"));
        QCOMPARE(get.headers.value("authorization"), QByteArray("Bearer tok-123"));
    }

    void realmsStayWhenTheLogInFails()
    {
        // Switches the provider between failing and working. The lambda holds it by reference, so
        // changing it takes effect at the next RefreshRealmsList().
        bool logIn = false;
        client().BearerProvider = [this, &logIn](bool) {
            m_server.setReply("POST", "/auth/login", {200, LoginOk});
            // While logIn is false, the && stops before GetBearer, so the provider fails without
            // sending a request. That is what allows the checks that no request was recorded.
            return logIn && client().GetBearer(QStringLiteral("a@b.fr"), QStringLiteral("pw"));
        };
        m_server.setReply("GET", "/v3/realms",
                          {200, "{\"data\": [{\"idrealm\": 1, \"name\": \"A\", \"pricetag\": null}]}"});
        TDMTesmaro realms;
        QVERIFY(!realms.realmsAvailable());
        QVERIFY(m_server.requests().isEmpty());
        logIn = true;
        realms.RefreshRealmsList();
        QVERIFY(realms.realmsAvailable());
        QCOMPARE(realms.rowCount(), 1);

        // A later log-in that fails leaves the realms read before.
        logIn = false;
        m_server.clearRequests();
        realms.RefreshRealmsList();
        QVERIFY(realms.realmsAvailable());
        QCOMPARE(realms.rowCount(), 1);
        QVERIFY(m_server.requests().isEmpty());

        // A realms list that cannot be read leaves none available.
        logIn = true;
        // Here data is an object where a list is expected. Unlike a failed log-in, which keeps the
        // earlier realms, this empties the model.
        m_server.setReply("GET", "/v3/realms", {200, "{\"data\": {\"idrealm\": 1}}"});
        realms.RefreshRealmsList();
        QVERIFY(!realms.realmsAvailable());
        QCOMPARE(realms.rowCount(), 0);
    }

    void requestAddressCarriesThePort()
    {
        QCOMPARE(Zandorel::requestUrl(QStringLiteral("https://api.example"), 8443, QStringLiteral("/v3/realms")),
                 QStringLiteral("https://api.example:8443/v3/realms"));
    }

    // An empty address or a port of 0 stands for an option not given. The first four columns are
    // the options, the last two the full addresses expected from them.
    void commandLineEndPoints_data()
    {
        QTest::addColumn<QString>("v0Api");
        QTest::addColumn<int>("v0Port");
        QTest::addColumn<QString>("v1Api");
        QTest::addColumn<int>("v1Port");
        QTest::addColumn<QString>("realmsUrl");
        QTest::addColumn<QString>("loginUrl");
        QTest::newRow("nothing given") << "" << 0 << "" << 0 << "https://v0.example:443/v3/realms"
                                       << "https://v1.example:443/auth/login";
        QTest::newRow("realms port") << "" << 8443 << "" << 0 << "https://v0.example:8443/v3/realms"
                                     << "https://v1.example:443/auth/login";
        QTest::newRow("log-in base and port")
            << "" << 0 << "https://other.example" << 9443 << "https://v0.example:443/v3/realms"
            << "https://other.example:9443/auth/login";
        // Changing the v0 address moves the realms requests only; the log-in stays on the v1
        // address.
        QTest::newRow("realms base") << "https://other.example" << 0 << "" << 0
                                     << "https://other.example:443/v3/realms"
                                     << "https://v1.example:443/auth/login";
        // A host without a scheme gets https in front. With port 0, log.example ends up on 443,
        // while other.example takes the 9443 given.
        QTest::newRow("host and port alone mean https")
            << "other.example" << 9443 << "log.example" << 0
            << "https://other.example:9443/v3/realms"
            << "https://log.example:443/auth/login";
    }

    // Whole addresses on the command line reach the tests' server on its own port.
    void commandLineAddressesReachTheServer_data()
    {
        QTest::addColumn<QString>("form"); // %1 is the port
        QTest::newRow("scheme, host and port") << "https://localhost:%1";
        // The final slash must not be doubled when the path is appended: the target checked later
        // is exactly /v3/realms.
        QTest::newRow("scheme, host, port and a slash") << "https://localhost:%1/";
        QTest::newRow("host and port alone") << "localhost:%1";
    }

    void commandLineAddressesReachTheServer()
    {
        QFETCH(QString, form);
        const QString address = form.arg(m_server.port());
        // The client's ports are set to 443 below. Were the server on 443 too, the test could not
        // tell whether the port was taken from the address.
        QVERIFY(m_server.port() != 443);
        ProgramOptions options;
        // The returned messages are the parser's complaints, so an empty list means both options
        // were accepted.
        const QStringList messages = CommandLineOptions::parseProgramOptions(
            {QStringLiteral("v0api=") + address, QStringLiteral("v1api=") + address},
            QDateTime::currentDateTime(), options);
        QCOMPARE(messages, QStringList());
        Zandorel &c = client();
        // The .invalid domain is reserved and never resolves, so the requests can succeed only if
        // applyCommandLine replaced these addresses.
        c.ApiV0Url = c.ApiV1Url = QStringLiteral("https://nowhere.invalid");
        c.ApiV0Port = c.ApiV1Port = 443;
        ZandorelMirvo::applyCommandLine(c, options);
        loggedIn(); // the log-in goes to the v1 address
        m_server.setReply("GET", "/v3/realms", {200, "{\"data\": []}"});
        c.ZD_GetRealms();
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(m_server.requests().last().target, QByteArray("/v3/realms"));
    }

    void commandLineEndPoints()
    {
        QFETCH(QString, v0Api);
        QFETCH(int, v0Port);
        QFETCH(QString, v1Api);
        QFETCH(int, v1Port);
        QFETCH(QString, realmsUrl);
        QFETCH(QString, loginUrl);
        // A separate client keeps these made-up addresses away from the shared one. Its own
        // addresses are set before applyCommandLine, so that options not given can be seen to
        // leave them alone.
        Zandorel fresh;
        fresh.ApiV0Url = QStringLiteral("https://v0.example");
        fresh.ApiV1Url = QStringLiteral("https://v1.example");
        ProgramOptions options;
        options.v0Api = v0Api;
        options.v0Port = v0Port;
        options.v1Api = v1Api;
        options.v1Port = v1Port;
        ZandorelMirvo::applyCommandLine(fresh, options);
        QCOMPARE(Zandorel::requestUrl(fresh.ApiV0Url, fresh.ApiV0Port, QStringLiteral("/v3/realms")),
                 realmsUrl);
        QCOMPARE(Zandorel::requestUrl(fresh.ApiV1Url, fresh.ApiV1Port, QStringLiteral("/auth/login")),
                 loginUrl);
    }

    void createUser_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("lastError");
        QTest::newRow("created") << QByteArray("{\"response\": true}") << true << 0 << "";
        // Refusal code 5, sent as a number, counts as success: the call returns true, with code 0
        // and no error text.
        QTest::newRow("already there") << QByteArray("{\"response\": false, \"errorCode\": 5, \"message\": \"exists\"}")
                                       << true << 0 << "";
        QTest::newRow("refused") << QByteArray("{\"response\": false, \"errorCode\": 7, \"message\": \"x\"}")
                                 << false << 7 << "x (7)";
        // The same code sent as text is still reported as 5, but no longer counts as success.
        QTest::newRow("code 5 as text is no success")
            << QByteArray("{\"response\": false, \"errorCode\": \"5\", \"message\": \"m\"}") << false << 5 << "m (5)";
        // The response field must be a JSON boolean. As text, "true" is not a success and "false"
        // is not read as a refusal, so in both rows the call returns false with code 0 and no
        // error text, even where the answer carries error code 7.
        QTest::newRow("true as text is no success")
            << QByteArray("{\"response\": \"true\"}") << false << 0 << "";
        QTest::newRow("false as text is no refusal")
            << QByteArray("{\"response\": \"false\", \"errorCode\": 7, \"message\": \"x\"}") << false << 0 << "";
    }

    void createUser()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        QFETCH(int, errorCode);
        QFETCH(QString, lastError);
        loggedIn();
        m_server.setReply("PUT", "/v3/users", {200, answer});
        int code = 0;
        // The quotes and the accent in the name check JSON escaping and UTF-8 in the body. The
        // realm 4 and the number 99 travel in the query string, not in the body.
        QCOMPARE(client().ZD_CreateUser(4, 99, QStringLiteral("Léa \"L\""), QStringLiteral("lea@x.fr"),
                                        QStringLiteral("fr"), true, code),
                 ok);
        QCOMPARE(code, errorCode);
        QCOMPARE(client().ApiLastError, lastError);
        const TestHttpsServer::Request &put = m_server.requests().last();
        QCOMPARE(put.target, QByteArray("/v3/users?realm_id=4&idannuaire=99"));
        QCOMPARE(put.headers.value("authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(QString::fromUtf8(put.body),
                 QStringLiteral("{\"name\": \"Léa \\\"L\\\"\",\"email\": \"lea@x.fr\",\"maillanguage\": \"fr\","
                                "\"disableemailnotification\": true,\"update_on_match\": true }"));
    }

    void uploadSendsAMultipartBodyWithAFreshBoundary()
    {
        loggedIn();
        m_server.setReply("PUT", "/v3/file/upload", {200, "{\"response\": true}"});
        QBuffer pdf;
        // The content holds text that looks like a multipart delimiter, line break included, to
        // check that it is sent unchanged and that the real boundary differs from it.
        pdf.setData("%PDF-1.4 BOUNDARY --BOUNDARY\r\n binary");
        pdf.open(QIODevice::ReadOnly);
        QVERIFY(client().ZD_SendFile(QStringLiteral("{\"idbenef\": 3}"), QStringLiteral("C:\\out\\a.pdf"), pdf));
        // Left at its end by the first upload, the content is still sent whole.
        QVERIFY(client().ZD_SendFile(QStringLiteral("{}"), QStringLiteral("b.pdf"), pdf));
        // Looks at the second request. Had the content been read from where the first upload left
        // off, the part would be empty and this sequence absent.
        QVERIFY(m_server.requests().at(1).body.contains("Content-Type: */*\r\n\r\n" + pdf.data()
                                                         + "\r\n--"));

        const TestHttpsServer::Request &first = m_server.requests().at(0);
        const QByteArray contentType = first.headers.value("content-type");
        QVERIFY(contentType.startsWith("multipart/form-data; boundary="));
        const QByteArray boundary = contentType.mid(contentType.indexOf('=') + 1);
        QVERIFY(!pdf.data().contains(boundary));
        // Each upload needs a boundary of its own, so those of the two requests must differ.
        QVERIFY(boundary != m_server.requests().at(1).headers.value("content-type").split('=').last());
        // The exact bytes expected, including the space after the semicolon in the first part's
        // header. Backslashes in the file name are doubled, so C:\out\a.pdf is sent as
        // C:\\out\\a.pdf. The last boundary ends with two more dashes, which close the body.
        const QByteArray expected =
            "--" + boundary + "\r\n"
            "Content-Disposition: form-data; name=\"file_metadata\"; \r\n"
            "Content-Type: application/json\r\n\r\n"
            "{\"idbenef\": 3}\r\n"
            "--" + boundary + "\r\n"
            "Content-Disposition: form-data; name=\"file\"; filename=\"C:\\\\out\\\\a.pdf\"\r\n"
            "Content-Type: */*\r\n\r\n"
            + pdf.data() + "\r\n--" + boundary + "--\r\n";
        QCOMPARE(first.body, expected);
        QCOMPARE(first.headers.value("authorization"), QByteArray("Bearer tok-123"));
    }

    // The told column says whether the user is notified. An HTTP error only fills ApiLastError,
    // while a status 200 answer that is refused or unreadable does both.
    void failedUploadsAreReported_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("lastError");
        QTest::addColumn<bool>("told");
        QTest::newRow("http error") << 500 << QByteArray("{\"message\": \"disk full\"}") << "disk full" << false;
        QTest::newRow("refused") << 200 << QByteArray("{\"response\": false}")
                                 << "ZD_SendFile: upload error: {\"response\": false}" << true;
        // As with createUser, the text "true" is not the boolean true, so the upload counts as
        // failed and the whole answer is quoted in the error.
        QTest::newRow("true as text") << 200 << QByteArray("{\"response\": \"true\"}")
                                      << "ZD_SendFile: upload error: {\"response\": \"true\"}" << true;
        QTest::newRow("unreadable") << 200 << QByteArray("??") << "ZD_SendFile: invalid response: ??" << true;
    }

    void failedUploadsAreReported()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, lastError);
        QFETCH(bool, told);
        loggedIn();
        m_server.setReply("PUT", "/v3/file/upload", {status, answer});
        QBuffer pdf;
        pdf.setData("x");
        pdf.open(QIODevice::ReadOnly);
        QVERIFY(!client().ZD_SendFile(QStringLiteral("{}"), QStringLiteral("a.pdf"), pdf));
        QCOMPARE(client().ApiLastError, lastError);
        QCOMPARE(m_notifier.calls().size(), told ? 1 : 0);
    }

    void anUnknownAuthorityIsRefused()
    {
        // A client of its own: the shared one keeps its verified connection alive.
        Zandorel fresh;
        fresh.ApiV1Url = m_server.baseUrl();
        fresh.ApiV1Port = m_server.port();
        // These authorities do not vouch for the server's certificate, so the TLS handshake must
        // fail. The HTTP request is sent only after the handshake, which is why the server records
        // none and no credentials leave the client.
        fresh.CaCertificates = m_server.otherCaCertificates();
        m_server.setReply("POST", "/auth/login", {200, LoginOk});
        QVERIFY_THROWS_EXCEPTION(EZandorelError,
                                 fresh.GetBearer(QStringLiteral("a@b.fr"), QStringLiteral("pw")));
        QVERIFY(fresh.BearerToken.isEmpty());
        QVERIFY(m_server.requests().isEmpty());
    }

    void aServerThatDoesNotAnswerTimesOut()
    {
        // Short, so that the test does not wait for the usual 5000 ms.
        client().TimeoutMs = 300;
        // The third field set to true is what keeps the server from answering; the status and the
        // empty body never arrive.
        m_server.setReply("POST", "/auth/login", {200, QByteArray(), true});
        QVERIFY_THROWS_EXCEPTION(EZandorelError,
                                 client().GetBearer(QStringLiteral("a@b.fr"), QStringLiteral("pw")));
    }

    void secretsNeverReachTheTraces()
    {
        // The list is static, so it is emptied first to judge only the traces of this test.
        capturedTraces().clear();
        QtMessageHandler previous = qInstallMessageHandler(captureTrace);
        m_server.setReply("POST", "/auth/login", {200, LoginOk});
        m_server.setReply("GET", "/v3/realms", {200, "{\"data\": []}"});
        // The result is kept and checked only after the previous handler is back. A failing
        // QVERIFY returns at once and would leave captureTrace installed for the tests that
        // follow. The password is distinctive, so finding it in a trace cannot be a coincidence.
        const bool loggedIn = client().GetBearer(QStringLiteral("a@b.fr"), QStringLiteral("s3cret-pw"));
        client().ZD_GetRealms();
        qInstallMessageHandler(previous);
        QVERIFY(loggedIn);
        // With no trace captured, the loop below would pass without checking anything.
        QVERIFY(!capturedTraces().isEmpty());
        for (const QString &trace : capturedTraces()) {
            QVERIFY2(!trace.contains(QStringLiteral("s3cret-pw")), qPrintable(trace));
            QVERIFY2(!trace.contains(QStringLiteral("tok-123")), qPrintable(trace));
        }
    }
};

// Runs the tests with a QCoreApplication, which provides the event loop that Qt networking needs
// without requiring a display. The moc file is included after it because the Q_OBJECT class is
// defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
