/*
 * Runs the commands of the import list and of the duplicate search against a PostgreSQL database
 * built from a schema template, then checks the stored rows, the return values and the recorded
 * messages. init() builds a fresh database and notifier for each run of a test. A test fills the
 * tables through exec(), often with salesBatch(), hands the connection and the notifier to the
 * object under test, and reads the tables back with rows(). That helper gives one text, with "|"
 * between columns, " ; " between rows and "-" for NULL. The tests on enabling, row style and file
 * names use no database.
 */
#include "importers/importlist.h"
#include "importers/salesduplicates.h"
#include "tests/importers/importerstestsupport.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/result.h"
#include "platform/notifier/recordingnotifier.h"

#include <QTest>

using ImportersTest::rows;
using Kind = RecordingNotifier::Kind;

// The import list's commands and calculateimports() against the server, and the duplicate
// search with its merge.
class TestImportList : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds init() and cleanup() by name and calls them around each test function and,
    // where a _data() partner exists, around each of its rows. One data row therefore starts
    // without the changes made by the row before.
    void init();
    void cleanup();
    void calculateImports_data();
    void calculateImports();
    void lockedBatchKeepsItsTotals();
    void unimportEnabling_data();
    void unimportEnabling();
    void unimport_data();
    void unimport();
    void counterValue();
    void zeroTotalRefused();
    void singleSelection();
    void dateCommands_data();
    void dateCommands();
    void mixedSelectionFlipsEachLock();
    void rowStyle_data();
    void rowStyle();
    void exportFileName_data();
    void exportFileName();
    void duplicateSearch_data();
    void duplicateSearch();
    void mergeDuplicates_data();
    void mergeDuplicates();

private:
    // Splits sql at ";" and runs the parts one after the other. A failing statement marks the test
    // as failed, but QFAIL returns from this helper only, so the caller goes on with its next
    // line.
    void exec(const QString &sql);
    QString value(const QString &sql) { return m_db->value(sql); }
    // Batch 10 (VENTES, Sonora) with three lines: two support lines, one title line.
    void salesBatch();

    // Stays null when init() finds no schema template, so a test touches it only after
    // REQUIRE_SCHEMA_DATABASE.
    std::unique_ptr<PreparationTestDb> m_db;
    // Keeps the messages by kind and plays back the answers queued with queueConfirm(). It is made
    // before the template check, so it exists even when the database does not.
    std::unique_ptr<RecordingNotifier> m_notifier;
};

// Returns early when there is no template or the new database is not valid. No fixture is inserted
// in that case, and the guard at the top of the database tests has to catch it.
void TestImportList::init()
{
    m_notifier = std::make_unique<RecordingNotifier>();
    if (!PreparationTestDb::schemaTemplateAvailable())
        return;
    m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
    if (!m_db->isValid())
        return;
    // The tests rely on these fixed ids: distributor 1 supplies the name that
    // lockedBatchKeepsItsTotals() reads, and support 1 owns the code row of unimport().
    exec("INSERT INTO distributeurs (iddistributeur, nom, signature) VALUES (1, 'Sonora', "
         "'SON'), (2, 'Vinylia', 'VIN')");
    exec("INSERT INTO supports (idsupport, nom) VALUES (1, 'Nuit blanche'), (2, 'Aube')");
}

void TestImportList::cleanup()
{
    // The objects built on this connection are locals of the test functions, so they are gone
    // before the connection goes.
    m_db.reset();
    m_notifier.reset();
}

void TestImportList::exec(const QString &sql)
{
    // The fixtures hold no ";" inside their texts.
    for (const QString &statement : sql.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        try {
            m_db->connection().exec(statement);
        } catch (const std::exception &e) {
            // One call can hold several statements, so the message shows the server's error
            // together with the statement that raised it.
            QFAIL(qPrintable(QString::fromUtf8(e.what()) + QStringLiteral("\n") + statement));
        }
    }
}

void TestImportList::salesBatch()
{
    exec("INSERT INTO imports (idimport, type, iddistributeur, filename) VALUES "
         "(10, 'VENTES', 1, 'mars.csv')");
    // The totals are 30 + 20 + 10 = 60 for montant and 40 + 25 + 35 = 100 for originalamount. No
    // line has a territory, support or title id yet. Left to match are three country texts (FR,
    // NULL, France), two supports (111 and 222) and one title, hence the status 3/2/1 expected
    // further down. Changing a value here changes the expected figures of several tests.
    exec("INSERT INTO ventes (idvente, idimport, tors, country_text, upc, rcode1, title, "
         "artists, isrc, montant, originalamount, ppd, originalppd, qte) VALUES "
         "(101, 10, 'S', 'FR', '111', NULL, 'Nuit', 'Ana', NULL, 30, 40, 3, 4, 10), "
         "(102, 10, 'S', NULL, '222', 'R1', 'Aube', NULL, NULL, 20, 25, 2, 2.5, 10), "
         "(103, 10, 'T', 'France', NULL, NULL, 'Titre', 'Ana', 'FRAB12400001', 10, 35, 1, 3.5, "
         "1)");
}

// Each change of the lines, then calculateimports(): the totals and the three counts.
void TestImportList::calculateImports_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected"); // amount|original|status

    QTest::newRow("as imported") << QString() << "60|100|3/2/1";
    QTest::newRow("one territory set") << "UPDATE ventes SET idpays=250 WHERE idvente=101"
                                       << "60|100|2/2/1";
    QTest::newRow("NULL country text counts once")
        << "UPDATE ventes SET idpays=250 WHERE idvente IN (101, 103)"
        << "60|100|1/2/1";
    QTest::newRow("support matched") << "UPDATE ventes SET idsupport=1 WHERE idvente=101"
                                     << "60|100|3/1/1";
    // The second statement gives both lines with UPC 111 the same artists, which makes them one
    // key. The sums grow by 1 to 61 and 101, while the support count stays at 2 and the new NULL
    // country text joins the one already counted.
    QTest::newRow("two lines of one support key count once")
        << "INSERT INTO ventes (idimport, tors, upc, title, montant, originalamount) VALUES "
           "(10, 'S', '111', 'Nuit', 1, 1); UPDATE ventes SET artists='Ana' WHERE upc='111'"
        << "61|101|3/2/1";
    // The title must exist in titres before a line can be pointed at it, hence the order of the
    // three statements. Afterwards nothing is open on any line, which gives 0/0/0.
    QTest::newRow("title matched") << "UPDATE ventes SET idtitre=NULL, idpays=250, idsupport=2; "
                                      "INSERT INTO titres (idtitre, nom) VALUES (5, 'T'); "
                                      "UPDATE ventes SET idtitre=5 WHERE tors='T'"
                                   << "60|100|0/0/0";
    // 80 + 50 + 70 = 200 for montant. The original total does not move.
    QTest::newRow("re-valued") << "UPDATE ventes SET montant=originalamount*2"
                               << "200|100|3/2/1";
    // A batch without lines gets zeros, not the NULL that sum() returns over no rows, and its old
    // totals are not kept.
    QTest::newRow("lines removed") << "DELETE FROM ventes"
                                   << "0|0|0/0/0";
}

void TestImportList::calculateImports()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, change);
    QFETCH(QString, expected);
    salesBatch();
    // The first run saves 60, 100 and 3/2/1. The run after the change then has to replace saved
    // values, not just fill empty ones.
    exec("SELECT calculateimports()");
    if (!change.isEmpty())
        exec(change);
    exec("SELECT calculateimports()");
    QCOMPARE(rows(*m_db, "SELECT saved_amount, saved_amount_original, saved_status FROM imports "
                         "WHERE idimport=10"),
             expected);
    // Nothing changed: nothing written again.
    QCOMPARE(value("SELECT calculateimports()"), QStringLiteral("0"));
}

void TestImportList::lockedBatchKeepsItsTotals()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    salesBatch();
    // Three lines can't produce 9/9/9, so finding it again after load() proves that the locked
    // batch was left out of the calculation.
    exec("UPDATE imports SET lockeddate=now(), saved_amount=5, saved_status='9/9/9'");
    ImportList list(m_db->connection(), *m_notifier);
    const db::Result r = list.load();
    QCOMPARE(r.rowCount(), 1);
    QCOMPARE(r.text(0, u"saved_status"), QStringLiteral("9/9/9"));
    QCOMPARE(r.toBool(0, u"islocked"), true);
    // Once the lock is gone, the next load() computes the batch again and the invented values
    // disappear.
    exec("UPDATE imports SET lockeddate=NULL");
    // The list reads what calculateimports() has just written, not one refresh behind.
    const db::Result again = list.load();
    QCOMPARE(again.text(0, u"saved_status"), QStringLiteral("3/2/1"));
    QCOMPARE(again.text(0, u"nomdistributeur"), QStringLiteral("Sonora"));
}

void TestImportList::unimportEnabling_data()
{
    // The focused row is an index, with -1 for none, and selected is a number of rows. With
    // nothing selected the focused row is enough; two selected rows disable the command even
    // though a row is focused.
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("focused");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("one unlocked row") << 3 << 0 << 1 << false << true;
    QTest::newRow("focused without selection") << 3 << 1 << 0 << false << true;
    QTest::newRow("two selected") << 3 << 0 << 2 << false << false;
    QTest::newRow("locked") << 3 << 0 << 1 << true << false;
    QTest::newRow("no focused row") << 3 << -1 << 0 << false << false;
    QTest::newRow("empty list") << 0 << -1 << 0 << false << false;
}

void TestImportList::unimportEnabling()
{
    QFETCH(int, rowCount);
    QFETCH(int, focused);
    QFETCH(int, selected);
    QFETCH(bool, locked);
    QFETCH(bool, enabled);
    QCOMPARE(ImportList::canUnimport(rowCount, focused, selected, locked), enabled);
}

void TestImportList::unimport_data()
{
    // setup changes the stored batch before the command runs, while type is what the caller passes
    // in, as read earlier by the list. The two differ in the "meanwhile" cases.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("answer"); // -1: no question expected
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("warning");

    QTest::newRow("sales batch") << QString() << "VENTES" << int(ConfirmResult::Yes) << true
                                 << QString();
    QTest::newRow("cancelled") << QString() << "VENTES" << int(ConfirmResult::Cancel) << false
                               << QString();
    // The type passed in is not a sales type, so the command ends before the question: -1 queues
    // no answer, and the test then expects no confirmation and no warning.
    QTest::newRow("catalogue batch: nothing, no message")
        << "UPDATE imports SET type='CATALOGUE'"
        << "CATALOGUE" << -1 << false << QString();
    QTest::newRow("locked by another user meanwhile")
        << "UPDATE imports SET lockeddate=now()"
        << "VENTES" << int(ConfirmResult::Yes) << false
        << "Cet import a été verrouillé ou supprimé entre-temps : rien n'a été supprimé.";
    // The user is asked and says yes, because the caller still believes in VENTES. The stored type
    // has changed by then, so nothing may be deleted and the warning says so.
    QTest::newRow("type changed meanwhile")
        << "UPDATE imports SET type='CATALOGUE'"
        << "VENTES" << int(ConfirmResult::Yes) << false
        << "Cet import a été verrouillé ou supprimé entre-temps : rien n'a été supprimé.";
}

void TestImportList::unimport()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, setup);
    QFETCH(QString, type);
    QFETCH(int, answer);
    QFETCH(bool, removed);
    QFETCH(QString, warning);
    salesBatch();
    // This code row names batch 10 as its origin. It must outlive the batch, which is why the
    // count of codes is 1 in each case, removed or not.
    exec("INSERT INTO codes (idsupport, idimport, codetype, code) VALUES (1, 10, 'UPC', '111')");
    if (!setup.isEmpty())
        exec(setup);
    // The -1 marker works because the ConfirmResult values used in the data are not negative.
    if (answer >= 0)
        m_notifier->queueConfirm(ConfirmResult(answer));
    ImportList list(m_db->connection(), *m_notifier);
    QCOMPARE(list.unimport(10, type), removed);
    // A queued answer left over would mean that the question was not asked.
    QVERIFY(m_notifier->answersUsed());
    QCOMPARE(m_notifier->texts(Kind::Confirm).size(), answer >= 0 ? 1 : 0);
    QCOMPARE(m_notifier->texts(Kind::Warning).join(QString()), warning);
    QCOMPARE(value("SELECT count(*) FROM ventes"), removed ? QStringLiteral("0") : "3");
    QCOMPARE(value("SELECT count(*) FROM imports"), removed ? QStringLiteral("0") : "1");
    QCOMPARE(value("SELECT count(*) FROM codes"), QStringLiteral("1"));
    // The cases that delete nothing must close their transaction too, or the next command on this
    // connection would run inside it.
    QVERIFY(!m_db->connection().inTransaction());
}

void TestImportList::counterValue()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    salesBatch();
    ImportList list(m_db->connection(), *m_notifier);
    // The factor is 120 / 100 = 1.2, applied to the original columns: 40 becomes 48, 25 becomes
    // 30, 35 becomes 42, and the ppd values 4, 2.5 and 3.5 become 4.8, 3 and 4.2. The second run
    // must give the same figures, which holds only while the originals stay untouched and serve as
    // the base. Rounding to four places hides floating-point noise.
    for (int run = 0; run < 2; ++run) {
        QVERIFY(list.changeCounterValue(10, 120));
        QCOMPARE(rows(*m_db, "SELECT idvente, round(montant::numeric, 4), "
                             "round(ppd::numeric, 4), originalamount, originalppd FROM ventes "
                             "ORDER BY idvente"),
                 QStringLiteral("101|48.0000|4.8000|40|4 ; 102|30.0000|3.0000|25|2.5 ; "
                                "103|42.0000|4.2000|35|3.5"));
    }
    QVERIFY(m_notifier->calls().isEmpty());
}

void TestImportList::zeroTotalRefused()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    salesBatch();
    // The lines are not empty, yet they add up to zero: 10 - 10, with the NULL ignored by sum().
    // The command would have to divide by that total, so it must refuse and leave the 60 of
    // montant as it was.
    exec("UPDATE ventes SET originalamount=CASE idvente WHEN 101 THEN 10 WHEN 102 THEN -10 "
         "ELSE NULL END");
    ImportList list(m_db->connection(), *m_notifier);
    QVERIFY(!list.changeCounterValue(10, 120));
    QCOMPARE(m_notifier->texts(Kind::Error),
             QStringList{"Le montant original est nul, opération impossible."});
    QCOMPARE(value("SELECT sum(montant) FROM ventes"), QStringLiteral("60"));
    QVERIFY(!m_db->connection().inTransaction());
}

void TestImportList::singleSelection()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    ImportList list(m_db->connection(), *m_notifier);
    QVERIFY(list.checkSingleSelection(1));
    QVERIFY(!list.checkSingleSelection(2));
    QVERIFY(!list.checkSingleSelection(0));
    // One error for two rows and one for none; the accepted call before them adds no message.
    QCOMPARE(m_notifier->texts(Kind::Error).size(), 2);
    QVERIFY(m_notifier->texts(Kind::Error).first().contains("SelectedRecordCount <> 1"));
}

void TestImportList::dateCommands_data()
{
    QTest::addColumn<bool>("origin");
    QTest::addColumn<QList<int>>("batches");
    // Each batch has a single line, so the join yields one row per batch. The sale date goes to
    // the batch and to its lines, whereas the date of origin goes to the lines alone, which keeps
    // the second column at "-" in those cases.
    QTest::addColumn<QString>("expected"); // per batch: datevente of the batch, of its lines,
                                           // dateorigin of its lines
    QTest::newRow("sale date, two batches")
        << false << QList<int>{10, 11}
        << "10|2024-05-31|2024-05-31|- ; 11|2024-05-31|2024-05-31|- ; 12|-|-|-";
    // An empty selection must change nothing. Treating an empty list as "no filter" would date all
    // three batches.
    QTest::newRow("sale date, none") << false << QList<int>{} << "10|-|-|- ; 11|-|-|- ; 12|-|-|-";
    QTest::newRow("date of origin, two batches")
        << true << QList<int>{10, 12} << "10|-|-|2024-05-31 ; 11|-|-|- ; 12|-|-|2024-05-31";
    QTest::newRow("date of origin, none")
        << true << QList<int>{} << "10|-|-|- ; 11|-|-|- ; 12|-|-|-";
}

void TestImportList::dateCommands()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(bool, origin);
    QFETCH(QList<int>, batches);
    QFETCH(QString, expected);
    exec("INSERT INTO imports (idimport, type) VALUES (10, 'VENTES'), (11, 'VENTES'), "
         "(12, 'VENTES')");
    exec("INSERT INTO ventes (idimport, tors) VALUES (10, 'S'), (11, 'S'), (12, 'T')");
    ImportList list(m_db->connection(), *m_notifier);
    const QDate date(2024, 5, 31);
    if (origin)
        list.changeDateOrigin(batches, date);
    else
        list.changeSaleDate(batches, date);
    QCOMPARE(rows(*m_db, "SELECT i.idimport, i.datevente, v.datevente, v.dateorigin FROM "
                         "imports i JOIN ventes v ON v.idimport=i.idimport ORDER BY 1"),
             expected);
    QVERIFY(!m_db->connection().inTransaction());
}

void TestImportList::mixedSelectionFlipsEachLock()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    exec("INSERT INTO imports (idimport, type, lockeddate) VALUES (10, 'VENTES', NULL), "
         "(11, 'VENTES', '2024-01-01'), (12, 'VENTES', NULL)");
    ImportList list(m_db->connection(), *m_notifier);
    // Each pair holds a batch and whether it is locked now, and each batch is turned round by
    // itself: 11 loses its lock and 10 gains one. Batch 12 is not in the list and stays unlocked.
    list.toggleLocks({{11, true}, {10, false}});
    QCOMPARE(rows(*m_db, "SELECT idimport, lockeddate IS NOT NULL FROM imports ORDER BY 1"),
             QStringLiteral("10|t ; 11|f ; 12|f"));
    // An empty list must leave the lock on 10 in place; the query after it also checks that the
    // lock carries today's date.
    list.toggleLocks({});
    QCOMPARE(rows(*m_db, "SELECT idimport, lockeddate::date = CURRENT_DATE FROM imports WHERE "
                         "idimport=10"),
             QStringLiteral("10|t"));
}

void TestImportList::rowStyle_data()
{
    // A status other than 0/0/0 gives the error style, locked or not, and that includes an empty
    // status. The lock matters only once nothing is left to match: grey when locked, no style
    // otherwise.
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("style");
    const int error = int(grid::CellStyleFlag::BoldRed);
    const int grey = int(grid::CellStyleFlag::GreyItalic);
    QTest::newRow("2/0/5 unlocked") << "2/0/5" << false << error;
    QTest::newRow("2/0/5 locked") << "2/0/5" << true << error;
    QTest::newRow("0/0/0 locked") << "0/0/0" << true << grey;
    QTest::newRow("0/0/0 unlocked") << "0/0/0" << false << 0;
    QTest::newRow("never computed") << QString() << true << error;
}

void TestImportList::rowStyle()
{
    QFETCH(QString, status);
    QFETCH(bool, locked);
    QFETCH(int, style);
    QCOMPARE(int(ImportList::rowStyle(status, locked)), style);
}

void TestImportList::exportFileName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no dot") << "/home/ana/imports"
                            << "/home/ana/imports.xlsx";
    // The dot in "v1.2" belongs to a folder. Searching the whole path for a dot would leave this
    // file without an extension.
    QTest::newRow("dot in a folder only") << "/home/ana/v1.2/imports"
                                          << "/home/ana/v1.2/imports.xlsx";
    QTest::newRow("extension kept") << "/home/ana/imports.xlsx"
                                    << "/home/ana/imports.xlsx";
    // An extension typed by the user stays, even when it is not xlsx.
    QTest::newRow("other extension kept") << "/tmp/list.xls"
                                          << "/tmp/list.xls";
}

void TestImportList::exportFileName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(ImportList::exportFileName(chosen), written);
}

// Lines of support 1, quantity 10, France, Sonora; others differ in one value each.
void TestImportList::duplicateSearch_data()
{
    QTest::addColumn<QString>("criteria"); // idimport|iddistributeur|datemin|datemax
    QTest::addColumn<QString>("expected"); // idvente per digest group, groups by " ; "

    QTest::newRow("everything") << "|||"
                                << "1,2,3 ; 7,8";
    QTest::newRow("batch 10") << "10|||"
                              << "1,2 ; 7,8";
    // Whether a line has a twin is decided over all batches, and the batch filter applies to what
    // is shown. A group on screen can therefore hold a single line.
    QTest::newRow("batch 11: the twin lies in batch 10") << "11|||"
                                                         << "3";
    QTest::newRow("distributor 2") << "|2||"
                                   << "";
    QTest::newRow("one date alone filters nothing") << "||2024-03-01|"
                                                    << "1,2,3 ; 7,8";
    QTest::newRow("dates") << "||2024-03-01|2024-03-31"
                           << "1,2";
}

void TestImportList::duplicateSearch()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, criteria);
    QFETCH(QString, expected);
    exec("INSERT INTO imports (idimport, type) VALUES (10, 'VENTES'), (11, 'VENTES')");
    exec("INSERT INTO ventes (idvente, idimport, tors, idsupport, qte, idpays, iddistributeur, "
         "montant, originalamount, datevente) VALUES "
         "(1, 10, 'S', 1, 10, 250, 1, 5, 6, '2024-03-05'), "
         "(2, 10, 'S', 1, 10, 250, 1, 3, 4, '2024-03-20'), "
         "(3, 11, 'S', 1, 10, 250, 1, 1, 1, '2024-04-02'), "
         "(4, 10, 'T', 1, 10, 250, 1, 1, 1, '2024-03-05'), "
         "(5, 10, 'S', 1, 11, 250, 1, 1, 1, '2024-03-05'), "
         "(6, 10, 'S', 2, 10, 250, 2, 1, 1, '2024-03-05'), "
         // Without distributor: a group of their own, not merged with other supports.
         "(7, 10, 'S', 2, 10, 250, NULL, 1, 1, '2024-04-05'), "
         "(8, 10, 'S', 2, 10, 250, NULL, 1, 1, '2024-04-06'), "
         "(9, 10, 'S', 1, 12, 250, NULL, 1, 1, '2024-04-06')");
    // The default split keeps empty parts, so "|||" still yields four fields and the indexes below
    // stay valid. An empty field leaves its criterion unset.
    const QStringList c = criteria.split(QLatin1Char('|'));
    SalesDuplicates::Criteria criteriaValue;
    if (!c[0].isEmpty())
        criteriaValue.idimport = c[0].toInt();
    if (!c[1].isEmpty())
        criteriaValue.iddistributeur = c[1].toInt();
    if (!c[2].isEmpty())
        criteriaValue.datemin = QDate::fromString(c[2], Qt::ISODate);
    if (!c[3].isEmpty())
        criteriaValue.datemax = QDate::fromString(c[3], Qt::ISODate);
    SalesDuplicates duplicates(m_db->connection(), *m_notifier);
    const db::Result r = duplicates.search(criteriaValue);
    QStringList groups;
    QString digest;
    for (int row = 0; row < r.rowCount(); ++row) {
        QVERIFY(!r.isNull(row, 0));
        // A new group starts when the digest changes from one row to the next. This also tests the
        // order of the result: rows of one digest that were not adjacent would appear as two
        // groups.
        if (row == 0 || r.text(row, 0) != digest)
            groups.append(QString());
        digest = r.text(row, 0);
        QString &g = groups.last();
        g += (g.isEmpty() ? QString() : QStringLiteral(",")) + r.text(row, u"idvente");
    }
    // The order of the digests says nothing about the lines, so the groups are sorted by their
    // text. The ids inside a group are not sorted, so search() has to deliver them in ascending
    // order.
    groups.sort();
    QCOMPARE(groups.join(QStringLiteral(" ; ")), expected);
    QCOMPARE(r.columnCount(), 1 + SalesDuplicates::salesColumns().size());
}

void TestImportList::mergeDuplicates_data()
{
    QTest::addColumn<QList<int>>("ticked"); // in display order
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("warnings");
    // Ticking the group row ticks each of its lines.
    QTest::newRow("a ticked group")
        << QList<int>{1, 2, 3} << "1|9|11|10 ; 7|1|1|10 ; 8|1|1|10" << 0;
    QTest::newRow("lines ticked one by one all take part")
        << QList<int>{2, 3} << "1|5|6|10 ; 2|4|5|10 ; 7|1|1|10 ; 8|1|1|10" << 0;
    QTest::newRow("two groups refused")
        << QList<int>{1, 7} << "1|5|6|10 ; 2|3|4|10 ; 3|1|1|10 ; 7|1|1|10 ; 8|1|1|10" << 1;
    // Nothing to merge is not an error, so no warning is expected, unlike with two groups.
    QTest::newRow("one line merges nothing")
        << QList<int>{1} << "1|5|6|10 ; 2|3|4|10 ; 3|1|1|10 ; 7|1|1|10 ; 8|1|1|10" << 0;
}

void TestImportList::mergeDuplicates()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QList<int>, ticked);
    QFETCH(QString, expected);
    QFETCH(int, warnings);
    exec("INSERT INTO imports (idimport, type) VALUES (10, 'VENTES')");
    exec("INSERT INTO ventes (idvente, idimport, tors, idsupport, qte, idpays, iddistributeur, "
         "montant, originalamount) VALUES (1, 10, 'S', 1, 10, 250, 1, 5, 6), "
         "(2, 10, 'S', 1, 10, 250, 1, 3, 4), (3, 10, 'S', 1, 10, 250, 1, 1, 1), "
         "(7, 10, 'S', 2, 10, 250, NULL, 1, 1), (8, 10, 'S', 2, 10, 250, NULL, 1, 1)");
    SalesDuplicates duplicates(m_db->connection(), *m_notifier);
    const db::Result r = duplicates.search({});
    QList<SalesDuplicates::Line> lines;
    // Going through the ticked ids in the outer loop keeps the order of the ticks, whatever order
    // the search returned.
    for (int id : ticked)
        for (int row = 0; row < r.rowCount(); ++row)
            if (r.toInt(row, u"idvente") == id)
                lines.append({id, r.text(row, u"digest"), r.toDouble(row, u"montant"),
                              r.toDouble(row, u"originalamount")});
    // A ticked line missing from the search result would otherwise make merge() work on fewer
    // lines than the case describes.
    QCOMPARE(lines.size(), ticked.size());
    duplicates.merge(lines);
    QCOMPARE(rows(*m_db, "SELECT idvente, montant, originalamount, qte FROM ventes ORDER BY 1"),
             expected);
    QCOMPARE(m_notifier->texts(Kind::Warning).size(), warnings);
}

QTEST_MAIN(TestImportList)
#include "tst_importlist.moc"
