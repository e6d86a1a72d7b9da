/*
 * Drives PgConnect's certificate loading with one table row per situation and compares the
 * outcome, the messages, the password prompts and the resulting connection parameters.
 * initTestCase fills one temporary folder with certificates and keys whose names the rows refer
 * to, so a row with new file names needs them added there first. loadCertificates expands the
 * placeholders of a row, queues the typed passwords in a RecordingNotifier and then runs the
 * loading, which asks and reports through that notifier. A second, smaller table covers how the
 * certificate folder is chosen from two candidates.
 */
#include "core/pgconnect.h"
#include "tests/core/coretestdb.h"

#include "platform/db/connectionparams.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The certificate step: where file names are looked for, what is shown, when the connection
// must not be attempted, and the TLS settings handed to the database layer. Uses the
// certificates of the throw-away server, copied under the names the cases need.
class TestCertificates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadCertificates_data();
    void loadCertificates();
    void certFolder_data();
    void certFolder();

private:
    // Filled once in initTestCase and shared by the rows; the folder is deleted together with the
    // test object.
    QTemporaryDir m_dir;
};

namespace {

// QFile::copy refuses to overwrite, so an existing target is removed first; the result of remove
// is ignored because the target is normally absent. The permissions are narrowed to the owner
// because libpq rejects a private key file that others can read.
bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

void TestCertificates::initTestCase()
{
    // A skip in initTestCase skips the test functions that follow as well, so certFolder does not
    // run either, although it needs no server.
    if (!TestServer::isAvailable())
        QSKIP("no test server (run through ./test.sh)");
    QVERIFY(m_dir.isValid());
    const QDir certs(TestServer::certDir());
    const QDir dir(m_dir.path());
    // QFile::copy does not create folders, so without this the copies to sub/ below would fail.
    QVERIFY(dir.mkpath(QStringLiteral("sub")));
    const QString cert = certs.filePath(QStringLiteral("mirvo_cert.crt"));
    const QString key = certs.filePath(QStringLiteral("mirvo_cert.key"));
    QVERIFY(copyFile(certs.filePath(QStringLiteral("ca.crt")), dir.filePath("ca.crt")));
    QVERIFY(copyFile(cert, dir.filePath("me.crt")));
    QVERIFY(copyFile(key, dir.filePath("me.key")));
    // No ca.crt is put in sub, so the row that uses $DIR/sub/me passes only if the authority is
    // looked for in the certificate folder and not beside the client certificate.
    QVERIFY(copyFile(cert, dir.filePath("sub/me.crt")));
    QVERIFY(copyFile(key, dir.filePath("sub/me.key")));
    QVERIFY(copyFile(cert, dir.filePath("enc.crt")));
    QVERIFY(copyFile(TestServer::encryptedClientKey(), dir.filePath("enc.key")));
    // nokey.crt gets no nokey.key on purpose: the "missing key" row depends on its absence.
    QVERIFY(copyFile(cert, dir.filePath("nokey.crt")));
    // A key that is not the certificate's: the server's own.
    QVERIFY(copyFile(cert, dir.filePath("mismatch.crt")));
    QVERIFY(copyFile(certs.filePath(QStringLiteral("server.key")), dir.filePath("mismatch.key")));
    // The text file stands next to a usable key, so the failure can only come from the
    // certificate, and the row expects the message to name bad.crt.
    QFile bad(dir.filePath("bad.crt"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a certificate\n");
    bad.close();
    QVERIFY(copyFile(key, dir.filePath("bad.key")));
}

// Each row: the command line ($DIR is the certificate folder), the passwords the user types
// ($PASSWORD the right one), then whether the connection may go on, the reason when not, what
// was shown, how many prompts, and the files and TLS mode handed to the database layer.
void TestCertificates::loadCertificates_data()
{
    // Each row must supply its values in this order and with these types.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("passwords");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<QString>("rootCert");
    QTest::addColumn<QString>("clientCert");
    QTest::addColumn<QString>("sslMode");

    // Stands for "no path" or "no message". QCOMPARE treats a null and an empty QString as equal,
    // so the rows do not tell the two apart.
    const QString none;
    // Finding the authority raises the default mode from require to verify-full; the row with
    // sslmode=verifyca shows that a mode given by the user is not raised.
    QTest::newRow("no client certificate, known authority: verified fully")
        << QStringList{"root=ca.crt"} << QStringList() << true << none << QStringList() << 0
        << "$DIR/ca.crt" << none << "verify-full";
    QTest::newRow("no client certificate, no authority, default mode")
        << QStringList{"root=none.crt"} << QStringList() << true << none << QStringList() << 0
        << none << none << "require";
    // Same missing file as in the row above, but here the user chose a mode, so the absence is
    // shown while the connection still goes on.
    QTest::newRow("no client certificate, no authority, another mode: shown, goes on")
        << QStringList{"root=none.crt", "sslmode=prefer"} << QStringList() << true << none
        << QStringList{"Certificat de la CA non trouvé : $DIR/none.crt"} << 0 << none << none
        << "prefer";
    QTest::newRow("a mode on the command line is kept")
        << QStringList{"root=ca.crt", "sslmode=verifyca"} << QStringList() << true << none
        << QStringList() << 0 << "$DIR/ca.crt" << none << "verify-ca";
    // With a client certificate the missing authority is fatal, and its message comes back as the
    // reason instead of being shown.
    QTest::newRow("client certificate without authority")
        << QStringList{"ssl=me", "root=none.crt"} << QStringList() << false
        << "Certificat de la CA non trouvé : $DIR/none.crt" << QStringList() << 0 << none << none
        << "require";
    QTest::newRow("missing client certificate")
        << QStringList{"ssl=nobody", "root=ca.crt"} << QStringList() << false
        << "Certificat personnel non trouvé : $DIR/nobody.crt" << QStringList() << 0 << none << none
        << "require";
    QTest::newRow("missing key") << QStringList{"ssl=nokey", "root=ca.crt"} << QStringList()
                                 << false << "Clé privée \"$DIR/nokey.key\" non trouvée"
                                 << QStringList() << 0 << none << none << "require";
    QTest::newRow("plain key: no prompt") << QStringList{"ssl=me", "root=ca.crt"} << QStringList()
                                          << true << none << QStringList() << 0 << "$DIR/ca.crt"
                                          << "$DIR/me.crt"
                                          << "verify-full";
    QTest::newRow("certificate in a folder of its own, authority in the certificate folder")
        << QStringList{"ssl=$DIR/sub/me", "root=ca.crt"} << QStringList() << true << none
        << QStringList() << 0 << "$DIR/ca.crt"
        << "$DIR/sub/me.crt"
        << "verify-full";
    QTest::newRow("enciphered key, right password")
        << QStringList{"ssl=enc", "root=ca.crt"} << QStringList{"$PASSWORD"} << true << none
        << QStringList() << 1 << "$DIR/ca.crt"
        << "$DIR/enc.crt"
        << "verify-full";
    // A wrong password is said wrong before the next prompt.
    const QStringList wrong{"Mot de passe incorrect : la clé privée « $DIR/enc.key » n'a pas pu "
                            "être déchiffrée. Essayez encore."};
    // Two answers give two prompts but only one message: the first answer fails and is reported,
    // the second deciphers the key.
    QTest::newRow("wrong password asked again")
        << QStringList{"ssl=enc", "root=ca.crt"} << QStringList{"wrong", "$PASSWORD"} << true
        << none << wrong << 2 << "$DIR/ca.crt"
        << "$DIR/enc.crt"
        << "verify-full";
    // $CANCEL is not one of the markers that fill replaces, so it reaches queuePasswords as
    // written.
    QTest::newRow("prompt cancelled: no connection")
        << QStringList{"ssl=enc", "root=ca.crt"} << QStringList{"wrong", "$CANCEL"} << false
        << "Clé privée \"$DIR/enc.key\" non déchiffrée" << wrong << 2 << none << none << "require";
    // Unlike a wrong password, an empty answer ends the asking after one prompt and shows nothing.
    QTest::newRow("empty answer gives up too")
        << QStringList{"ssl=enc", "root=ca.crt"} << QStringList{""} << false
        << "Clé privée \"$DIR/enc.key\" non déchiffrée" << QStringList() << 1 << none << none
        << "require";
    // The error column holds only the beginning of the reason, up to the file name; what follows
    // it is not compared.
    QTest::newRow("key of another certificate")
        << QStringList{"ssl=mismatch", "root=ca.crt"} << QStringList() << false
        << "Erreur: $DIR/mismatch.key" << QStringList() << 0 << none << none << "require";
    QTest::newRow("unreadable certificate")
        << QStringList{"ssl=bad", "root=ca.crt"} << QStringList() << false << "Erreur: $DIR/bad.crt"
        << QStringList() << 0 << none << none << "require";
}

void TestCertificates::loadCertificates()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, passwords);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QStringList, shown);
    QFETCH(int, prompts);
    QFETCH(QString, rootCert);
    QFETCH(QString, clientCert);
    QFETCH(QString, sslMode);
    const QString dir = m_dir.path();
    // Takes its text by value because replace edits in place and the fetched columns must stay as
    // they are.
    const auto fill = [&dir](QString text) {
        return text.replace(QLatin1String("$DIR"), dir)
            .replace(QLatin1String("$PASSWORD"), TestServer::clientKeyPassword());
    };
    const auto fillAll = [&fill](QStringList list) {
        for (QString &text : list)
            text = fill(text);
        return list;
    };

    RecordingNotifier notifier;
    // The answers must be queued before loadCertificates runs, since the prompts come up during
    // that call.
    queuePasswords(notifier, fillAll(passwords));
    PgConnect connect(notifier);
    connect.setCertFolder(dir);
    connect.parseCommandLine(fillAll(arguments));
    QString reason;
    QCOMPARE(connect.loadCertificates(&reason), ok);
    QVERIFY2(reason.startsWith(fill(error)), qPrintable(reason));
    // Every string starts with an empty one, so the check above proves nothing for rows without an
    // error; here the reason must really be empty.
    if (error.isEmpty())
        QCOMPARE(reason, QString());
    QCOMPARE(shownTexts(notifier), fillAll(shown));
    QCOMPARE(passwordPrompts(notifier), prompts);
    for (const RecordingNotifier::Call &call : notifier.calls()) {
        if (call.kind != RecordingNotifier::Kind::Password)
            continue;
        QCOMPARE(call.title, QStringLiteral("Déchiffrer votre clé privée"));
        QCOMPARE(call.text, QStringLiteral("Entrez le mot de passe de votre clé privée"));
    }
    QVERIFY(notifier.answersUsed());
    // Refused rows end here, so their rootCert, clientCert and sslMode columns are never compared.
    if (!ok)
        return;
    const db::ConnectionParams params = connect.connectionParams();
    QCOMPARE(params.sslRootCert, fill(rootCert));
    QCOMPARE(params.sslCert, fill(clientCert));
    // The key is expected beside its certificate under the same base name: $DIR/sub/me.crt gives
    // $DIR/sub/me.key.
    QCOMPARE(params.sslKey,
             clientCert.isEmpty() ? QString() : fill(clientCert).replace(".crt", ".key"));
    QCOMPARE(params.sslMode, sslMode);
    // A password is handed on exactly when one was asked for: plain keys have 0 prompts and none,
    // enc.key has 1 or 2 prompts and one.
    QCOMPARE(params.sslPassword.isEmpty(), prompts == 0);
}

void TestCertificates::certFolder_data()
{
    QTest::addColumn<QString>("startFolder");
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("folder");
    // The result must end in exactly one slash: it is added to /home/u/work and not doubled on
    // /home/u/. An empty start folder falls back to the program folder, which gets the same
    // treatment.
    QTest::newRow("start folder") << "/home/u/work"
                                  << "/opt/mirvo/"
                                  << "/home/u/work/";
    QTest::newRow("start folder with its slash") << "/home/u/"
                                                 << "/opt/mirvo/"
                                                 << "/home/u/";
    QTest::newRow("no start folder: program folder") << ""
                                                     << "/opt/mirvo"
                                                     << "/opt/mirvo/";
}

void TestCertificates::certFolder()
{
    QFETCH(QString, startFolder);
    QFETCH(QString, programFolder);
    QTEST(PgConnect::defaultCertFolder(startFolder, programFolder), "folder");
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCertificates)
#include "tst_certificates.moc"
