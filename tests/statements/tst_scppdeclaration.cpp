/*
 * Drives a TScpp_DeclareTitles through Clear, initialize, AddHeaders, AddRecordings, AddFooters
 * and SaveFile, and checks what it leaves in its line list, the event list, the
 * registrationtracking table and the output folder. Before a test, init() builds a temporary
 * folder, an event list, a recording notifier and, where possible, a database filled from
 * scppCatalogue(); cleanup() discards them. run() covers the sequence up to the footers and stops
 * when initialize() refuses, while saving is left to the tests that need a file. A fixed clock and
 * fixed settings make names and text repeatable. The functions for keys, territories, durations
 * and names are checked separately from data tables.
 */
#include "statements/tscpp_declaretitles.h"
#include "tests/core/preparationtestdb.h"
#include "tests/statements/scppcatalogue.h"

#include "shared/tdebugeventlist.h"

#include "platform/db/connection.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/value/eassertionfailed.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

// The declaration of the titles of a tag to the collecting society against the throw-away
// server: the whole document of a small catalogue compared with the reference file, the
// society identifiers and their registration under concurrent use, the checks of the data and
// the question before an existing file is replaced.
class TestScppDeclaration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void computeScppKey_data();
    void computeScppKey();
    void computeScppKeyWrongLength();
    void territory_data();
    void territory();
    void durations_data();
    void durations();
    void normalizeName_data();
    void normalizeName();
    void englishTexts();

    void wholeDocument();
    void emptyTag();
    void namesCutBeforeEscaping();
    void registrationNumbers();
    void concurrentRegistration();
    void rowsStayAfterFailedSave();
    void checks_data();
    void checks();
    void carrierProblems();
    void overwriteQuestion();

private:
    TScpp_DeclareTitles::Settings settings(const QString &folder) const;
    // Gives a writer that has not been initialised yet; pass it to run(), or call initialize()
    // directly as the concurrent test does.
    std::unique_ptr<TScpp_DeclareTitles> writer(db::Connection &connection);
    // A whole run: true when the document was written.
    bool run(TScpp_DeclareTitles &sdt, int idsociete = 1, int idtag = 7);
    // Joins the trimmed matching lines with line feeds, so n matches hold n - 1 line feeds and no
    // match gives an empty string. carrierProblems() counts elements that way.
    QString lines(const TScpp_DeclareTitles &sdt, const QString &containing) const;
    QString events() const;

    // Stays null when the schema template is unavailable and for the key tests, so a test goes
    // through REQUIRE_DB() before it dereferences it.
    std::unique_ptr<PreparationTestDb> m_db;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TDebugEventList> m_events;
    std::unique_ptr<RecordingNotifier> m_notifier;
};

namespace {

// The clock handed to the writers. It becomes the file name prefix: 5 March 2024 at 14:07:09 gives
// 20240305140709_phonos.xml.
const QDateTime Moment(QDate(2024, 3, 5), QTime(14, 7, 9));

QString sourceDir()
{
    // Empty when the variable is not set; the paths built from it then start at the file system
    // root and the files are not found there.
    return qEnvironmentVariable("MIRVO_SOURCE_DIR");
}

} // namespace

void TestScppDeclaration::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_events = std::make_unique<TDebugEventList>([] { return DateTime(0.0); });
    // The notifier is not passed to the writer, yet overwriteQuestion() expects the question to
    // arrive here, so it has to exist before a declaration is started.
    m_notifier = std::make_unique<RecordingNotifier>();
    // The prefix also covers computeScppKeyWrongLength. These tests are pure text work, and
    // leaving them out spares creating a database for each data row.
    if (!QByteArray(QTest::currentTestFunction()).startsWith("computeScppKey") &&
        PreparationTestDb::schemaTemplateAvailable()) {
        m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
        // An unusable database is kept without its catalogue, and REQUIRE_DB() in the test decides
        // what follows. exec() gives an error text, so the empty string means success.
        if (m_db->isValid())
            QCOMPARE(m_db->exec(scppCatalogue()), QString());
    }
}

// Writers and extra connections are locals of the test functions and are gone by now, so nothing
// of theirs still uses the database or the folder.
void TestScppDeclaration::cleanup()
{
    m_notifier.reset();
    m_db.reset();
    m_folder.reset();
    m_events.reset();
}

// The folder is a parameter so that rowsStayAfterFailedSave() can aim at a place where no folder
// can be made.
TScpp_DeclareTitles::Settings TestScppDeclaration::settings(const QString &folder) const
{
    // Aggregate initialisation goes by position, so the order here must follow the members of
    // Settings. The version text comes back in the Comment element that emptyTag() checks.
    return {QStringLiteral("8.013d"), folder, QStringLiteral("http://www.scpp.fr/DoSRM"),
            QStringLiteral("http://www.scpp.fr/SCPP/Shemas/XML_PHONOS/V02.4-20150414/"
                           "DeclarationOfSoundRecording.xsd")};
}

std::unique_ptr<TScpp_DeclareTitles> TestScppDeclaration::writer(db::Connection &connection)
{
    return std::make_unique<TScpp_DeclareTitles>(connection, settings(m_folder->path()),
                                                 [] { return Moment; });
}

// Builds the text in memory; the file appears with SaveFile(). The defaults, company 1 and tag 7,
// select the three recordings of the catalogue.
bool TestScppDeclaration::run(TScpp_DeclareTitles &sdt, int idsociete, int idtag)
{
    // Lets one writer be run again: registrationNumbers() and overwriteQuestion() call this twice
    // on the same object and expect no lines left from the first pass.
    sdt.Clear();
    // After a refusal nothing may be added, because checks() expects an empty line list and no
    // registration rows.
    if (!sdt.initialize(m_events.get(), idsociete, idtag))
        return false;
    sdt.AddHeaders();
    sdt.AddRecordings();
    sdt.AddFooters();
    return true;
}

QString TestScppDeclaration::lines(const TScpp_DeclareTitles &sdt, const QString &containing) const
{
    QStringList found;
    for (const QString &line : sdt.sl()) {
        if (line.contains(containing))
            found.append(line.trimmed());
    }
    return found.join(QLatin1Char('\n'));
}

// Every event as "type/id/process/message", one a line.
QString TestScppDeclaration::events() const
{
    QStringList texts;
    for (int i = 0; i < m_events->Count(); ++i) {
        const TDebugEvent &event = m_events->GetItem(i);
        // Events that are not of fatal severity get a leading "!", so an expected text without it
        // also asserts the severity. Process name and message go through one arg() call, which
        // keeps a percent sign in the process name from being taken for a place marker.
        texts.append(
            QStringLiteral("%1%2/%3/%4/%5")
                .arg(event.Severity == TDebugSeverities::dbgFatal ? QString() : QStringLiteral("!"))
                .arg(event.ElementType())
                .arg(event.IdElement)
                .arg(event.ProcessName(), event.message));
    }
    return texts.join(QLatin1Char('\n'));
}

// Hands over the raw pointer, which may be null. It stands first in a test body, ahead of any use
// of m_db.
#define REQUIRE_DB() REQUIRE_SCHEMA_DATABASE(m_db.get())

// The raw text is four digits of party and eight of number. The sums noted below fit weights
// falling from 13 on the first digit to 2 on the last: for 012300000045, 1*12 + 2*11 + 3*10 + 4*3
// + 5*2 = 86. The final modulo 100 keeps the key at two digits when the subtraction gives 101 or
// 100.
void TestScppDeclaration::computeScppKey_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("key");
    // S = 86: 101 - 86 = 15.
    QTest::newRow("party 123, number 45") << "012300000045"
                                          << "15";
    // S = 0: (101 - 0) mod 100 = 1.
    QTest::newRow("zeros") << "000000000000"
                           << "01";
    // S = 10 + 2: 101 - 12 = 89.
    QTest::newRow("party 1, number 1") << "000100000001"
                                       << "89";
    // S = 45 + 36 + 18 + 2 = 101: (101 - 0) mod 100 = 1 again.
    QTest::newRow("sum of 101") << "000000009961"
                                << "01";
}

void TestScppDeclaration::computeScppKey()
{
    QFETCH(QString, raw);
    QFETCH(QString, key);
    QCOMPARE(ComputeScppKey(raw), key);
}

void TestScppDeclaration::computeScppKeyWrongLength()
{
    // One character short and one too long, the two neighbours of the required twelve.
    for (const char *raw : {"01230000004", "0123000000451"}) {
        try {
            ComputeScppKey(QString::fromLatin1(raw));
            // Reached when no exception came; it reports the offending text and leaves the test.
            QFAIL(raw);
        } catch (const EAssertionFailed &error) {
            QCOMPARE(error.message(), QStringLiteral("RawId devrait faire 12 caractères"));
        }
    }
}

// The territory comes from the first two letters, in either case. UK, FX and the prefixes QZ, QM
// and DG are translated, while DE and FR pass through unchanged.
void TestScppDeclaration::territory_data()
{
    QTest::addColumn<QString>("isrc");
    QTest::addColumn<QString>("territory");
    QTest::newRow("UK") << "UKABC1900002"
                        << "GB";
    QTest::newRow("uk in lower case") << "ukabc1900002"
                                      << "GB";
    QTest::newRow("QZ") << "QZAB21900003"
                        << "US";
    QTest::newRow("QM") << "QMAB21900003"
                        << "US";
    QTest::newRow("DG") << "DGAB21900003"
                        << "US";
    QTest::newRow("DE") << "DEAB21900003"
                        << "DE";
    QTest::newRow("FX") << "FXAB21900003"
                        << "FR";
    QTest::newRow("FR") << "FRZ031900001"
                        << "FR";
}

void TestScppDeclaration::territory()
{
    QFETCH(QString, isrc);
    QFETCH(QString, territory);
    QCOMPARE(IsrcCountryToTerritory(isrc), territory);
}

// The two formats split the same seconds differently. The duration has no hours, so 3725 s is 62
// minutes and 5 seconds; the total has two-digit hours, minutes and seconds, 01:02:05.
void TestScppDeclaration::durations_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("total");
    QTest::newRow("245 s") << 245.0 << "PT4M5S"
                           << "PT00H04M05S";
    QTest::newRow("3725 s") << 3725.0 << "PT62M5S"
                            << "PT01H02M05S";
    // 90065 s is 1501 * 60 + 5, and also 25 h, 1 min and 5 s: neither format turns 24 hours into a
    // day.
    QTest::newRow("past a day") << 90065.0 << "PT1501M5S"
                                << "PT25H01M05S";
    QTest::newRow("half, down to even") << 2.5 << "PT0M2S"
                                        << "PT00H00M02S";
    // Rounding comes before the split. 59.5 becomes 60 and carries into the minutes; rounding the
    // seconds afterwards would give 60 seconds and no minute.
    QTest::newRow("half, up to even") << 59.5 << "PT1M0S"
                                      << "PT00H01M00S";
    // A day fraction read back rarely gives whole seconds exactly.
    QTest::newRow("day fraction") << (245 / 86400.0) * 86400 << "PT4M5S"
                                  << "PT00H04M05S";
}

void TestScppDeclaration::durations()
{
    QFETCH(double, seconds);
    QFETCH(QString, duration);
    QFETCH(QString, total);
    QCOMPARE(ScppDuration(RoundSeconds(seconds)), duration);
    QCOMPARE(ScppTotalDuration(RoundSeconds(seconds)), total);
}

// An ampersand becomes ET with no spaces added, so R&B turns into RETB. Angle brackets and
// apostrophes are left alone here; escaping them for XML is a later step.
void TestScppDeclaration::normalizeName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal");
    QTest::newRow("accents and ampersand") << "Café & Crème"
                                           << "Cafe ET Creme";
    QTest::newRow("ligature") << "Œuvre & cœur"
                              << "OEuvre ET coeur";
    QTest::newRow("other characters stay") << "<R&B>'s"
                                           << "<RETB>'s";
}

void TestScppDeclaration::normalizeName()
{
    QFETCH(QString, text);
    QFETCH(QString, normal);
    QCOMPARE(NormalizeName(text), normal);
}

void TestScppDeclaration::englishTexts()
{
    QHash<QString, QString> english;
    QString error;
    QVERIFY2(
        ui::LanguageManager::readLanguageFile(sourceDir() + "/data/Langs/en.lng", &english, &error),
        qPrintable(error));
    // Goes through the registered strings instead of a list kept here, so a new text under the
    // @SCPP. prefix without an English entry fails with its key as the message. Presence is
    // checked, not the wording.
    for (const ui::ResourceString *string : ui::ResourceString::all()) {
        if (string->key().startsWith(QLatin1String("@SCPP.")))
            QVERIFY2(english.contains(string->key()), qPrintable(string->key()));
    }
}

void TestScppDeclaration::wholeDocument()
{
    REQUIRE_DB();
    auto sdt = writer(m_db->connection());
    QVERIFY(run(*sdt));
    // Compared before the document, so that a catalogue row failing a check shows its own message
    // and not just a difference in the text.
    QCOMPARE(events(), QString());
    QCOMPARE(sdt->NbPhonogrammes(), 3);
    QCOMPARE(sdt->Filename(), m_folder->filePath(QStringLiteral("20240305140709_phonos.xml")));
    sdt->SaveFile();

    QFile written(sdt->Filename());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray actual = written.readAll();
    QFile reference(sourceDir() + "/tests/fixtures/declarations/expected_phonos.xml");
    QVERIFY(reference.open(QIODevice::ReadOnly));
    const QByteArray expected = reference.readAll();
    // The bytes are compared as a whole first, and by line after a difference, so the failure
    // names the first line that differs. Splitting at line feeds loses nothing, so differing bytes
    // must show up in a line or in the number of lines.
    if (actual != expected) {
        const QList<QByteArray> a = actual.split('\n');
        const QList<QByteArray> e = expected.split('\n');
        for (int i = 0; i < qMin(a.size(), e.size()); ++i)
            QCOMPARE(a.at(i), e.at(i));
        QCOMPARE(a.size(), e.size());
    }

    // Comes after the comparison with the reference, so a machine without the tool still runs that
    // part before the skip.
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        QSKIP("xmllint is missing (package libxml2-utils)");
    QProcess lint;
    // Without a schema option this checks that the XML is well formed, not that it satisfies the
    // society's schema.
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), sdt->Filename()});
    QVERIFY(lint.waitForFinished());
    QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());
}

// Tag 8 has no recordings. The document must still be complete, with its header, a count of zero
// and the closing tag, and no number may be used up.
void TestScppDeclaration::emptyTag()
{
    REQUIRE_DB();
    auto sdt = writer(m_db->connection());
    QVERIFY(run(*sdt, 1, 8));
    QCOMPARE(sdt->NbPhonogrammes(), 0);
    // The text searched matches opening and closing tags of a recording, but not
    // NumberOfDeclaredSoundRecordings, where an s stands before the bracket.
    QCOMPARE(lines(*sdt, QStringLiteral("SoundRecording>")), QString());
    // With 22 lines, indices 19, 20 and 21 are the comment, the count and the closing tag. A line
    // added to the header shifts them.
    QCOMPARE(sdt->sl().size(), 22);
    QCOMPARE(sdt->sl().at(19),
             QStringLiteral("\t<Comment>Fichier créé par Mirvo - Version 8.013d</Comment>"));
    QCOMPARE(sdt->sl().at(20), QStringLiteral("\t<NumberOfDeclaredSoundRecordings>0"
                                              "</NumberOfDeclaredSoundRecordings>"));
    QCOMPARE(sdt->sl().last(), QStringLiteral("</DoSRM:DeclarationOfSoundRecordingsMessage>"));
    QCOMPARE(m_db->value("SELECT count(*) FROM public.registrationtracking"), QStringLiteral("0"));
}

void TestScppDeclaration::namesCutBeforeEscaping()
{
    REQUIRE_DB();
    // Titles are cut at 60 after the ampersands became "ET"; artists at 60 before; labels at
    // 40 and not normalised; the licensor is normalised and not cut.
    const QString title = QString(57, u'T') + QStringLiteral("é&<xyz");
    // Character 60 is the "<". It is written as the four characters of &lt; because the limit
    // counts characters before escaping; a later cut could split the entity.
    const QString artist = QString(59, u'A') + QStringLiteral("<&z");
    const QString label = QString(39, u'L') + QStringLiteral("&Label");
    QCOMPARE(m_db->exec(QStringLiteral("UPDATE mirvo.titres SET nom = '%1', interprete = '%2' "
                                       "WHERE idtitre = 103; "
                                       "UPDATE public.labels SET name = '%3' WHERE idlabel = 1")
                            .arg(title, artist, label)),
             QString());
    auto sdt = writer(m_db->connection());
    QVERIFY(run(*sdt));
    // Starts at the last recording, title 103, so equal text in the earlier recordings cannot
    // satisfy the checks.
    const QString block = sdt->sl()
                              .mid(sdt->sl().lastIndexOf(QStringLiteral("\t<SoundRecording>")))
                              .join(QLatin1Char('\n'));
    QVERIFY2(block.contains(QStringLiteral("<Title>") + QString(57, u'T') +
                            QStringLiteral("eET</Title>")),
             qPrintable(block));
    QVERIFY(block.contains(QStringLiteral("<FullName>") + QString(59, u'A') +
                           QStringLiteral("&lt;</FullName>")));
    // The label of 45 characters appears in two forms: cut to 39 L and an escaped ampersand as the
    // label, and whole with ET as the licensor.
    QVERIFY(block.contains(QStringLiteral("<PartyName>") + QString(39, u'L') +
                           QStringLiteral("&amp;</PartyName>")));
    QVERIFY(block.contains(QStringLiteral("<PartyName>") + QString(39, u'L') +
                           QStringLiteral("ETLabel</PartyName>")));
}

void TestScppDeclaration::registrationNumbers()
{
    REQUIRE_DB();
    auto sdt = writer(m_db->connection());
    QVERIFY(run(*sdt));
    const QString first = lines(*sdt, QStringLiteral("SoundrecordingSCPPId"));
    // An identifier is the party on four digits, the number on eight and the key on two. For
    // number 1 the sum is 12 + 22 + 30 + 2 = 66, and 101 - 66 gives 35.
    QCOMPARE(first, QStringLiteral("<SoundrecordingSCPPId>01230000000135</SoundrecordingSCPPId>\n"
                                   "<SoundrecordingSCPPId>01230000000233</SoundrecordingSCPPId>\n"
                                   "<SoundrecordingSCPPId>01230000000331</SoundrecordingSCPPId>"));
    // A second declaration of the same recordings gives them the same identifiers.
    QVERIFY(run(*sdt));
    QCOMPARE(lines(*sdt, QStringLiteral("SoundrecordingSCPPId")), first);
    // A new recording gets the declarant's next number; another declarant starts at 1.
    QCOMPARE(sdt->GetRegistrationSeq(QStringLiteral("FRZ032400099")), 4);
    QCOMPARE(sdt->GetRegistrationSeq(QStringLiteral("UKABC1900002")), 2);
    auto other = writer(m_db->connection());
    QVERIFY(run(*other, 2, 7));
    QCOMPARE(other->GetRegistrationSeq(QStringLiteral("FRZ032400099")), 4);
    // The numbering goes by partner and not by recording: the same four codes hold 1 to 4 under
    // both 123 and 77. The expected order, 123 before 77, is that of text.
    QCOMPARE(m_db->value("SELECT string_agg(partner || ':' || regvalue || '=' || seq || ':' || "
                         "iddistributeur || ':' || regtype, ' ' ORDER BY partner, seq) "
                         "FROM public.registrationtracking"),
             QStringLiteral("123:FRZ031900001=1:9:ISRC 123:UKABC1900002=2:9:ISRC "
                            "123:QZAB21900003=3:9:ISRC 123:FRZ032400099=4:9:ISRC "
                            "77:FRZ031900001=1:9:ISRC 77:UKABC1900002=2:9:ISRC "
                            "77:QZAB21900003=3:9:ISRC 77:FRZ032400099=4:9:ISRC"));
}

void TestScppDeclaration::concurrentRegistration()
{
    REQUIRE_DB();
    // Two users register recordings of the same declarant at the same time, some of them the
    // same: no number is given twice, and a recording gets one number.
    constexpr int PerUser = 40;
    // Each thread works on a connection of its own, so the two users meet in the database and not
    // in a shared client object.
    db::Connection second(m_db->params());
    second.open();
    // The new session does not inherit the search path of the fixture's connection. With false the
    // setting lasts for the session and not just for the current transaction.
    second.exec(QStringLiteral("SELECT set_config('search_path', '%1', false)")
                    .arg(PreparationTestDb::schemaPath()));
    auto mine = writer(m_db->connection());
    auto theirs = writer(second);
    // Tag 8 is empty and no recordings are added, so the table holds no rows and the numbers must
    // start at 1.
    QVERIFY(mine->initialize(m_events.get(), 1, 8));
    QVERIFY(theirs->initialize(m_events.get(), 1, 8));
    QList<int> mineSeqs(PerUser), theirSeqs(PerUser);
    QString failure;
    const auto registerAll = [&failure](TScpp_DeclareTitles *sdt, QList<int> *seqs,
                                        const QString &prefix) {
        // An exception leaving a thread function would end the whole program, so its text is kept
        // and compared after the joins.
        try {
            for (int i = 0; i < PerUser; ++i) {
                // One code in four has no prefix and is therefore the same for both users:
                // SHARED0, SHARED4 and so on up to SHARED36, ten in all.
                const QString isrc =
                    i % 4 == 0 ? QStringLiteral("SHARED%1").arg(i) : prefix + QString::number(i);
                (*seqs)[i] = sdt->GetRegistrationSeq(isrc);
            }
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    };
    std::thread a(registerAll, mine.get(), &mineSeqs, QStringLiteral("MINE"));
    std::thread b(registerAll, theirs.get(), &theirSeqs, QStringLiteral("THEIRS"));
    a.join();
    b.join();
    QCOMPARE(failure, QString());
    QSet<int> distinct;
    for (int i = 0; i < PerUser; ++i) {
        if (i % 4 == 0)
            QCOMPARE(mineSeqs.at(i), theirSeqs.at(i));
        distinct.insert(mineSeqs.at(i));
        distinct.insert(theirSeqs.at(i));
    }
    // 80 requests less the 10 shared codes make 70 numbers. With 70 distinct values, a minimum of
    // 1 and a maximum of 70, the series has neither a gap nor a duplicate.
    const int expected = 2 * PerUser - PerUser / 4;
    QCOMPARE(distinct.size(), expected);
    QCOMPARE(*std::min_element(distinct.begin(), distinct.end()), 1);
    QCOMPARE(*std::max_element(distinct.begin(), distinct.end()), expected);
    QCOMPARE(m_db->value("SELECT count(*) FROM public.registrationtracking"),
             QString::number(expected));
}

void TestScppDeclaration::rowsStayAfterFailedSave()
{
    REQUIRE_DB();
    // The output folder's place is taken by a file: the save fails, the numbers given stay.
    const QString blocked = m_folder->filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    TScpp_DeclareTitles sdt(m_db->connection(), settings(blocked + "/declarations"),
                            [] { return Moment; });
    // The run succeeds because the folder is not needed until SaveFile().
    QVERIFY(run(sdt));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, sdt.SaveFile());
    QCOMPARE(m_db->value("SELECT count(*) FROM public.registrationtracking"), QStringLiteral("3"));
    // The numbers were committed while the recordings were added, so a failed save leaves no
    // transaction open that could undo them.
    QVERIFY(!m_db->connection().inTransaction());
}

// A row holds one SQL change to a valid catalogue, the company to declare for and the exact events
// expected, in order. Most changes touch title 102.
void TestScppDeclaration::checks_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("idsociete");
    QTest::addColumn<QString>("expected");
    const QString track = QStringLiteral("TRACK/102/INIT/");
    QTest::newRow("duration") << "UPDATE mirvo.titres SET minutage = 0 WHERE idtitre = 102" << 1
                              << track + "Pas de minutage pour le titre Nuit Blanche (102)";
    QTest::newRow("no duration") << "UPDATE mirvo.titres SET minutage = NULL WHERE idtitre = 102"
                                 << 1 << track + "Pas de minutage pour le titre Nuit Blanche (102)";
    // Without a label both its name and its identifier are missing, hence two events. The next row
    // empties the name alone and gets one.
    QTest::newRow("label") << "UPDATE mirvo.titres SET idlabel = NULL WHERE idtitre = 102" << 1
                           << track + "Pas de label pour le titre Nuit Blanche (102)\n" + track +
                                  "Pas de scpp_labelid pour le titre Nuit Blanche (102)";
    QTest::newRow("label name") << "UPDATE public.labels SET name = '' WHERE idlabel = 2" << 1
                                << track + "Pas de label pour le titre Nuit Blanche (102)";
    QTest::newRow("ISRC") << "DELETE FROM mirvo.codes WHERE idtitre = 102" << 1
                          << track + "Pas de code ISRC pour le titre Nuit Blanche (102)";
    QTest::newRow("label identifier")
        << "UPDATE mirvo.titres SET idlabel = 3 WHERE idtitre = 102" << 1
        << track + "Pas de scpp_labelid pour le titre Nuit Blanche (102)";
    QTest::newRow("label identifier not a number")
        << "UPDATE mirvo.titres SET idlabel = 4 WHERE idtitre = 102" << 1
        << track + "scpp_labelid n'est pas un nombre pour le titre Nuit Blanche (102)";
    QTest::newRow("release date")
        << "UPDATE mirvo.titres SET releasedate = NULL WHERE idtitre = 102" << 1
        << track + "Pas de date de sortie indiquée pour le titre Nuit Blanche (102)";
    QTest::newRow("genre") << "UPDATE mirvo.titres SET scppgenrecode = NULL WHERE idtitre = 102"
                           << 1
                           << track + "Pas de genre SCPP indiqué pour le titre Nuit Blanche (102)";
    // The check goes on after a faulty title, so the user sees the three problems in one pass.
    QTest::newRow("every title checked")
        << "UPDATE mirvo.titres SET scppgenrecode = NULL" << 1
        << "TRACK/101/INIT/Pas de genre SCPP indiqué pour le titre Café & Croissants (101)\n" +
               track + "Pas de genre SCPP indiqué pour le titre Nuit Blanche (102)\n" +
               "TRACK/103/INIT/Pas de genre SCPP indiqué pour le titre Été indien (103)";
    QTest::newRow("party identifier")
        << "UPDATE mirvo.societes SET scpp_partyid = NULL WHERE idsociete = 1" << 1
        << "SCO/1/INIT/scpp_partyid est vide pour la société 1";
    QTest::newRow("party name")
        << "UPDATE mirvo.societes SET scpp_partyname = '   ' WHERE idsociete = 1" << 1
        << "SCO/1/INIT/scpp_partyname est vide pour la société 1";
    // SELECT 1 changes nothing; the unknown company number alone causes both events.
    QTest::newRow("no company") << "SELECT 1" << 42
                                << "SCO/42/INIT/scpp_partyid est vide pour la société 42\n"
                                   "SCO/42/INIT/scpp_partyname est vide pour la société 42";
    QTest::newRow("no distributor")
        << "UPDATE mirvo.distributeurs SET nom = 'SCPP old' WHERE nom = 'SCPP'" << 1
        << "DIST/-1/INIT/Le distributeur \"SCPP\" manque dans la table des distributeurs";
}

void TestScppDeclaration::checks()
{
    QFETCH(QString, change);
    QFETCH(int, idsociete);
    QFETCH(QString, expected);
    REQUIRE_DB();
    QCOMPARE(m_db->exec(change), QString());
    auto sdt = writer(m_db->connection());
    // A refusal must leave no trace: no lines, no file name, nothing to save and no number
    // registered.
    QVERIFY(!run(*sdt, idsociete));
    QCOMPARE(events(), expected);
    QCOMPARE(sdt->sl(), QStringList());
    QCOMPARE(sdt->Filename(), QString());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, sdt->SaveFile());
    QCOMPARE(m_db->value("SELECT count(*) FROM public.registrationtracking"), QStringLiteral("0"));
}

void TestScppDeclaration::carrierProblems()
{
    REQUIRE_DB();
    // A tagged support without a label identifier, with one that is not a number, without a
    // release date: the carrier is written without the element, and an event says so.
    QCOMPARE(m_db->exec(QStringLiteral(
                 "UPDATE mirvo.supports SET idlabel = 3, releasedate = NULL WHERE idsupport = 201;"
                 "INSERT INTO mirvo.supports (idsupport, nom, idlabel, releasedate) "
                 "VALUES (203, 'Lettres', 4, '2022-01-01');"
                 "INSERT INTO mirvo.titresupport (idtitre, idsupport) VALUES (103, 203);"
                 "INSERT INTO mirvo.taglinks (idtag, idsupport) VALUES (7, 203)")),
             QString());
    auto sdt = writer(m_db->connection());
    QVERIFY(run(*sdt));
    // Support 201 is written for two titles, so its pair of events appears twice. The missing "!"
    // marks them as fatal in severity, yet run() has succeeded: carrier faults do not stop the
    // declaration as title faults do.
    QCOMPARE(events(), QStringLiteral("SUPPO/-1/INIT/scpp_labelid est vide pour le support S201\n"
                                      "SUPPO/-1/ADD/releasedate est vide pour le support S201\n"
                                      "SUPPO/-1/INIT/scpp_labelid est vide pour le support S201\n"
                                      "SUPPO/-1/ADD/releasedate est vide pour le support S201\n"
                                      "SUPPO/-1/INIT/scpp_labelid n'est pas un nombre pour le "
                                      "support S203"));
    QCOMPARE(sdt->NbPhonogrammes(), 3);
    // Carriers: 201 twice, the three titles' own, 203 once; labels only on the titles' own.
    QCOMPARE(lines(*sdt, QStringLiteral("<HostSoundCarrier>")).count(QLatin1Char('\n')), 5);
    QCOMPARE(lines(*sdt, QStringLiteral("<Label>")).count(QLatin1Char('\n')), 2);
    QCOMPARE(lines(*sdt, QStringLiteral("<ReleaseDate ")).count(QLatin1Char('\n')), 3);
    QVERIFY(lines(*sdt, QStringLiteral("<ReleaseDate "))
                .contains(
                    QStringLiteral("<ReleaseDate TerritoryCode=\"US\">2022-01-01</ReleaseDate>")));
}

void TestScppDeclaration::overwriteQuestion()
{
    REQUIRE_DB();
    const QString path = m_folder->filePath(QStringLiteral("20240305140709_phonos.xml"));
    // Stands at the exact path that the fixed clock produces, which is what triggers the question.
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    const QString question = QStringLiteral("Le fichier %1 existe déjà, l'écraser ?")
                                 .arg(QDir::toNativeSeparators(path));

    auto sdt = writer(m_db->connection());
    m_notifier->queueConfirm(ConfirmResult::Cancel);
    QVERIFY(!run(*sdt));
    QCOMPARE(m_notifier->calls().size(), 1);
    QCOMPARE(m_notifier->calls().at(0).text, question);
    QCOMPARE(m_notifier->calls().at(0).buttons, ConfirmButtons::YesCancel);
    QCOMPARE(m_notifier->calls().at(0).style, ConfirmStyle::Warning);
    // Cancel has the effect of a failed check: no file name is kept, and SaveFile() throws before
    // it can touch the earlier content.
    QCOMPARE(sdt->Filename(), QString());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, sdt->SaveFile());
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier"));
    earlier.close();

    // The same writer asks again, since the first answer is not remembered; the notifier therefore
    // lists the question twice.
    m_notifier->queueConfirm(ConfirmResult::Yes);
    QVERIFY(run(*sdt));
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Confirm),
             QStringList({question, question}));
    QCOMPARE(sdt->Filename(), path);
    sdt->SaveFile();
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    // The three bytes are the UTF-8 byte order mark, which must come before the XML declaration.
    QVERIFY(earlier.readAll().startsWith("\xEF\xBB\xBF<?xml"));
    QVERIFY(m_notifier->answersUsed());
    // Declining the replacement is the user's choice and is not recorded as an event.
    QCOMPARE(m_events->Count(), 0);
}

QTEST_GUILESS_MAIN(TestScppDeclaration)
#include "tst_scppdeclaration.moc"
