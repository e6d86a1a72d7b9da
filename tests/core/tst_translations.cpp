/*
 * Checks the translations table on a test server: merging a tab-separated file into it, looking up
 * texts by language, context and token, and the default text derived from a token. Each database
 * test starts from the four rows that init writes, takes a snapshot with rows() where it needs
 * one, opens a Translations object and then compares the table with the snapshot plus the rows
 * expected to be new. The messages go to a recording notifier local to each test.
 */
#include "core/translations.h"
#include "tests/core/coretestdb.h"
#include "tests/core/preparationtestdb.h"

#include "platform/notifier/recordingnotifier.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The translations against the throw-away server: the merge of the translations file (the
// table wins, rows are added once, a file without its header gives the format message) and
// the lookup of report texts with their defaults.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void defaultText_data();
    void defaultText();
    void loadTranslationsCsv_data();
    void loadTranslationsCsv();
    void translateText_data();
    void translateText();
    void rowAddedByAnotherUser();

private:
    // One text for the whole table, with fields parted by | and rows by " ; ", which withRow and
    // sortedRows split again. Test data must therefore not contain these separators.
    QString rows();
    // The rows as they stood, with `added` (when not empty), in order.
    static QStringList withRow(const QString &before, const QString &added);
    QStringList sortedRows();

    std::unique_ptr<PreparationTestDb> m_db;
};

// Without the schema template or a valid database this returns early and does not fail, so that
// defaultText, which needs no database, still runs. The other tests begin with
// REQUIRE_SCHEMA_DATABASE for that reason.
void TestTranslations::init()
{
    if (!PreparationTestDb::schemaTemplateAvailable())
        return;
    m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
    if (!m_db->isValid())
        return;
    // The rows cover a normal translation, an empty one, a NULL one and a second language for the
    // same token. Whatever the template holds is deleted first, so the expected rows are fully
    // known.
    QCOMPARE(m_db->exec(QStringLiteral(
                 "DELETE FROM mirvo.translations;"
                 "INSERT INTO mirvo.translations (language, context, token, translation) VALUES "
                 "('en', 'stmt', '_stmt_Total', 'Grand total'), ('en', 'stmt', 'empty', ''), "
                 "('en', 'stmt', 'none', NULL), ('fr', 'stmt', '_stmt_Total', 'Total général')")),
             QString());
}

void TestTranslations::cleanup()
{
    m_db.reset();
}

QString TestTranslations::rows()
{
    // The coalesce calls matter: joining with NULL gives NULL, and string_agg leaves NULLs out, so
    // the row with the NULL translation would vanish. An empty translation shows as nothing after
    // the last | and stays distinct from the dash for NULL.
    return m_db->value(
        QStringLiteral("SELECT string_agg(language || '|' || coalesce(context, '-') || '|' || "
                       "coalesce(token, '-') || '|' || coalesce(translation, '-'), ' ; ' "
                       "ORDER BY language, context, token) FROM translations"));
}

QStringList TestTranslations::withRow(const QString &before, const QString &added)
{
    QStringList rows = before.split(QStringLiteral(" ; "));
    // Splitting an empty text gives a list with one empty entry, which would count as an extra
    // row.
    if (!added.isEmpty())
        rows.append(added.split(QStringLiteral(" ; ")));
    // Sorted here and in sortedRows by the same rule, because the server orders by its own
    // collation and a new row may land anywhere among the old ones.
    rows.sort();
    return rows;
}

QStringList TestTranslations::sortedRows()
{
    QStringList sorted = rows().split(QStringLiteral(" ; "));
    sorted.sort();
    return sorted;
}

void TestTranslations::defaultText_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("text");
    QTest::newRow("prefix") << "_stmt_Total"
                            << "Total";
    // The prefix reaches to the last underscore in the run of word characters, so
    // "_stmt_total_brut" loses "_stmt_total_" and not just "_stmt_".
    QTest::newRow("longest run of word characters") << "_stmt_total_brut"
                                                    << "brut";
    // A token needs both a leading underscore and a later one to have a prefix; otherwise it is
    // its own default, as in this row and the next.
    QTest::newRow("no second underscore") << "_Total"
                                          << "_Total";
    QTest::newRow("no leading underscore") << "stmt_Total"
                                           << "stmt_Total";
    // The prefix ends at the underscore before "Total", and the blank after that word is kept as
    // part of the text.
    QTest::newRow("blanks after the prefix") << "_a_Total net"
                                             << "Total net";
    QTest::newRow("empty after the prefix") << "_stmt_"
                                            << "";
}

void TestTranslations::defaultText()
{
    QFETCH(QString, token);
    QTEST(Translations::defaultText(token), "text");
}

void TestTranslations::loadTranslationsCsv_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("added"); // rows the merge adds, as rows() shows them

    const QByteArray header = "language\tcontext\ttoken\ttranslation\r\n";
    // A missing file is passed over in silence, while an empty file that exists lacks the header
    // and gives the format message.
    QTest::newRow("no file") << false << QByteArray() << ""
                             << "";
    QTest::newRow("an empty file") << true << QByteArray() << Translations::formatMessage() << "";
    QTest::newRow("another header")
        << true << QByteArray("lang\tcontext\ttoken\ttranslation\nen\ta\tb\tc\n")
        << Translations::formatMessage() << "";
    QTest::newRow("header only") << true << header << ""
                                 << "";
    // Both en keys exist, so neither "Total" nor "Filled" replaces what the table holds, even
    // where the stored translation is empty. The de row alone is new.
    QTest::newRow("the table wins, new rows are added")
        << true
        << header + "en\tstmt\t_stmt_Total\tTotal\r\nen\tstmt\tempty\tFilled\r\n"
                    "de\tstmt\t_stmt_Total\tSumme\r\n"
        << ""
        << "de|stmt|_stmt_Total|Summe";
    // The first of the two lines is kept, so the second counts as a key that already exists.
    QTest::newRow("a row twice in the file is added once")
        << true << header + "de\tx\ty\tone\nde\tx\ty\ttwo\n"
        << ""
        << "de|x|y|one";
    QTest::newRow("lines ended by CR alone")
        << true
        << QByteArray("language\tcontext\ttoken\ttranslation\rde\tx\ty\tone\rde\tx\tz\ttwo\r")
        << ""
        << "de|x|y|one ; de|x|z|two";
    // A tab inside quotes belongs to the field, and a doubled quote stands for a single one.
    QTest::newRow("quoted fields")
        << true << header + "\"de\"\t\"a\tb\"\t\"say \"\"hi\"\"\"\t\"x\"\n"
        << ""
        << "de|a\tb|say \"hi\"|x";
    // Without a byte-order mark the bytes are read as Windows-1252, where E9 is é and 80 is the
    // euro sign. The literal is cut after each \xe9 because a hex escape takes in all hex digits
    // that follow, and c, d and e are such digits.
    QTest::newRow("the Western code page") << true
                                           << header + "de\tx\ty\tpr\xe9"
                                                       "c\xe9"
                                                       "dent \x80"
                                                       "\n"
                                           << ""
                                           << "de|x|y|précédent €";
    // The mark stands before the header, so it has to be removed before the header is compared.
    // The split literals have the same reason as in the row above.
    QTest::newRow("a byte-order mark chooses UTF-8") << true
                                                     << "\xef\xbb\xbf" + header +
                                                            "de\tx\ty\tpr\xc3\xa9"
                                                            "c\xc3\xa9"
                                                            "dent\n"
                                                     << ""
                                                     << "de|x|y|précédent";
}

void TestTranslations::loadTranslationsCsv()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(QString, added);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The inner scope closes the file, which writes out its buffer before the merge reads it.
    if (present) {
        QFile file(folder.filePath(Translations::fileName()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Taken before the merge, since the expected rows are these plus the added ones.
    const QString before = rows();
    RecordingNotifier notifier;
    Translations translations(m_db->connection(), notifier);
    translations.open();
    translations.LoadTranslationsCsv(folder.path());

    QCOMPARE(shownTexts(notifier), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(sortedRows(), withRow(before, added));
    // The object's own count must follow the table, so rows added by the merge are seen in it
    // without another open().
    QCOMPARE(translations.rowCount(), sortedRows().size());
}

void TestTranslations::translateText_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("added");
    QTest::newRow("a translation") << "en"
                                   << "_stmt_Total"
                                   << "Grand total"
                                   << "";
    QTest::newRow("another language") << "fr"
                                      << "_stmt_Total"
                                      << "Total général"
                                      << "";
    // An empty translation counts as none: the token's default is returned and the stored row is
    // left as it is. The NULL row below behaves alike.
    QTest::newRow("an empty translation") << "en"
                                          << "empty"
                                          << "empty"
                                          << "";
    QTest::newRow("a NULL translation") << "en"
                                        << "none"
                                        << "none"
                                        << "";
    // The default "Total" is both returned and stored, so the missing token appears in the table
    // for someone to translate.
    QTest::newRow("a missing row is added with its default") << "de"
                                                             << "_stmt_Total"
                                                             << "Total"
                                                             << "de|stmt|_stmt_Total|Total";
    QTest::newRow("a missing plain token") << "en"
                                           << "Net"
                                           << "Net"
                                           << "en|stmt|Net|Net";
}

void TestTranslations::translateText()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, language);
    QFETCH(QString, token);
    QFETCH(QString, added);
    RecordingNotifier notifier;
    Translations translations(m_db->connection(), notifier);
    translations.open();
    const QString before = rows();
    // Called twice on purpose: for a missing token the first call adds the row and the second must
    // find it. A second insert would show up in the comparison of the rows below.
    QTEST(translations.TranslateText(language, QStringLiteral("stmt"), token), "text");
    QTEST(translations.TranslateText(language, QStringLiteral("stmt"), token), "text");
    QCOMPARE(sortedRows(), withRow(before, added));
}

void TestTranslations::rowAddedByAnotherUser()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    Translations translations(m_db->connection(), notifier);
    translations.open();
    // Inserted after open(), so the rows already loaded do not have it.
    QCOMPARE(m_db->exec("INSERT INTO mirvo.translations (language, context, token, translation) "
                        "VALUES ('de', 'stmt', 'Net', 'Netto')"),
             QString());
    // Gives the other user's text and not the default "Net". The count below shows that no second
    // row was added for the key.
    QCOMPARE(translations.TranslateText("de", "stmt", "Net"), QStringLiteral("Netto"));
    QCOMPARE(m_db->value("SELECT count(*) FROM translations WHERE language = 'de'"),
             QStringLiteral("1"));
    QVERIFY(shownTexts(notifier).isEmpty());
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
