/*
 * Fills a CertificateRequest through its setters and checks what it derives from them, then what
 * generate() returns, shows and leaves on disk. Seen from here, generate() trims the pass phrase,
 * asks for confirmation when it is empty, checks the configuration, writes the cfg file, lets
 * `openssl req` make the .pem and .csr files and `openssl rsa` turn the .pem into the .key. A
 * RecordingNotifier gives the queued answers and keeps the texts shown. Real openssl or a script
 * in its place does the work in temporary folders, and CsrCheck examines the result.
 */
#include "csr_tool/certificaterequest.h"
#include "csr_tool/querlinconfig.h"
#include "platform/notifier/recordingnotifier.h"

#include "csrcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Compared as a whole with the message shown, line breaks included, so any change of the wording
// has to be made here as well. The address is the one from testConfig().
QString successMessage(const QString &csr)
{
    return QStringLiteral("Votre demande de certificat est prête\n"
                          "Elle se trouve dane le fichier \"%1\"\n"
                          "Merci de nous envoyer ce fichier (et seulement celui-là) à\n"
                          "support@qorv.example")
        .arg(csr);
}

const QString NoPassPhraseQuestion = QStringLiteral(
    "Vous n'avez pas indiqué de mot de passe ce qui est une faille de sécurité MAJEURE et "
    "votre certificat ne sera pas compatible RGPD\nSouhaitez-vous continuer malgré tout ?");

// Lists files only, hidden ones included, sorted by name: .csr comes before .key and .key before
// .pem, the order in which the expected lists are written.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Has no fields: each test builds its own request and keeps its files in a temporary folder of its
// own, so it can also be run alone.
class TstRequest : public QObject
{
    Q_OBJECT

private slots:
    void fullNameExit_data();
    void fullNameExit();
    void filePaths_data();
    void filePaths();
    void requestConfiguration();
    void configValues_data();
    void configValues();
    void configFile();
    void defaultDestination_data();
    void defaultDestination();

    void generate_data();
    void generate();
    void emptyPassPhraseNotConfirmed();
    void incompleteConfiguration_data();
    void incompleteConfiguration();
    void destinationNotWritable();
    void failedStep_data();
    void failedStep();
};

void TstRequest::fullNameExit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("fileName");

    // The full name loses its accents but keeps both blanks; the file name drops the blanks as
    // well.
    QTest::newRow("accents and blanks") << "Élodie  Dupré"
                                        << "Elodie  Dupre"
                                        << "ElodieDupre";
    // One ligature becomes two letters, both capitals for a capital one: "Œ" gives "OE" and "æ"
    // gives "ae".
    QTest::newRow("ligatures") << "Œdipe Lætitia"
                               << "OEdipe Laetitia"
                               << "OEdipeLaetitia";
    // Only the file name changes: the slash, the colon and the question mark each become "_", the
    // blank after the colon goes, and the apostrophe stays.
    QTest::newRow("characters a file name cannot hold") << "Jean/Paul: O'Neil?"
                                                        << "Jean/Paul: O'Neil?"
                                                        << "Jean_Paul_O'Neil_";
    QTest::newRow("case kept") << "Anne-Marie DE LA Tour"
                               << "Anne-Marie DE LA Tour"
                               << "Anne-MarieDELATour";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TstRequest::fullNameExit()
{
    QFETCH(QString, typed);
    QFETCH(QString, fullName);
    QFETCH(QString, fileName);

    CertificateRequest request(CsrCheck::testConfig());
    // The derived name has to replace this one, even in the empty row, where the file name ends up
    // empty.
    request.setFileName(QStringLiteral("typed by the user"));
    request.setFullName(typed);
    // Rewrites the full name and derives the file name from it, so it has to follow setFullName.
    request.fullNameExit();
    QCOMPARE(request.fullName(), fullName);
    QCOMPARE(request.fileName(), fileName);
}

void TstRequest::filePaths_data()
{
    QTest::addColumn<QString>("dest");
    QTest::addColumn<QString>("folder");

    // Not created on disk: the test compares only the texts of the paths.
    const QString base = QDir::tempPath() + QStringLiteral("/Mes demandes");
    // Both spellings give the same folder with exactly one separator at its end.
    QTest::newRow("without trailing separator") << base << base + '/';
    QTest::newRow("with trailing separator") << base + '/' << base + '/';
    QTest::newRow("relative") << "sub dir" << QDir::currentPath() + QStringLiteral("/sub dir/");
    // On Unix a backslash is an ordinary character of a name, so a folder that ends in one still
    // gets its slash.
    QTest::newRow("backslash inside a name") << base + "\\x\\" << base + QStringLiteral("\\x\\/");
}

void TstRequest::filePaths()
{
    QFETCH(QString, dest);
    QFETCH(QString, folder);

    CertificateRequest request(CsrCheck::testConfig());
    request.setDest(dest);
    request.setFileName(QStringLiteral("JeanDupont"));
    QCOMPARE(request.destFolder(), folder);
    // The configuration and the logs have fixed names; only the three files below carry the file
    // name of the request.
    QCOMPARE(request.configFile(), folder + "cfg");
    QCOMPARE(request.pemFile(), folder + "JeanDupont.pem");
    QCOMPARE(request.csrFile(), folder + "JeanDupont.csr");
    QCOMPARE(request.keyFile(), folder + "JeanDupont.key");
    QCOMPARE(request.logFile(1), folder + "querlin1.log");
    QCOMPARE(request.logFile(2), folder + "querlin2.log");
}

void TstRequest::requestConfiguration()
{
    CertificateRequest request(CsrCheck::testConfig());
    request.setSociete(QStringLiteral("Disques Émeraude"));
    request.setFullName(QStringLiteral("Jean Dupont"));
    request.setEmail(QStringLiteral("jean@example.org"));
    // Compared byte by byte: lines end in CR LF and the text is UTF-8, where "Î" is C3 8E. A
    // hexadecimal escape in a literal runs on through every hexadecimal digit, so here it ends
    // correctly only because "l" and "m" are none.
    QCOMPARE(request.requestConfiguration(),
             QByteArray("RANDFILE = Querlin.rnd\r\n"
                        "[ req ]\r\n"
                        "  default_bits           = 2048\r\n"
                        "  distinguished_name     = req_distinguished_name\r\n"
                        "  attributes             = req_attributes\r\n"
                        "  prompt                 = no\r\n"
                        "[ req_distinguished_name ]\r\n"
                        "  C                      = FR\r\n"
                        "  ST                     = \xC3\x8Ele-de-France\r\n"
                        "  L                      = Paris\r\n"
                        "  O                      = Qorv\r\n"
                        "  OU                     = Disques \xC3\x89meraude\r\n"
                        "  CN                     = Jean Dupont\r\n"
                        "  emailAddress           = jean@example.org\r\n"
                        "[ req_attributes ]\r\n"));
}

// These characters steer openssl's configuration syntax, so each row shows the escaped form that
// lets the value through as plain text.
void TstRequest::configValues_data()
{
    QTest::addColumn<QString>("societe");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("comment sign") << "A#1" << QByteArray("A\\#1");
    // Unescaped, openssl would take $HOME for a variable and replace it.
    QTest::newRow("variable sign") << "$HOME co" << QByteArray("\\$HOME co");
    QTest::newRow("quotes") << "\"Les 'Amis'\"" << QByteArray("\\\"Les \\'Amis\\'\\\"");
    QTest::newRow("backslash") << "a\\b\\" << QByteArray("a\\\\b\\\\");
    // Each CR and each LF becomes one blank, hence two blanks before "prompt". The value stays on
    // its line and cannot open a section or change a setting.
    QTest::newRow("line break cannot add a line")
        << "X\n[ req ]\r\nprompt = yes" << QByteArray("X [ req ]  prompt = yes");
}

void TstRequest::configValues()
{
    QFETCH(QString, societe);
    QFETCH(QByteArray, line);

    CertificateRequest request(CsrCheck::testConfig());
    request.setSociete(societe);
    const QList<QByteArray> lines = request.requestConfiguration().split('\n');
    // The configuration has 15 lines, and the end of the last one adds an empty piece: 16. A line
    // break that got through would raise the count, and the check also protects the access below.
    QCOMPARE(lines.size(), 16);
    // Index 11 is the OU line, the twelfth; splitting at LF leaves its CR in place.
    QCOMPARE(lines.at(11), "  OU                     = " + line + '\r');
}

void TstRequest::configFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Querlin.ini"));
    QFile ini(file);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The quotes around the organisation keep its comma inside one value and are not part of what
    // is read.
    ini.write("[Querlin]\nRegion=Auvergne-Rh\xC3\xB4ne-Alpes\nTown=Lyon\n"
              "Organisation=\"Qorv, SARL\"\nSupportEmail=help@qorv.example\n"
              "FallbackPassPhrase=abcd\n");
    // Closing writes the buffered text to disk before load() reads the file.
    ini.close();

    const QuerlinConfig config = QuerlinConfig::load(file);
    QCOMPARE(config.region, QStringLiteral("Auvergne-Rhône-Alpes"));
    QCOMPARE(config.town, QStringLiteral("Lyon"));
    QCOMPARE(config.organisation, QStringLiteral("Qorv, SARL"));
    QCOMPARE(config.supportEmail, QStringLiteral("help@qorv.example"));
    QCOMPARE(config.fallbackPassPhrase, QStringLiteral("abcd"));
    QVERIFY(config.missingRequestKeys().isEmpty());

    const QuerlinConfig missing = QuerlinConfig::load(dir.filePath(QStringLiteral("none.ini")));
    // A missing file is no error in itself: the values stay empty and are reported by key. The
    // fallback pass phrase is not listed, as it is needed only when no phrase was typed.
    QCOMPARE(missing.missingRequestKeys(),
             (QStringList{"Region", "Town", "Organisation", "SupportEmail"}));
}

void TstRequest::defaultDestination_data()
{
    QTest::addColumn<bool>("withDesktop");
    QTest::newRow("desktop folder exists") << true;
    QTest::newRow("no desktop folder") << false;
}

void TstRequest::defaultDestination()
{
    QFETCH(bool, withDesktop);
    QTemporaryDir home;
    // The environment belongs to the whole process, so both values are kept to be put back.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // The settings folder can name another desktop folder in user-dirs.dirs, so it too has to
    // point into the empty home.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    if (withDesktop)
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Desktop")));

    const QString destination = CertificateRequest::defaultDestination();
    // Restored before the comparison, because a failing QCOMPARE leaves the function at once.
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    QCOMPARE(destination, withDesktop ? home.filePath(QStringLiteral("Desktop")) : home.path());
}

void TstRequest::generate_data()
{
    QTest::addColumn<QString>("typedPassPhrase");
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<bool>("slash");
    QTest::addColumn<QString>("societe");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<bool>("existingFiles");

    // The blanks around the phrase are trimmed, so the key must open with "Le chat dort 42"; the
    // inner blanks count.
    QTest::newRow("pass phrase typed with blanks around it") << "  Le chat dort 42  "
                                                             << "out" << false << "Disques Émeraude"
                                                             << "Jean Dupont" << false;
    QTest::newRow("folder with blanks and trailing separator")
        << "s3cr3t"
        << "Mes demandes de certificat" << true << "Label"
        << "Zoé Martin" << false;
    // The OU read back from the finished request must equal this text, which shows that openssl
    // undoes each escape exactly.
    QTest::newRow("company with the configuration's own characters")
        << "phrase"
        << "out" << false << "A#1 \"Les 'Amis'\" $HOME \\ co"
        << "Ann Lee" << false;
    // Blanks alone trim to an empty phrase, so this row goes through the question and ends with a
    // key that is not encrypted.
    QTest::newRow("empty pass phrase confirmed, folder with blanks")
        << "   "
        << "dossier avec blancs" << false << "Label"
        << "Paul Durand" << false;
    QTest::newRow("existing request and key overwritten") << "phrase"
                                                          << "out" << false << "Label"
                                                          << "Ann Lee" << true;
}

void TstRequest::generate()
{
    QFETCH(QString, typedPassPhrase);
    QFETCH(QString, subfolder);
    QFETCH(bool, slash);
    QFETCH(QString, societe);
    QFETCH(QString, fullName);
    QFETCH(bool, existingFiles);

    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(subfolder));
    const QString folder = root.filePath(subfolder);
    // Lies below root, so the search for the secret at the end covers it too.
    const QString work = root.filePath(QStringLiteral("work"));
    RecordingNotifier notifier;
    const QString passPhrase = typedPassPhrase.trimmed();
    // Queued only for the row that asks the question, because answersUsed() at the end fails on an
    // answer left over.
    if (passPhrase.isEmpty())
        notifier.queueConfirm(ConfirmResult::Yes);

    CertificateRequest request(CsrCheck::testConfig());
    request.setWorkingFolder(work);
    request.setOpensslProgram(QStringLiteral("openssl"));
    QStringList opened;
    // Records the folder where the application would open it on the screen.
    request.setOpenFolder([&opened](const QString &f) { opened << f; });
    // Comes before the setters, so the values of the row are the last ones set.
    request.formCreate();
    request.setDest(slash ? folder + '/' : folder);
    request.setSociete(societe);
    request.setFullName(fullName);
    // Gives the request its file name, which the paths below depend on.
    request.fullNameExit();
    request.setEmail(QStringLiteral("user@example.org"));
    request.setMotDePasse(typedPassPhrase);

    if (existingFiles) {
        // The paths are final only now, after the folder and the name are set. Were the old text
        // left in place, the checks of the request and the key would fail.
        for (const QString &old : {request.csrFile(), request.keyFile()}) {
            QFile file(old);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old content\n");
        }
    }

    QCOMPARE(request.generate(), CertificateRequest::Outcome::Done);
    // generate() stores the trimmed phrase back into the request.
    QCOMPARE(request.motDePasse(), passPhrase);
    QVERIFY(!request.isGenerating());

    const QString d = folder + '/';
    const QString base = request.fileName();
    // After success only the result remains: the configuration, the .pem key and the logs are
    // gone.
    QCOMPARE(entries(folder), (QStringList{base + ".csr", base + ".key"}));
    QCOMPARE(request.csrFile(), d + base + ".csr");

    QString verifyOutput;
    QVERIFY2(CsrCheck::opensslVerifies(request.csrFile(), &verifyOutput), qPrintable(verifyOutput));
    const QMap<QString, QString> subject = CsrCheck::requestSubject(request.csrFile());
    QCOMPARE(subject.value("C"), QStringLiteral("FR"));
    QCOMPARE(subject.value("ST"), QStringLiteral("Île-de-France"));
    QCOMPARE(subject.value("L"), QStringLiteral("Paris"));
    QCOMPARE(subject.value("O"), QStringLiteral("Qorv"));
    QCOMPARE(subject.value("OU"), societe);
    QCOMPARE(subject.value("CN"), request.fullName());
    QCOMPARE(subject.value("emailAddress"), QStringLiteral("user@example.org"));

    const CsrCheck::KeyCheck key =
        CsrCheck::checkKey(request.keyFile(), passPhrase.toUtf8(), request.csrFile());
    QVERIFY(key.opened);
    QVERIFY(key.matches);
    // With an empty phrase the key is read without the callback being asked, so encrypted and
    // aes256 both stay false.
    QCOMPARE(key.encrypted, !passPhrase.isEmpty());
    QCOMPARE(key.aes256, !passPhrase.isEmpty());
    // A key without encryption opens with any phrase, so the counter-check makes sense only for a
    // typed one.
    if (!passPhrase.isEmpty()) {
        QVERIFY(!CsrCheck::checkKey(request.keyFile(), "wrong", request.csrFile()).opened);
    }
    // Qt reports the rights of the owner and of the current user separately. Mode 0600 therefore
    // shows as four flags, and one for the group or others would break the equality.
    QCOMPARE(QFileInfo(request.keyFile()).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);

    // Neither the typed pass phrase nor the fallback one lies in any file.
    const QByteArray secret = passPhrase.isEmpty() ? QByteArray("wxyz") : passPhrase.toUtf8();
    // The search covers the destination and the working folder, as both lie below root.
    QCOMPARE(CsrCheck::filesContaining(root.path(), secret), QStringList());

    // The folder is opened once and with its trailing separator, whether or not the row typed one.
    QCOMPARE(opened, QStringList{d});
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
             QStringList{successMessage(request.csrFile())});
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error), QStringList());
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm),
             passPhrase.isEmpty() ? QStringList{NoPassPhraseQuestion} : QStringList());
    QVERIFY(notifier.answersUsed());
}

void TstRequest::emptyPassPhraseNotConfirmed()
{
    QTemporaryDir dest;
    RecordingNotifier notifier;
    notifier.queueConfirm(ConfirmResult::Cancel);
    CertificateRequest request(CsrCheck::testConfig());
    // No openssl program or working folder is set, since the run has to end at the question.
    request.setDest(dest.path());
    request.setSociete(QStringLiteral("Label"));
    request.setFullName(QStringLiteral("Ann Lee"));
    request.fullNameExit();
    request.setMotDePasse(QStringLiteral("  "));

    QCOMPARE(request.generate(), CertificateRequest::Outcome::Cancelled);
    QCOMPARE(entries(dest.path()), QStringList());
    // The phrase is trimmed before the question is asked, so the blanks are gone even after a
    // cancelled run.
    QCOMPARE(request.motDePasse(), QString());
    // The question is all the user sees: cancelling brings neither an error nor a success message.
    QCOMPARE(notifier.calls().size(), 1);
    const RecordingNotifier::Call &call = notifier.calls().first();
    QCOMPARE(call.text, NoPassPhraseQuestion);
    QCOMPARE(call.buttons, ConfirmButtons::YesCancel);
    QCOMPARE(call.style, ConfirmStyle::Warning);
}

void TstRequest::incompleteConfiguration_data()
{
    QTest::addColumn<QString>("emptied");
    QTest::addColumn<QString>("passPhrase");
    QTest::addColumn<QString>("missing");

    QTest::newRow("region") << "region"
                            << "phrase"
                            << "Region";
    QTest::newRow("support address") << "supportEmail"
                                     << "phrase"
                                     << "SupportEmail";
    // The only row without a typed phrase, the one case where the fallback is required. The
    // question comes first and is answered with yes, then the missing key is reported.
    QTest::newRow("fallback pass phrase, needed") << "fallback"
                                                  << ""
                                                  << "FallbackPassPhrase";
}

void TstRequest::incompleteConfiguration()
{
    QFETCH(QString, emptied);
    QFETCH(QString, passPhrase);
    QFETCH(QString, missing);

    QuerlinConfig config = CsrCheck::testConfig();
    if (emptied == QLatin1String("region"))
        config.region.clear();
    else if (emptied == QLatin1String("supportEmail"))
        config.supportEmail.clear();
    else
        config.fallbackPassPhrase.clear();

    QTemporaryDir dest;
    RecordingNotifier notifier;
    if (passPhrase.isEmpty())
        notifier.queueConfirm(ConfirmResult::Yes);
    CertificateRequest request(config);
    request.setDest(dest.path());
    // Set directly, without a full name: the run stops at the configuration, before a name or a
    // company matters.
    request.setFileName(QStringLiteral("AnnLee"));
    request.setMotDePasse(passPhrase);
    QCOMPARE(request.generate(), CertificateRequest::Outcome::Failed);
    // The check comes before anything is written, so not even the cfg file appears.
    QCOMPARE(entries(dest.path()), QStringList());
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error),
             QStringList{"Configuration incomplète : Querlin.ini ne donne pas " + missing});
}

void TstRequest::destinationNotWritable()
{
    QTemporaryDir root;
    const QString marker = root.filePath(QStringLiteral("started"));
    RecordingNotifier notifier;
    CertificateRequest request(CsrCheck::testConfig());
    // Leaves a file as soon as it is started, so its absence later proves that openssl was never
    // launched.
    request.setOpensslProgram(CsrCheck::writeMarkerProgram(root.path(), marker));
    request.setWorkingFolder(root.path());
    // The folder is never created, so writing the cfg file into it must fail.
    request.setDest(root.filePath(QStringLiteral("does not exist")));
    request.setFileName(QStringLiteral("AnnLee"));
    request.setMotDePasse(QStringLiteral("phrase"));

    QCOMPARE(request.generate(), CertificateRequest::Outcome::Failed);
    QVERIFY(!QFile::exists(marker));
    const QStringList errors = notifier.texts(RecordingNotifier::Kind::Error);
    QCOMPARE(errors.size(), 1);
    // Only the start is fixed; the reason that follows comes from the system and may differ.
    QVERIFY2(errors.first().startsWith(
                 QStringLiteral("Cannot create file \"%1\". ").arg(request.configFile())),
             qPrintable(errors.first()));
    QVERIFY(notifier.texts(RecordingNotifier::Kind::Message).isEmpty());
}

void TstRequest::failedStep_data()
{
    QTest::addColumn<QString>("program"); // "missing", "real", or a stand-in "<step>:<code>"
    QTest::addColumn<QString>("societe");
    QTest::addColumn<QString>("messageStart");
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<QStringList>("kept"); // suffixes of the files left in the folder

    // The test adds the path of the program to the start of the message. The empty part is found
    // in any text, so it checks nothing further.
    QTest::newRow("openssl cannot be started") << "missing"
                                               << "Label"
                                               << "Error starting "
                                               << "" << QStringList{};
    // An empty company gives an empty OU, which openssl refuses with exit code 1 after it has
    // already written the new key; that is why the .pem file remains.
    QTest::newRow("request refused by openssl") << "real"
                                                << ""
                                                << "Échec de openssl req (code 1) :\n"
                                                << "string too short" << QStringList{".pem"};
    // The script passes `req` on to openssl, so the request and its key are real; only the later
    // `rsa` step ends with 3. Both files stay and the work is not lost.
    QTest::newRow("key conversion fails: intermediate key and request kept")
        << "rsa:3"
        << "Label"
        << "Échec de openssl rsa (code 3) :\n"
        << "unable to load Private Key (simulated)" << QStringList{".csr", ".pem"};
    // Here `req` fails inside the script before openssl runs, so there is no key to keep.
    QTest::newRow("request step fails") << "req:1"
                                        << "Label"
                                        << "Échec de openssl req (code 1) :\n"
                                        << "simulated refusal" << QStringList{};
    // Exit code 0 is not enough: generate() also looks for the file the step should have made.
    QTest::newRow("run ends well but makes nothing") << "nothing"
                                                     << "Label"
                                                     << "openssl req n'a pas créé le fichier "
                                                     << "" << QStringList{};
}

void TstRequest::failedStep()
{
    QFETCH(QString, program);
    QFETCH(QString, societe);
    QFETCH(QString, messageStart);
    QFETCH(QString, messagePart);
    QFETCH(QStringList, kept);

    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("dest"));
    // Kept apart from the destination, so the script does not appear among the files listed there.
    const QString tools = root.filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(tools));

    CertificateRequest request(CsrCheck::testConfig());
    if (program == QLatin1String("missing")) {
        request.setOpensslProgram(root.filePath(QStringLiteral("no-such-openssl")));
        // The expected text is complete only now, as the temporary folder differs with each run.
        messageStart += request.opensslProgram();
    } else if (program == QLatin1String("nothing")) {
        request.setOpensslProgram(
            CsrCheck::writeOpensslStandIn(tools, QString(), 0, QString(), true));
    } else if (program != QLatin1String("real")) {
        // "rsa:3" splits into the subcommand to fail, "rsa", and the exit code 3.
        const QStringList parts = program.split(QLatin1Char(':'));
        request.setOpensslProgram(CsrCheck::writeOpensslStandIn(
            tools, parts.at(0), parts.at(1).toInt(),
            parts.at(0) == QLatin1String("rsa")
                ? QStringLiteral("unable to load Private Key (simulated)")
                : QStringLiteral("simulated refusal")));
    } else {
        request.setOpensslProgram(QStringLiteral("openssl"));
    }
    request.setWorkingFolder(root.filePath(QStringLiteral("work")));
    bool openedFolder = false;
    request.setOpenFolder([&openedFolder](const QString &) { openedFolder = true; });
    request.setDest(folder);
    request.setSociete(societe);
    request.setFullName(QStringLiteral("Ann Lee"));
    request.fullNameExit();
    request.setEmail(QStringLiteral("ann@example.org"));
    request.setMotDePasse(QStringLiteral("Phr4se-secrete"));

    RecordingNotifier notifier;
    QList<bool> generating;
    // The signal arrives while generate() is running, so the list holds the changes in order.
    connect(&request, &CertificateRequest::generatingChanged, this,
            [&generating](bool on) { generating << on; });
    QCOMPARE(request.generate(), CertificateRequest::Outcome::Failed);

    const QStringList errors = notifier.texts(RecordingNotifier::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(messageStart), qPrintable(errors.first()));
    QVERIFY2(errors.first().contains(messagePart), qPrintable(errors.first()));
    QVERIFY(notifier.texts(RecordingNotifier::Kind::Message).isEmpty());
    QVERIFY(!openedFolder);
    // One start and one end, also after a failure; otherwise a window tied to the signal would
    // stay busy.
    QCOMPARE(generating, (QList<bool>{true, false}));
    QVERIFY(!request.isGenerating());

    QStringList expected;
    for (const QString &suffix : kept)
        expected << QStringLiteral("AnnLee") + suffix;
    // The cfg file and the logs are removed after a failure too, so only the files named in the
    // row may be there.
    QCOMPARE(entries(folder), expected);
    if (kept.contains(QStringLiteral(".pem"))) {
        // The key kept opens with the pass phrase; it is the one the request was made for.
        const CsrCheck::KeyCheck key =
            CsrCheck::checkKey(request.pemFile(), "Phr4se-secrete", request.csrFile());
        QVERIFY(key.opened);
        QVERIFY(key.encrypted);
        // Without a .csr file checkKey has nothing to compare and matches stays false, as in the
        // row with the empty company. In the "rsa:3" row the request exists and must belong to
        // this key.
        QCOMPARE(key.matches, kept.contains(QStringLiteral(".csr")));
    }
    // Covers the destination, the working folder and the scripts: a failed run must not leave the
    // phrase in a log or a configuration either.
    QCOMPARE(CsrCheck::filesContaining(root.path(), "Phr4se-secrete"), QStringList());
}

QTEST_GUILESS_MAIN(TstRequest)
#include "tst_request.moc"
