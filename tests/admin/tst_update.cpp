// The update client against the tests' HTTPS server.
#include "tests/support/testhttpsserver.h"

#include "admin/tfupgradeapp.h"
#include "admin/updateclient.h"

#include "platform/notifier/recordingnotifier.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// One HTTPS server serves the whole run. A test first sets the server's replies, then builds a
// client on m_base and calls it; the calls block, so results are checked right after them. What
// the client did is read from its return value, its log lines, the RecordingNotifier, the download
// folder and m_opened, which the substitute opener of makeClient() fills.
class TestUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // start() gives an error text, empty on success. A failure here makes Qt Test skip all the
        // test functions.
        const QString error = m_server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The port is known only once the server has started. The final slash counts: "latest" and
        // the installer's name are appended directly to this base.
        m_base = QStringLiteral("https://localhost:%1/v8/").arg(m_server.port());
    }
    void init()
    {
        // init() also runs before each data row. The "unknown authority" row expects no request at
        // all, so the one made by the "missing file" row before it must be gone.
        m_server.clearRequests();
        QVERIFY(m_dir.isValid());
        // A new folder per round (dl1, dl2, ...) keeps a file saved by one row from being found by
        // the next, which may expect an empty folder.
        m_downloads = m_dir.path() + QStringLiteral("/dl") + QString::number(++m_round);
        QVERIFY(QDir().mkpath(m_downloads));
        m_opened.clear();
    }

    void latestLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("installer");
        QTest::addColumn<QString>("sha256");
        QTest::newRow("version and installer") << "8.014\tMirvoSetup.exe"
                                               << "8.014"
                                               << "MirvoSetup.exe"
                                               << "";
        QTest::newRow("no TAB") << "8.014"
                                << "8.014"
                                << ""
                                << "";
        // Only the last component of a path is kept, so the name taken from the server's line
        // cannot lead out of the download folder.
        QTest::newRow("a path") << "8.014\t../../bin/sh"
                                << "8.014"
                                << "sh"
                                << "";
        // Backslashes separate components too, whatever platform the test runs on.
        QTest::newRow("a Windows path") << "8.014\t..\\..\\evil.exe"
                                        << "8.014"
                                        << "evil.exe"
                                        << "";
        // ".." is not a file name, so the result is the same as with no installer given.
        QTest::newRow("only dots") << "8.014\t.."
                                   << "8.014"
                                   << ""
                                   << "";
        // The digest comes out in lower case, the form QByteArray::toHex() produces.
        QTest::newRow("with digest") << "8.014\tx.exe\tABCdef"
                                     << "8.014"
                                     << "x.exe"
                                     << "abcdef";
    }
    void latestLines()
    {
        QFETCH(QString, line);
        const UpdateClient::Latest latest = UpdateClient::parseLatest(line);
        QTEST(latest.version, "version");
        QTEST(latest.installer, "installer");
        QTEST(latest.sha256, "sha256");
    }

    void theFirstLineIsRead()
    {
        // The space inside the file name must survive, while the CR LF and the second line must
        // not reach the result.
        m_server.setReply("GET", "/v8/latest", reply("8.014\tMirvo Setup.exe\r\nnotes\n"));
        RecordingNotifier notifier;
        UpdateClient client(m_base, m_server.caCertificates(), notifier);
        QCOMPARE(client.GetLatestVersion(), QStringLiteral("8.014\tMirvo Setup.exe"));
        QVERIFY(notifier.calls().isEmpty());
    }

    void failuresOfTheCheck_data()
    {
        QTest::addColumn<bool>("otherAuthority");
        QTest::newRow("missing file") << false;
        QTest::newRow("unknown authority") << true;
    }
    void failuresOfTheCheck()
    {
        QFETCH(bool, otherAuthority);
        // With the unknown authority the server has a valid reply ready, so the failure can come
        // only from the certificate check.
        m_server.setReply("GET", "/v8/latest",
                          otherAuthority ? reply("8.014\tx.exe")
                                         : TestHttpsServer::Reply{404, "no", false, "Not Found"});
        RecordingNotifier notifier;
        UpdateClient client(
            m_base, otherAuthority ? m_server.otherCaCertificates() : m_server.caCertificates(),
            notifier);
        // A failed check returns an empty string and shows one plain message, not an error.
        QCOMPARE(client.GetLatestVersion(), QString());
        const QStringList shown = notifier.texts(RecordingNotifier::Kind::Message);
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().endsWith(m_base + "latest"));
        if (otherAuthority) {
            // The TLS handshake fails before HTTP starts: the server records no request, and the
            // client has neither status nor reason. The message then reads ": 0  ", with two
            // spaces around the empty reason, against ": 404 Not Found " in the other row.
            QVERIFY(m_server.requests().isEmpty());
            QVERIFY2(shown.first().contains(": 0  "), qPrintable(shown.first()));
        } else {
            QVERIFY2(shown.first().contains(": 404 Not Found "), qPrintable(shown.first()));
        }
    }

    void upgrades_data()
    {
        // The rows hold two placeholders: %2 in the server's line becomes the installer's SHA-256,
        // and %1 in the expected log becomes its size, 100000.
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("expectedLog"); // the memo's last line
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("started");
        // The installed version is 8.013 in all rows. An equal or lower version ends with a log
        // line and is not an error.
        QTest::newRow("same version") << "8.013\tx.exe"
                                      << "Vous utilisez déjà la dernière version." << 0 << false;
        QTest::newRow("older version") << "8.012\tx.exe"
                                       << "La version 8.012 n'est pas plus récente que la version "
                                          "8.013 : elle n'est pas installée."
                                       << 0 << false;
        // A newer version without a file name stops before the download, so the search line stays
        // the last one logged and an error is raised.
        QTest::newRow("no installer") << "8.014"
                                      << "Recherche de nouvelle version..." << 1 << false;
        QTest::newRow("newer version") << "8.014\tMirvo  Setup.exe"
                                       << "%1 octet(s) reçu(s)" << 0 << true;
        QTest::newRow("matching digest") << "8.014\tMirvo  Setup.exe\t%2"
                                         << "%1 octet(s) reçu(s)" << 0 << true;
        // The bytes arrive in full before the digest is compared, so the last log line is still
        // the byte count. The refusal shows in the error, in the unopened installer and in the
        // file's absence.
        QTest::newRow("digest mismatch") << "8.014\tMirvo  Setup.exe\t00ff"
                                         << "%1 octet(s) reçu(s)" << 1 << false;
    }
    void upgrades()
    {
        QFETCH(QString, latest);
        const QByteArray installer(100000, 'M');
        // Rows without %2 pass through unchanged.
        latest.replace(
            QStringLiteral("%2"),
            QString::fromLatin1(
                QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()));
        m_server.setReply("GET", "/v8/latest", reply(latest.toUtf8()));
        // The two spaces of the name stand as %20%20 in the URL, but as plain spaces in the saved
        // file's name below.
        m_server.setReply("GET", "/v8/Mirvo%20%20Setup.exe", reply(installer));
        RecordingNotifier notifier;
        UpdateClient client = makeClient(notifier);
        QStringList log;
        client.setLogReceiver([&log](const QString &line) { log.append(line); });
        QFETCH(bool, started);
        QCOMPARE(client.upgrade(QStringLiteral("8.013")), started);
        QFETCH(QString, expectedLog);
        // arg() leaves a text without %1 as it is, so the same comparison serves the rows that
        // download nothing.
        QCOMPARE(log.last(), QString(expectedLog).arg(installer.size()));
        QTEST(int(notifier.texts(RecordingNotifier::Kind::Error).size()), "errors");
        const QString saved = m_downloads + QStringLiteral("/Mirvo  Setup.exe");
        // The opener must get the full path of the saved file, once, and must not be called when
        // the upgrade stops earlier.
        QCOMPARE(m_opened, started ? QStringList{saved} : QStringList());
        QCOMPARE(QFile::exists(saved), started);
        if (started) {
            QFile file(saved);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), installer);
        }
        // Counting the files also catches a partial or temporary file left under another name.
        QCOMPARE(QDir(m_downloads).entryList(QDir::Files).size(), started ? 1 : 0);
    }

    void refusedDownloads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QString>("logged");
        QTest::newRow("not found") << 404 << QByteArray() << "Erreur : 404 Not Found";
        // A redirect from HTTPS to plain HTTP is not followed; it ends the download and is logged
        // with the redirect's own status.
        QTest::newRow("redirect to http")
            << 302 << QByteArray("http://localhost:1/x.exe") << "Erreur : 302 Found";
    }
    void refusedDownloads()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, location);
        // 9.0 is above 8.013, so the upgrade gets past the version check and reaches the download.
        m_server.setReply("GET", "/v8/latest", reply("9.0\tx.exe"));
        TestHttpsServer::Reply answer{status, "gone", false, status == 404 ? "Not Found" : "Found"};
        if (!location.isEmpty())
            answer.headers.append({"Location", location});
        m_server.setReply("GET", "/v8/x.exe", answer);
        RecordingNotifier notifier;
        UpdateClient client = makeClient(notifier);
        QStringList log;
        client.setLogReceiver([&log](const QString &line) { log.append(line); });
        QVERIFY(!client.upgrade(QStringLiteral("8.013")));
        QFETCH(QString, logged);
        QCOMPARE(log.last(), logged);
        QVERIFY(m_opened.isEmpty());
        // The body "gone" of the refused answer must not end up on disk as an installer.
        QVERIFY(QDir(m_downloads).entryList(QDir::Files).isEmpty());
    }

    void theWindowWithoutALatestVersion()
    {
        m_server.setReply("GET", "/v8/latest", TestHttpsServer::Reply{404, "", false, "Not Found"});
        RecordingNotifier notifier;
        UpdateClient client = makeClient(notifier);
        // The constructor already asks the client for the latest version, so the reply has to be
        // set before this line and the labels can be read after it.
        TFUpgradeApp window(client, QStringLiteral("8.013"));
        QCOMPARE(window.currentLabel()->text(), QStringLiteral("8.013"));
        QCOMPARE(window.latestLabel()->text(), QStringLiteral("Inconnue"));
        // isHidden() tells whether the button itself was hidden. isVisible() would be false in any
        // case, as the window is never shown.
        QVERIFY(window.upgradeButton()->isHidden());
    }

    void theWindowStartsTheInstaller()
    {
        m_server.setReply("GET", "/v8/latest", reply("8.014\tsetup.exe"));
        m_server.setReply("GET", "/v8/setup.exe", reply("installer"));
        RecordingNotifier notifier;
        UpdateClient client = makeClient(notifier);
        TFUpgradeApp window(client, QStringLiteral("8.013"));
        QCOMPARE(window.latestLabel()->text(), QStringLiteral("8.014"));
        QVERIFY(!window.upgradeButton()->isHidden());
        // The flag is read without a window, so it is shared by the whole process; it must still
        // be false before the click.
        QVERIFY(!TFUpgradeApp::installerStarted());
        // The click returns only after the download and the opener's call, so no waiting is needed
        // before the checks.
        QTest::mouseClick(window.upgradeButton(), Qt::LeftButton);
        QCOMPARE(m_opened, QStringList{m_downloads + QStringLiteral("/setup.exe")});
        QVERIFY(TFUpgradeApp::installerStarted());
        QCOMPARE(window.result(), int(QDialog::Accepted));
        // The body "installer" is 9 bytes long.
        QVERIFY(window.log()->toPlainText().contains(QStringLiteral("9 octet(s) reçu(s)")));
    }

    void anInstallerTheDesktopRefuses()
    {
        m_server.setReply("GET", "/v8/latest", reply("8.014\tsetup.exe"));
        m_server.setReply("GET", "/v8/setup.exe", reply("installer"));
        RecordingNotifier notifier;
        UpdateClient client = makeClient(notifier);
        // Replaces the accepting opener set by makeClient(), so m_opened stays empty in this test.
        client.setOpener([](const QString &) { return false; });
        TFUpgradeApp window(client, QStringLiteral("8.013"));
        // Shown first, so that the last check proves the window closed itself. The result alone
        // would not: a new QDialog already has the value Rejected.
        window.show();
        QTest::mouseClick(window.upgradeButton(), Qt::LeftButton);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
        // The download counts as done even though the opener refused the file.
        QVERIFY(client.installerDownloaded());
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(!window.isVisible());
    }

private:
    static TestHttpsServer::Reply reply(const QByteArray &body)
    {
        TestHttpsServer::Reply answer{200, body};
        answer.reason = "OK";
        answer.contentType = "application/octet-stream";
        return answer;
    }
    // A client that trusts the test server's authority and saves into this round's folder. The
    // tests declare the notifier before the client, so it outlives it.
    UpdateClient makeClient(RecordingNotifier &notifier)
    {
        UpdateClient client(m_base, m_server.caCertificates(), notifier);
        client.setTimeoutMs(10000);
        client.setDownloadFolder(m_downloads);
        // Records the path and reports success instead of launching anything. It captures the test
        // object, not the client, so it stays valid when the client is returned by value.
        client.setOpener([this](const QString &path) {
            m_opened.append(path);
            return true;
        });
        return client;
    }

    TestHttpsServer m_server;
    QString m_base;
    // Removed with all the download folders when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_downloads;
    int m_round = 0;
    QStringList m_opened;
};

// The window tests need a QApplication, which QTEST_MAIN creates when Qt Widgets is linked.
QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
