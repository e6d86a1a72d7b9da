// The statement actions: the queued e-mail rows, the upload to the account service against the
// tests' HTTPS server, and the action runner over checked rows with a printer of its own.
#include "statements/envoyeremail.h"
#include "statements/statementactions.h"
#include "statements/tesmaroupload.h"
#include "tests/core/preparationtestdb.h"
#include "tests/support/testhttpsserver.h"

#include "core/tdmtesmaro.h"
#include "core/zandorel.h"

#include "platform/db/query.h"
#include "platform/db/result.h"
#include "platform/notifier/recordingnotifier.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The raw literal leaves the backslashes to PostgreSQL, whose E'' string turns them into a line
// feed, a tab, an accented letter and one backslash. Blanks around addresses are there to be
// trimmed, and the address of beneficiary 13 is blank altogether. Contracts 70 and 71 belong to
// calculation 5, the run the tests work on; calculation 4 serves to make the tables look like
// those of another run.
const char *const Fixture = R"sql(
SET search_path = mirvo, public;
INSERT INTO societes (idsociete, nom, smtphost, smtpport, smtpusername, smtppassword,
    smtpfromemailaddress, smtptemplatefr, smtptemplateen, smtpdebugemailaddress,
    smtpbccemailaddress)
VALUES (1, 'Label', 'smtp.example.org', 587, 'compte', 'enc:c2VjcmV0',
    'Label <releves@example.org>', E'Bonjour,\n\tvoici "votre" relev\u00e9 \\ fin', 'Hello',
    ' test@example.org ', ' bcc@example.org ');
INSERT INTO beneficiaires (idbeneficiaire, nom, email, enanglais)
VALUES (12, 'Dupont', ' dupont@example.net ', false), (13, 'Smith', '   ', true);
INSERT INTO public.annuaire (idannuaire, fullname, email, wantsenglish, disablenotifications)
VALUES (12, 'Léa', ' lea@example.net ', true, true), (15, 'Marc', NULL, NULL, NULL),
       (20, 'Solo', 'solo@example.net', false, false);
INSERT INTO calculations (idcalculation, started) VALUES (4, '2024-01-01 00:00:00'),
    (5, '2024-07-01 10:11:12');
INSERT INTO tmpctr (idcontrat, idsociete, nom, idcalculation)
VALUES (70, 1, 'Contrat A', 5), (71, 1, 'Contrat B', 5);
INSERT INTO tmpbenef (idbeneficiaire, idcontrat, idsoc, nombenef)
VALUES (12, 70, 1, 'Dupont'), (13, 71, 1, 'Smith');
INSERT INTO tmpven (id, idcontrat, qte, taux, brutad, retours)
VALUES (1, 70, 2.5, 10, 12.5, 0), (2, 71, 1, 10, 3, 0);
)sql";

// Written to plat.fed by init(). It describes a file with semicolons and two columns, named after
// the beneficiary.
const char *const Description = R"xml(<?xml version="1.0"?>
<d><format name="Plat" type="csv" delim=";"/><statement filename="%nombenef%">
<field name="qte" pos="1" header="Qte"/><field name="nombenef" pos="2" header="Nom"/>
</statement></d>
)xml";

// Realm 4 has a null pricetag and serves as the ordinary realm, while the tests use realm 7 as the
// solo one. Realm 9 is absent on purpose, for the message about an unknown realm.
const QByteArray Realms =
    "{\"data\": [{\"idrealm\": 4, \"name\": \"Label\", \"pricetag\": null},"
    "{\"idrealm\": 7, \"name\": \"Solo\", \"pricetag\": \"12\"}]}";

// Gives an empty object for invalid JSON, and for a document that is not an object, so callers
// test isEmpty() to detect broken text.
QJsonObject parse(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
}

// A printer of its own: a small PDF per beneficiary, a failure for the rows it is told.
class Host : public StatementActionsHost
{
public:
    explicit Host(const QString &folder)
        : m_folder(folder)
    {
    }
    // Returns the path of the file made, or an empty string when the letters call for no PDF.
    QString ImprimerDecompte(const ActionRow &row, const QString &letters) override
    {
        // Recorded before the failure is thrown, so the list also shows the rows whose printing
        // failed.
        calls << QStringLiteral("%1:%2").arg(row.idbeneficiaire).arg(letters);
        if (failing.contains(row.idbeneficiaire))
            throw std::runtime_error("impression impossible");
        // E and C alone need no PDF. The empty path returned then shows up in excelAlone() as an
        // entry with nothing before its kind.
        if (!letters.contains(QLatin1Char('P')) && !letters.contains(QLatin1Char('M'))
            && !letters.contains(QLatin1Char('K')))
            return QString();
        const QString path = QDir(m_folder).filePath(row.nom + QStringLiteral(".pdf"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("%PDF-1.4 " + row.nom.toUtf8());
        return path;
    }
    // QStringLiteral makes a UTF-16 literal, so \xe9 is the single character U+00E9 and not a
    // UTF-8 byte.
    QString pdfTitle() const override { return QStringLiteral("Relev\xe9 de droits"); }
    QString pdfSubject() const override { return QStringLiteral("1er semestre 2024"); }
    bool CloturerBeneficiaire(const ActionRow &row) override
    {
        // Kept apart from the calls, because a closure is expected even for a row whose printing
        // failed.
        closures << row.idbeneficiaire;
        return true;
    }

    QStringList calls;
    QList<int> closures;
    // Identifiers of the beneficiaries whose printing throws.
    QSet<int> failing;

private:
    QString m_folder;
};

} // namespace

class TestStatementActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emailRows_data();
    void emailRows();
    void emailWithoutPdf();
    void exactAttributes_data();
    void exactAttributes();

    void accountMessages_data();
    void accountMessages();
    void accountsOfPersons();
    void uploadMetadata();
    void refusedUploadFailsTheBeneficiary();

    void runnerLetters();
    void failingRowStopsTheNextOnes();
    void excelAlone();
    void excelWithoutFormat();
    void interruptInPrePass();

private:
    ActionRow row(int idBenef) const;
    TesmaroUpload upload(TDMTesmaro &realms, QStringList *log, std::function<bool()> interrupted = {});
    StatementExports::Settings exportSettings(const QString &format) const;

    // Started once for the whole class; its replies and recorded requests are reset by init() for
    // each test.
    TestHttpsServer m_server;
    // Null when no schema template is available; REQUIRE_SCHEMA_DATABASE comes before its use in a
    // test.
    std::unique_ptr<PreparationTestDb> m_db;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<RecordingNotifier> m_notifier;
};

void TestStatementActions::initTestCase()
{
    const QString error = m_server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestStatementActions::init()
{
    m_notifier = std::make_unique<RecordingNotifier>();
    m_folder = std::make_unique<QTemporaryDir>();
    QFile fed(m_folder->filePath(QStringLiteral("plat.fed")));
    QVERIFY(fed.open(QIODevice::WriteOnly));
    fed.write(Description);
    fed.close();
    // The client is one shared instance that outlives a test, so its addresses, certificates,
    // error text and token source are set again each time.
    Zandorel &client = Zandorel::instance();
    client.ApiV0Url = client.ApiV1Url = m_server.baseUrl();
    client.ApiV0Port = client.ApiV1Port = m_server.port();
    client.CaCertificates = m_server.caCertificates();
    client.TimeoutMs = 5000;
    client.ApiLastError.clear();
    // Stands in for a login: it sets a token and reports success without a request, so none
    // appears among those recorded.
    client.BearerProvider = [](bool) {
        Zandorel::instance().BearerToken = QStringLiteral("tok");
        return true;
    };
    // Tests replace these replies with refusals, so the successful ones are put back here.
    m_server.setReply("GET", "/v3/realms", {200, Realms});
    m_server.setReply("PUT", "/v3/users", {200, "{\"response\": true}"});
    m_server.setReply("PUT", "/v3/file/upload", {200, "{\"response\": true}"});
    m_server.clearRequests();
    // The notifier, the folder and the server are ready by now, so tests that need no database,
    // such as exactAttributes(), still run.
    if (!PreparationTestDb::schemaTemplateAvailable())
        return;
    m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
    if (m_db->isValid())
        QCOMPARE(m_db->exec(QString::fromUtf8(Fixture)), QString());
}

void TestStatementActions::cleanup()
{
    m_db.reset();
    m_notifier.reset();
    // Removes the token source from the shared client, so that nothing set by one test, such as
    // the refusing source of accountMessages(), stays behind.
    Zandorel::instance().BearerProvider = nullptr;
}

// A row as the grid would deliver it, with 12 at index 0 and 13 at index 1. A number other than 12
// gets the name Smith. idannuaires2 is left unset, which the solo realm message relies on.
ActionRow TestStatementActions::row(int idBenef) const
{
    ActionRow row;
    row.index = idBenef - 12;
    row.idbeneficiaire = idBenef;
    row.nom = idBenef == 12 ? QStringLiteral("Dupont") : QStringLiteral("Smith");
    row.idsociete = 1;
    row.nomsociete = QStringLiteral("Label");
    row.idrealm = 4;
    // The text form of a PostgreSQL array. Person 12 has an address in the directory and person 15
    // has none.
    row.idannuaires = QStringLiteral("{12,15}");
    row.brut = 1234.5;
    return row;
}

TesmaroUpload TestStatementActions::upload(TDMTesmaro &realms, QStringList *log,
                                           std::function<bool()> interrupted)
{
    TesmaroUpload::Receivers receivers;
    // Captures the pointer itself, so the list passed in has to outlive the returned upload.
    receivers.log = [log](const QString &line) { log->append(line); };
    receivers.interrupted = std::move(interrupted);
    // The quotes and the line feed in the two titles test JSON escaping in the metadata. The
    // closing 5 is the calculation expected in tmpctr; another value there makes the upload throw
    // StaleTables.
    return TesmaroUpload(m_db->connection(), realms, Zandorel::instance(),
                         {QDate(2024, 1, 1), QDate(2024, 6, 30), QStringLiteral("Relev\xe9 \"S1\""),
                          QStringLiteral("Statement\nS1"), 5},
                         receivers);
}

StatementExports::Settings TestStatementActions::exportSettings(const QString &format) const
{
    // The temporary folder is given twice, so plat.fed is found there and the exported files land
    // beside it.
    return {m_folder->path(), format, m_folder->path(), QDate(2024, 1, 1), QDate(2024, 6, 30),
            false, false, 5};
}

// Test mode writes to the company's own test address without a blind copy. Real mode uses the
// beneficiary's address, trimmed, and falls back to the test address when it is blank, as for 13.
void TestStatementActions::emailRows_data()
{
    QTest::addColumn<int>("benef");
    QTest::addColumn<bool>("testMode");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("bcc"); // "-": no member
    QTest::addColumn<QString>("message");
    const QString french = QStringLiteral("Bonjour,\n\tvoici \"votre\" relev\xe9 \\ fin");
    QTest::newRow("test mode") << 12 << true << "Dupont <test@example.org>" << "-" << french;
    QTest::newRow("real mode") << 12 << false << "Dupont <dupont@example.net>"
                               << "bcc@example.org" << french;
    QTest::newRow("real mode, blank address, English")
        << 13 << false << "Smith <test@example.org>" << "bcc@example.org" << "Hello";
}

void TestStatementActions::emailRows()
{
    QFETCH(int, benef);
    QFETCH(bool, testMode);
    QFETCH(QString, to);
    QFETCH(QString, bcc);
    QFETCH(QString, message);
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    const QString pdf = m_folder->filePath(QStringLiteral("Relev\xe9 12.pdf"));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The length is explicit because the content holds a zero byte, at which a plain C string
    // would end after four bytes.
    file.write(QByteArray("%PDF\0\x01\xff", 7));
    file.close();
    const QString attachment = m_folder->filePath(QStringLiteral("cgv.txt"));
    QFile fixed(attachment);
    QVERIFY(fixed.open(QIODevice::WriteOnly));
    fixed.write("CGV");
    fixed.close();
    // The French attachment exists; the English one names a file that does not.
    db::Query update("UPDATE societes SET smtpattachmentfile = :fr, smtpattachmentfileen = :en");
    // What follows the currency sign is a suffix and no part of the path, as the stored name
    // cgv.txt shows further down. The literal is split in two as elsewhere in these tests, where a
    // following letter could extend the escape.
    update.bind(QStringLiteral("fr"), attachment + QStringLiteral("\xa4" "X"));
    update.bind(QStringLiteral("en"), m_folder->filePath(QStringLiteral("missing.txt")));
    m_db->connection().exec(update);

    ActionRow r = row(benef);
    r.nom = benef == 12 ? QStringLiteral("Dupont") : QStringLiteral("Smith");
    // send() queues a row in tasks and returns its number; the columns are read back through it.
    // Nothing is mailed here.
    const int id = EnvoyerEmail(m_db->connection())
                       .send(r, QStringLiteral("Relev\xe9 - S1 \"2024\""), pdf + QStringLiteral("\xa4PDF"),
                             testMode);
    db::Query read("SELECT attributes, attachment1, attachment1filename, attachment2, "
                   "attachment2filename, attachment3 IS NULL, attachment3filename IS NULL, tasktype, "
                   "isactive FROM tasks WHERE idtask = :id");
    read.bind(QStringLiteral("id"), id);
    const db::Result result = m_db->connection().exec(read);
    const QString text = result.text(0, 0);
    QVERIFY(!text.contains(QLatin1Char(' ')) || text.contains(QStringLiteral("Dupont <")) || text.contains(QStringLiteral("Smith <")));
    const QJsonObject attributes = parse(text);
    QVERIFY2(!attributes.isEmpty(), qPrintable(text));
    // The members follow each other without blanks, and the port is a bare number where the other
    // values are strings.
    QVERIFY(text.startsWith(QStringLiteral("{\"smtp.port\":587,\"smtp.host\":\"smtp.example.org\",")));
    // The password member is present but empty, although the company row holds a value.
    QCOMPARE(attributes.value(QStringLiteral("smtp.password")).toString(), QString());
    QCOMPARE(attributes.value(QStringLiteral("smtp.idsociete")).toString(), QStringLiteral("1"));
    QCOMPARE(attributes.value(QStringLiteral("smtp.to")).toString(), to);
    QCOMPARE(attributes.contains(QStringLiteral("smtp.bcc")), bcc != QLatin1String("-"));
    if (bcc != QLatin1String("-"))
        QCOMPARE(attributes.value(QStringLiteral("smtp.bcc")).toString(), bcc);
    QCOMPARE(attributes.value(QStringLiteral("smtp.message")).toString(), message);
    QCOMPARE(attributes.value(QStringLiteral("smtp.subject")).toString(),
             QStringLiteral("Relev\xe9 - S1 \"2024\""));
    QCOMPARE(attributes.value(QStringLiteral("benef.id")).toString(), QString::number(benef));
    QCOMPARE(attributes.value(QStringLiteral("benef.english")).toString(),
             benef == 13 ? QStringLiteral("True") : QStringLiteral("False"));
    QCOMPARE(attributes.value(QStringLiteral("smtp.port")).type(), QJsonValue::Double);
    const QStringList order = {"smtp.port", "smtp.host", "smtp.username", "smtp.password",
                               "smtp.from", "smtp.subject", "smtp.message", "smtp.to"};
    // Each name must be found after the previous one. Searching with both quotes keeps a name from
    // matching inside a longer one, and -1 lets the first be at any position.
    qsizetype last = -1;
    for (const QString &name : order) {
        const qsizetype at = text.indexOf(QLatin1Char('"') + name + QLatin1Char('"'));
        QVERIFY(at > last);
        last = at;
    }
    // The French attachment exists and is stored under its bare name. The English one is missing,
    // which leaves both columns null and does not stop the mail.
    if (benef == 12) {
        QCOMPARE(result.toBytes(0, 1), QByteArray("CGV"));
        QCOMPARE(result.text(0, 2), QStringLiteral("cgv.txt"));
    } else {
        QVERIFY(result.isNull(0, 1));
        QVERIFY(result.isNull(0, 2));
    }
    // The seven bytes come back whole, including the zero byte and 0xFF, so the content was not
    // treated as text.
    QCOMPARE(result.toBytes(0, 3), QByteArray("%PDF\0\x01\xff", 7));
    QCOMPARE(result.text(0, 4), QStringLiteral("Relev\xe9 12.pdf"));
    QVERIFY(result.toBool(0, 5));
    QVERIFY(result.toBool(0, 6));
    QCOMPARE(result.text(0, 7), QStringLiteral("EMAIL"));
    QVERIFY(result.toBool(0, 8));

    // A name with a double quote and a line break keeps the text one JSON object.
    EnvoyerEmail::Beneficiary odd{12, QStringLiteral("O'Neil \"Jo\"\nJr"), QString(), false};
    const QJsonObject oddAttributes =
        parse(EnvoyerEmail::attributes({}, odd, 1, QStringLiteral("s"), true));
    QCOMPARE(oddAttributes.value(QStringLiteral("smtp.to")).toString(),
             QStringLiteral("O'Neil \"Jo\"\nJr <>"));
}

// A statement mail without its PDF must not be queued. The two inputs are an entry with no path,
// as the printer gives when it made no file, and a path to a file that does not exist.
void TestStatementActions::emailWithoutPdf()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    EnvoyerEmail email(m_db->connection());
    for (const QString &files : {QStringLiteral("\xa4PDF"),
                                 m_folder->filePath(QStringLiteral("none.pdf")) + QStringLiteral("\xa4PDF")})
        QVERIFY_THROWS_EXCEPTION(EnvoyerEmail::Error, email.send(row(12), QStringLiteral("s"), files, true));
    // Both refusals come without leaving a row behind in tasks.
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM mirvo.tasks")), QStringLiteral("0"));
}

void TestStatementActions::exactAttributes_data()
{
    QTest::addColumn<bool>("testMode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("test mode")
        << true
        << QStringLiteral("{\"smtp.port\":465,\"smtp.host\":\"h\",\"smtp.username\":\"u\","
                          "\"smtp.password\":\"\",\"smtp.from\":\"f@x\",\"smtp.subject\":\"T - S\","
                          "\"smtp.message\":\"a\\tb\\r\\n\\\"c\\\"\",\"smtp.to\":\"N\\\"m <t@x>\","
                          "\"benef.id\":\"7\",\"benef.english\":\"False\",\"smtp.idsociete\":\"3\"}");
    QTest::newRow("real mode")
        << false
        << QStringLiteral("{\"smtp.port\":465,\"smtp.host\":\"h\",\"smtp.username\":\"u\","
                          "\"smtp.password\":\"\",\"smtp.from\":\"f@x\",\"smtp.subject\":\"T - S\","
                          "\"smtp.message\":\"a\\tb\\r\\n\\\"c\\\"\",\"smtp.to\":\"N\\\"m <b@x>\","
                          "\"smtp.bcc\":\"c@x\",\"benef.id\":\"7\",\"benef.english\":\"False\","
                          "\"smtp.idsociete\":\"3\"}");
}

void TestStatementActions::exactAttributes()
{
    QFETCH(bool, testMode);
    QFETCH(QString, expected);
    EnvoyerEmail::Company company;
    company.port = 465;
    company.host = QStringLiteral("h");
    company.username = QStringLiteral("u");
    company.from = QStringLiteral("f@x");
    // A tab, a carriage return, a line feed and quotes: they must come out as \t, \r, \n and \" in
    // the JSON text.
    company.templateFr = QStringLiteral("a\tb\r\n\"c\"");
    company.templateEn = QStringLiteral("english");
    company.debugAddress = QStringLiteral(" t@x ");
    company.bccAddress = QStringLiteral(" c@x ");
    // English is false, so the French template is the one expected in smtp.message. The blanks
    // around the addresses must be gone in the result.
    const EnvoyerEmail::Beneficiary beneficiary{7, QStringLiteral("N\"m"), QStringLiteral(" b@x "), false};
    const QString text = EnvoyerEmail::attributes(company, beneficiary, 3, QStringLiteral("T - S"), testMode);
    QCOMPARE(text, expected);
    QVERIFY(!parse(text).isEmpty());
}

void TestStatementActions::accountMessages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // The literal is split after \xe9 because an e is a hexadecimal digit and would be read as
    // part of the escape.
    QTest::newRow("company without realm")
        << "norealm" << QStringLiteral("La soci\xe9t\xe9 \"Label\" n'est pas li\xe9" "e \xe0 un royaume.");
    QTest::newRow("realm not in the list") << "missing" << "Royaume 9 introuvable";
    QTest::newRow("no connection") << "offline" << "Connexion avec Tesmaro impossible";
    // A plain literal, unlike the first row: QString reads it as UTF-8, so each accented letter is
    // written as its two bytes.
    QTest::newRow("solo realm without its beneficiary")
        << "solo" << "Vous avez configur\xc3\xa9 un royaume solo pour la soci\xc3\xa9t\xc3\xa9 Label mais pas le b\xc3\xa9n\xc3\xa9" "ficiaire associ\xc3\xa9";
}

void TestStatementActions::accountMessages()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    // Replaced before the first request is made; refusing a token is how the test imitates a lost
    // connection.
    if (kind == QLatin1String("offline"))
        Zandorel::instance().BearerProvider = [](bool) { return false; };
    TDMTesmaro realms;
    QStringList log;
    TesmaroUpload up = upload(realms, &log);
    ActionRow r = row(12);
    if (kind == QLatin1String("norealm"))
        r.idrealm.reset();
    if (kind == QLatin1String("missing"))
        r.idrealm = 9;
    if (kind == QLatin1String("offline"))
        r.idrealm = 4;
    // Realm 7 takes its persons from idannuaires2, which row() leaves unset, and that leads to the
    // message about the missing beneficiary.
    if (kind == QLatin1String("solo"))
        r.idrealm = 7;
    // Starts with a leftover value to prove that a failure empties the list. Otherwise a caller
    // could upload for the persons of the previous row.
    QString ids = QStringLiteral("stale");
    QVERIFY(!up.CreerComptesTesmaro(r, ids));
    QCOMPARE(ids, QString());
    QCOMPARE(log, QStringList{message});
}

void TestStatementActions::accountsOfPersons()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    TDMTesmaro realms;
    QStringList log;
    TesmaroUpload up = upload(realms, &log);
    QString ids;
    m_server.clearRequests();
    QVERIFY(up.CreerComptesTesmaro(row(12), ids));
    // Both persons are kept, in order and separated by commas. Marc's missing address is logged
    // but does not exclude him.
    QCOMPARE(ids, QStringLiteral("12,15"));
    QCOMPARE(log, QStringList({QStringLiteral("Creating/updating user L\xe9" "a (lea@example.net)"),
                               QStringLiteral("Marc n'a pas d'adresse email"),
                               QStringLiteral("Creating/updating user Marc ()")}));
    // One request for each of the two persons.
    QCOMPARE(m_server.requests().size(), 2);
    QCOMPARE(m_server.requests().at(0).target, QByteArray("/v3/users?realm_id=4&idannuaire=12"));
    // Both values come from person 12's directory row, where wantsenglish and disablenotifications
    // are true.
    QVERIFY(m_server.requests().at(0).body.contains("\"maillanguage\": \"en\""));
    QVERIFY(m_server.requests().at(0).body.contains("\"disableemailnotification\": true"));

    // Codes 2 and 5 are tolerated; another code leaves the person out with the platform's text.
    for (const char *code : {"2", "5"}) {
        // The platform answers with HTTP status 200 even when it refuses, so the decision rests on
        // response and errorCode in the body.
        m_server.setReply("PUT", "/v3/users",
                          {200, QByteArray("{\"response\": false, \"errorCode\": ") + code
                                    + ", \"message\": \"exists\"}"});
        QVERIFY(up.CreerComptesTesmaro(row(12), ids));
        QCOMPARE(ids, QStringLiteral("12,15"));
    }
    m_server.setReply("PUT", "/v3/users", {200, "{\"response\": false, \"errorCode\": 3, \"message\": \"refus\xc3\xa9\"}"});
    log.clear();
    // Code 3 excludes both persons. With nobody left the call fails and the identifiers are
    // emptied, although they still held 12,15 from the pass before.
    QVERIFY(!up.CreerComptesTesmaro(row(12), ids));
    QCOMPARE(ids, QString());
    QVERIFY(log.contains(QStringLiteral("Impossible de cr\xe9" "er le compte \"Marc\" sur Tesmaro : refus\xe9 (3)")));

    // A solo realm: the persons of the company's solo-realm beneficiary.
    m_server.setReply("PUT", "/v3/users", {200, "{\"response\": true}"});
    ActionRow solo = row(12);
    solo.idrealm = 7;
    // For a solo realm this list replaces idannuaires: 12 and 15 are still in the row, and the
    // result is 20 alone.
    solo.idannuaires2 = QStringLiteral("{20}");
    QVERIFY(up.CreerComptesTesmaro(solo, ids));
    QCOMPARE(ids, QStringLiteral("20"));
}

void TestStatementActions::uploadMetadata()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    TDMTesmaro realms;
    QStringList log;
    TesmaroUpload up = upload(realms, &log);
    QStringList entries;
    for (int i = 1; i <= 100; ++i) {
        const QString path = m_folder->filePath(QStringLiteral("f%1.pdf").arg(i));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        // An entry is a path and, after a currency sign, a kind; entries are joined by a pilcrow.
        // The first is PDF, the second has no kind and the others are CSV, a literal split because
        // C is a hexadecimal digit.
        entries << path + (i == 1 ? QStringLiteral("\xa4PDF") : i == 2 ? QString() : QStringLiteral("\xa4" "CSV"));
    }
    m_server.clearRequests();
    QVERIFY(up.DeposerSurTesmaro(row(12), entries.join(QChar(0x00B6))));
    QList<QByteArray> uploads;
    // The requests that create the accounts are recorded too, so the uploads are picked out by
    // their target.
    for (const TestHttpsServer::Request &request : m_server.requests())
        if (request.target == "/v3/file/upload")
            uploads << request.body;
    QCOMPARE(uploads.size(), 99); // never the 100th entry
    // Takes the first part of the multipart body: from behind the blank line that ends its
    // headers, four bytes long, up to the line break before the next boundary.
    const auto metadataOf = [](const QByteArray &body) {
        const qsizetype start = body.indexOf("\r\n\r\n") + 4;
        return QString::fromUtf8(body.mid(start, body.indexOf("\r\n--", start) - start));
    };
    const QString first = metadataOf(uploads.at(0));
    QVERIFY(!first.contains(QChar(0x00A4)));
    const QJsonObject meta = parse(first);
    QVERIFY2(!meta.isEmpty(), qPrintable(first));
    QCOMPARE(meta.value(QStringLiteral("idrealm")).toString(), QStringLiteral("4"));
    QCOMPARE(meta.value(QStringLiteral("idannuaire")).toString(), QStringLiteral("12,15"));
    // The start of calculation 5, then calculation, realm and beneficiary as 5/4/12, then the
    // kind. The second file has no kind, and its identifier ends at the bracket.
    QCOMPARE(meta.value(QStringLiteral("batchid")).toString(), QStringLiteral("2024-07-01 10:11:12 (5/4/12)/PDF"));
    QCOMPARE(meta.value(QStringLiteral("iddoctype")).toString(), QStringLiteral("2"));
    // 1234.5 from the row, written as text with a point and two decimals.
    QCOMPARE(meta.value(QStringLiteral("grossamount")).toString(), QStringLiteral("1234.50"));
    QCOMPARE(meta.value(QStringLiteral("netamount")).toString(), QStringLiteral("0.00"));
    QCOMPARE(meta.value(QStringLiteral("currency")).toString(), QStringLiteral("EUR"));
    const QJsonObject period = meta.value(QStringLiteral("period")).toObject();
    QCOMPARE(period.value(QStringLiteral("period_start")).toString(), QStringLiteral("2024-01-01"));
    QCOMPARE(period.value(QStringLiteral("period_end")).toString(), QStringLiteral("2024-06-30"));
    QCOMPARE(period.value(QStringLiteral("long")).toObject().value(QStringLiteral("fr")).toString(),
             QStringLiteral("Relev\xe9 \"S1\""));
    QCOMPARE(period.value(QStringLiteral("long")).toObject().value(QStringLiteral("en")).toString(),
             QStringLiteral("Statement\nS1"));
    // The short titles are present but empty; the two texts given to upload() go into the long
    // ones.
    QCOMPARE(period.value(QStringLiteral("short")).toObject().value(QStringLiteral("fr")).toString(), QString());
    QCOMPARE(parse(metadataOf(uploads.at(1))).value(QStringLiteral("batchid")).toString(),
             QStringLiteral("2024-07-01 10:11:12 (5/4/12)"));
    QVERIFY(log.contains(QStringLiteral(
        "ZD_SendFileMultiple(file=%1[PDF],idrealm=4,idannuaire=12,15,idDocType=2,Gross=1234.50,Net=0.00)")
                             .arg(m_folder->filePath(QStringLiteral("f1.pdf")))));
}

// Goes through the ways a deposit can fail with one file: a refusal by the server, an interruption
// and tables that no longer match the calculation.
void TestStatementActions::refusedUploadFailsTheBeneficiary()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    TDMTesmaro realms;
    QStringList log;
    TesmaroUpload up = upload(realms, &log);
    const QString path = m_folder->filePath(QStringLiteral("a.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    m_server.setReply("PUT", "/v3/file/upload", {200, "{\"response\": false}"});
    QVERIFY(!up.DeposerSurTesmaro(row(12), path + QStringLiteral("\xa4PDF")));
    m_server.setReply("PUT", "/v3/file/upload", {200, "{\"response\": true}"});
    // The same object succeeds once the server accepts, so a refusal leaves no lasting failure in
    // it.
    QVERIFY(up.DeposerSurTesmaro(row(12), path + QStringLiteral("\xa4PDF")));
    // Interrupted before the file.
    TesmaroUpload stopped = upload(realms, &log, [] { return true; });
    QVERIFY(!stopped.DeposerSurTesmaro(row(12), path + QStringLiteral("\xa4PDF")));
    // Tables of another run.
    db::Query other("UPDATE tmpctr SET idcalculation = 4");
    m_db->connection().exec(other);
    QVERIFY_THROWS_EXCEPTION(StatementExports::StaleTables,
                             up.DeposerSurTesmaro(row(12), path + QStringLiteral("\xa4PDF")));
}

void TestStatementActions::runnerLetters()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    TDMTesmaro realms;
    QStringList uploadLog;
    TesmaroUpload up = upload(realms, &uploadLog);
    Host host(m_folder->path());
    QStringList log;
    StatementActions::Options options;
    // Switches on the whole set of actions. The closure and the common CSV file add no letter, so
    // five letters come from seven options.
    options.exportPdf = options.exportExcel = options.exportCsv = options.envoyerParEmail =
        options.deposerSurTesmaro = options.cloturer = options.exportCsvAllInOne = true;
    StatementActions::Receivers receivers;
    receivers.log = [&log](const QString &line) { log << line; };
    // The upload is the last argument and is optional; the tests that deposit nothing leave it
    // out.
    StatementActions actions(m_db->connection(), *m_notifier, host, options,
                             exportSettings(QStringLiteral("plat.fed")), receivers, &up);
    QCOMPARE(StatementActions::letters(options), QStringLiteral("PMECK"));
    m_server.clearRequests();
    // Compared as integers, so that a mismatch prints the two values.
    QCOMPARE(int(actions.run({row(12), row(13)})), int(StatementActions::Outcome::AllDone));
    QCOMPARE(host.calls, QStringList({"12:PMECK", "13:PMECK"}));
    QCOMPARE(host.closures, QList<int>({12, 13}));
    QCOMPARE(log.first(), QStringLiteral("Dupont (12) soc=1 : PMECK"));
    // Smith has no address of his own, yet his mail is queued like Dupont's.
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM mirvo.tasks")), QStringLiteral("2"));
    int uploads = 0;
    for (const TestHttpsServer::Request &request : m_server.requests())
        uploads += request.target == "/v3/file/upload";
    // Two rows with three files each. The common CSV file is written but not uploaded, or there
    // would be more.
    QCOMPARE(uploads, 6); // PDF, workbook and delimited file of each
    QVERIFY(QFile::exists(m_folder->filePath(QStringLiteral("Statements_AllInOne.csv"))));
    QVERIFY(QFile::exists(m_folder->filePath(QStringLiteral("Dupont.xlsx"))));
}

// Beneficiary 12 fails while printing. Row 13 must then be neither printed nor closed, while the
// closure of 12 and the common CSV file still go ahead.
void TestStatementActions::failingRowStopsTheNextOnes()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    Host host(m_folder->path());
    host.failing = {12};
    QStringList log;
    StatementActions::Options options;
    options.exportPdf = options.exportCsv = options.cloturer = options.exportCsvAllInOne = true;
    StatementActions::Receivers receivers;
    receivers.log = [&log](const QString &line) { log << line; };
    StatementActions actions(m_db->connection(), *m_notifier, host, options,
                             exportSettings(QStringLiteral("plat.fed")), receivers);
    QCOMPARE(int(actions.run({row(12), row(13)})), int(StatementActions::Outcome::Failed));
    QCOMPARE(host.calls, QStringList{"12:PC"});
    QCOMPARE(host.closures, QList<int>{12}); // its closure still runs
    QVERIFY(log.contains(QStringLiteral("  ! Erreur sur actions : impression impossible")));
    QFile all(m_folder->filePath(QStringLiteral("Statements_AllInOne.csv")));
    QVERIFY(all.open(QIODevice::ReadOnly));
    const QByteArray text = all.readAll();
    // Smith's lines are in the common file although his own row was not processed, so that file
    // does not depend on how far the rows got.
    QVERIFY(text.contains("Dupont") && text.contains("Smith"));

    // A beneficiary without lines: one log line and a failure.
    m_db->connection().exec(QStringLiteral("DELETE FROM tmpven WHERE idcontrat = 71"));
    // With the forced failure removed, the missing lines of contract 71 are the one cause left for
    // the second failure.
    host.failing.clear();
    log.clear();
    QCOMPARE(int(actions.run({row(13)})), int(StatementActions::Outcome::Failed));
    QVERIFY(log.contains(QStringLiteral("Pas de droits pour cet ayant droit : Smith")));
}

void TestStatementActions::excelAlone()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    Host host(m_folder->path());
    StatementActions::Options options;
    options.exportExcel = true;
    StatementActions actions(m_db->connection(), *m_notifier, host, options,
                             exportSettings(QStringLiteral("plat.fed")), {});
    // Calls the step for a single row directly, without the checks and the common file of run().
    QVERIFY(actions.ExecuterActions(row(12)));
    QCOMPARE(host.calls, QStringList{"12:E"});
    QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("Dupont.pdf"))));
    // The printer returned no path, so the first entry is empty before its kind; the workbook
    // follows after the pilcrow. The PDF entry keeps its place even without a file.
    QCOMPARE(actions.lastFiles(), QStringLiteral("\xa4PDF\xb6") + m_folder->filePath(QStringLiteral("Dupont.xlsx"))
                                      + QStringLiteral("\xa4" "EXCEL"));
}

void TestStatementActions::excelWithoutFormat()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    Host host(m_folder->path());
    StatementActions::Options options;
    options.exportExcel = true;
    // The empty format is the condition under test: a workbook cannot be made without a
    // description.
    StatementActions actions(m_db->connection(), *m_notifier, host, options, exportSettings(QString()), {});
    QCOMPARE(int(actions.run({row(12)})), int(StatementActions::Outcome::FormatMissing));
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Message),
             QStringList{QStringLiteral("Vous devez choisir un format d'export")});
    // The missing format is found before the first row, so nothing has been printed when the
    // message appears.
    QVERIFY(host.calls.isEmpty());
}

void TestStatementActions::interruptInPrePass()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    TDMTesmaro realms;
    QStringList uploadLog;
    Host host(m_folder->path());
    StatementActions::Options options;
    options.exportPdf = options.deposerSurTesmaro = true;
    // The upload needs the runner's interrupted state and the runner needs the upload, so the
    // lambda captures this pointer by reference and it is filled in once both exist.
    StatementActions *running = nullptr;
    TesmaroUpload up = upload(realms, &uploadLog, [&running] { return running->interrupted(); });
    StatementActions::Receivers receivers;
    int events = 0;
    receivers.processEvents = [&] {
        // The second call falls while accounts are being created, since at that point no row has
        // been printed yet.
        if (++events == 2)
            running->interrupt(); // "Interrompre" while the first accounts are made
    };
    // The format is empty here too, but a PDF and an upload do not need one, so the run gets past
    // that check.
    StatementActions actions(m_db->connection(), *m_notifier, host, options,
                             exportSettings(QString()), receivers, &up);
    // Has to happen before run(), because both callbacks dereference the pointer.
    running = &actions;
    QCOMPARE(int(actions.run({row(12), row(13)})), int(StatementActions::Outcome::Interrupted));
    // Accounts are made for the rows before the first statement is printed, so stopping there
    // leaves no files behind.
    QVERIFY(host.calls.isEmpty()); // no statement produced
}

QTEST_MAIN(TestStatementActions)
#include "tst_statementactions.moc"
