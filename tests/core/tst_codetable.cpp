/*
 * Runs CodeTable against a real database and checks the rows it leaves there. init builds and
 * seeds a database before each test function and each data row, and cleanup releases it, so no
 * case sees the rows of another. The helpers codes and castings flatten the stored rows into one
 * string by SQL, which lets a row of test data state the whole expected content. The casting tests
 * also watch the audit trail, the myvars.skipaudit setting and the transaction state, and use a
 * second connection to provoke a lock conflict.
 */
#include "core/codetable.h"
#include "tests/core/preparationtestdb.h"

#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/notifier/recordingnotifier.h"

#include <QTest>

// The code table against the throw-away server: codes added without duplicates with and
// without the caches, caches that agree with the table, the clean-up of repeated rows, and
// the castings rebuilt under a lock, keeping the rows made by hand.
class TestCodeTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addCodesForTitre_data();
    void addCodesForTitre();
    void addCodesForSupport_data();
    void addCodesForSupport();
    void cachesAgreeWithTheTable();
    void cleanDuplicateCodes();
    void recalculCastings_data();
    void recalculCastings();
    void recalculCastingsTakesALock();
    void failedRecalculKeepsTheRows();

private:
    QString codes(const QString &where);
    QString castings();

    // Stays null when the schema template is not available, so each test starts with
    // REQUIRE_SCHEMA_DATABASE before it touches the pointer.
    std::unique_ptr<PreparationTestDb> m_db;
};

void TestCodeTable::init()
{
    // Returning early leaves m_db null here, or invalid below; the decision about such a database
    // is left to the macro at the top of each test.
    if (!PreparationTestDb::schemaTemplateAvailable())
        return;
    m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
    if (!m_db->isValid())
        return;
    // Titles 1 to 3 and support 10 start without codes for the tests to fill. Title 4 and support
    // 20 each have one, so a freshly loaded cache is not empty. An empty string from exec means
    // that the statements succeeded.
    QCOMPARE(m_db->exec(QStringLiteral(
                 "INSERT INTO mirvo.titres (idtitre, nom) VALUES (1, 'One'), (2, 'Two'), "
                 "(3, 'Three'), (4, 'Four');"
                 "INSERT INTO mirvo.supports (idsupport, nom) VALUES (10, 'Ten'), (20, 'Twenty');"
                 "INSERT INTO mirvo.codes (idtitre, codetype, code, provider) "
                 "VALUES (4, 'ISRC', 'OTHER', 'X');"
                 "INSERT INTO mirvo.codes (idsupport, codetype, code, provider) "
                 "VALUES (20, 'UPC', '999', 'X')")),
             QString());
}

void TestCodeTable::cleanup()
{
    m_db.reset();
}

// The codes of the rows that match, in order: type:code:provider:idimport.
QString TestCodeTable::codes(const QString &where)
{
    // In SQL, joining anything with NULL gives NULL, and string_agg leaves NULL out. Provider and
    // idimport therefore become '-' when absent; a row with a NULL type, code, title or artist
    // would vanish from the result. The condition is appended as it stands and must be valid SQL.
    return m_db->value(
        QStringLiteral("SELECT string_agg(codetype || ':' || code || ':' || "
                       "coalesce(provider, '-') || ':' || coalesce(idimport::text, '-') || "
                       "':' || title || ':' || artist, ' ' ORDER BY idcode) FROM codes WHERE ") +
        where);
}

QString TestCodeTable::castings()
{
    // The cast is needed because PostgreSQL rounds to a number of decimals only for numeric. Four
    // decimals are always written, so a share of one half reads 0.5000. The ordering keeps the
    // string stable whatever order the rows were inserted in.
    return m_db->value(QStringLiteral(
        "SELECT string_agg(idcontrat || '/' || idsupport || '=' || round(proratan::numeric, 4) || "
        "'/' || coalesce(proratad::text, '-') || '/' || coalesce(nbtitres::text, '-'), ' ' "
        "ORDER BY idcontrat, idsupport, nbtitres NULLS FIRST) FROM castings"));
}

void TestCodeTable::addCodesForTitre_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("idimport");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("first"); // the code whose idcode comes back
    // Each case is registered twice, with and without the cache, because both ways must store the
    // same rows and return the same idcode.
    for (const bool cached : {false, true}) {
        const char *mode = cached ? "cached" : "database";
        QTest::addRow("two items, %s", mode)
            << cached << "ISRC:FRX001,UPC:123" << 5 << "ISRC:FRX001:SIG:5:T:A UPC:123:SIG:5:T:A"
            << "FRX001";
        // Items after the empty one are dropped: UPC:123 does not appear in the expected rows.
        QTest::addRow("an empty item ends the list, %s", mode)
            << cached << "ISRC:FRX001,,UPC:123" << 5 << "ISRC:FRX001:SIG:5:T:A"
            << "FRX001";
        // An empty list still stores one row, with type T+A and an empty code. The '-' shows that
        // idimport 0 is stored as NULL; the -3 of the next row ends the same way.
        QTest::addRow("an empty list is title and artist, %s", mode)
            << cached << "" << 0 << "T+A::SIG:-:T:A"
            << "";
        QTest::addRow("an item without a code, %s", mode)
            << cached << "OWN" << -3 << "OWN::SIG:-:T:A"
            << "";
        QTest::addRow("the same code twice, %s", mode)
            << cached << "ISRC:FRX001,ISRC:FRX001" << 1 << "ISRC:FRX001:SIG:1:T:A"
            << "FRX001";
        // The C++ literal is the text REF:A\,B. The backslash keeps the comma from splitting the
        // list and is itself removed, which leaves the code A,B.
        QTest::addRow("an escaped comma stays in the code, %s", mode)
            << cached << "REF:A\\,B" << 1 << "REF:A,B:SIG:1:T:A"
            << "A,B";
    }
}

void TestCodeTable::addCodesForTitre()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(bool, cached);
    QFETCH(QString, list);
    QFETCH(int, idimport);
    QFETCH(QString, stored);
    QFETCH(QString, first);
    RecordingNotifier notifier;
    CodeTable table(m_db->connection(), notifier);
    // Loading the cache is an explicit step; without it the additions work on the database alone.
    // The check below makes sure that the row really runs in the mode it names.
    if (cached)
        table.SyncCodesForTitles();
    QCOMPARE(table.titlesCacheLoaded(), cached);

    const int idcode = table.AddCodesForTitre(1, idimport, "SIG", "T", "A", list);
    QCOMPARE(codes("idtitre = 1"), stored);
    // The returned idcode must be that of the first item in the list. It is looked up in the table
    // and not in the cache, so a stale or wrong cache entry would show.
    db::Query query("SELECT idcode FROM codes WHERE idtitre = 1 AND code = :code");
    query.bind(QStringLiteral("code"), first);
    QCOMPARE(idcode, m_db->connection().exec(query).toInt(0, 0));
    // A second call finds what the first added.
    QCOMPARE(table.AddCodesForTitre(1, idimport, "SIG", "T", "A", list), idcode);
    QCOMPARE(codes("idtitre = 1"), stored);
}

// The first call always signs with FIRSTDIST1XXXX, stored as the ten characters FIRSTDIST1; the
// rows vary the signature of the second call.
void TestCodeTable::addCodesForSupport_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QString>("signature"); // of the second call
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("stored");
    for (const bool cached : {false, true}) {
        const char *mode = cached ? "cached" : "database";
        // The second provider adds no row, because a UPC is identified by support, type and code
        // alone.
        QTest::addRow("UPC is one per support, %s", mode)
            << cached << "OTHERDIST"
            << "UPC:123"
            << "UPC:123:FIRSTDIST1:7:Long title:Artist";
        QTest::addRow("REF is one per support, %s", mode)
            << cached << "OTHERDIST"
            << "REF:CAT-1"
            << "REF:CAT-1:FIRSTDIST1:7:Long title:Artist";
        // Here the provider is part of the identity, so the same ISRC from another provider makes
        // a second row.
        QTest::addRow("other codes are per provider, %s", mode)
            << cached << "OTHERDIST"
            << "ISRC:FRX001"
            << "ISRC:FRX001:FIRSTDIST1:7:Long title:Artist "
               "ISRC:FRX001:OTHERDIST:7:Long title:Artist";
        // Both calls give FIRSTDIST1 after the cut. Comparing the uncut signature with the stored
        // one would find no match and add a duplicate.
        QTest::addRow("the signature is cut to 10 characters, %s", mode)
            << cached << "FIRSTDIST1XXXX"
            << "ISRC:FRX001"
            << "ISRC:FRX001:FIRSTDIST1:7:Long title:Artist";
    }
}

void TestCodeTable::addCodesForSupport()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(bool, cached);
    QFETCH(QString, signature);
    QFETCH(QString, list);
    QFETCH(QString, stored);
    RecordingNotifier notifier;
    CodeTable table(m_db->connection(), notifier);
    if (cached)
        table.SyncCodesForReleases();
    QCOMPARE(table.releasesCacheLoaded(), cached);

    // 10 characters and 300 blanks make 310, of which 200 are stored. The blanks that remain are
    // the reason for the rtrim in the comparison below.
    const QString longTitle = QStringLiteral("Long title") + QString(300, QLatin1Char(' '));
    const int idcode = table.AddCodesForSupport(10, 7, "FIRSTDIST1XXXX", longTitle, "Artist", list);
    QVERIFY(idcode > 0);
    table.AddCodesForSupport(10, 7, signature, longTitle, "Artist", list);
    QCOMPARE(m_db->value("SELECT max(length(title)) FROM codes WHERE idsupport = 10"),
             QStringLiteral("200"));
    QCOMPARE(m_db->value("SELECT string_agg(codetype || ':' || code || ':' || provider || ':' || "
                         "idimport || ':' || rtrim(title) || ':' || artist, ' ' ORDER BY idcode) "
                         "FROM codes WHERE idsupport = 10"),
             stored);
}

void TestCodeTable::cachesAgreeWithTheTable()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    CodeTable table(m_db->connection(), notifier);
    table.SyncCodesForTitles();
    table.SyncCodesForReleases();
    table.AddCodesForTitre(2, 0, "D1", "t", "a", "ISRC:X1,UPC:U1");
    table.AddCodesForTitre(3, 0, "D2", "t", "a", "");
    table.AddCodesForSupport(10, 0, "D1", "t", "a", "UPC:U1,REF:R1,ISRC:X1");
    // U1 and R1 are already known for support 10, so this call adds only X1 for the provider D2
    // and O1.
    table.AddCodesForSupport(10, 0, "D2", "t", "a", "UPC:U1,REF:R1,ISRC:X1,OWN:O1");
    // A repeat added behind the cache's back: the first row of a key wins on loading.
    QCOMPARE(m_db->exec("INSERT INTO mirvo.codes (idtitre, codetype, code) "
                        "VALUES (2, 'ISRC', 'X1')"),
             QString());

    // This object reads its caches from the table, while the first one kept its own up to date
    // through the additions. Equal caches mean that the two ways give the same keys and the same
    // idcodes.
    CodeTable fresh(m_db->connection(), notifier);
    fresh.SyncCodesForTitles();
    fresh.SyncCodesForReleases();
    QCOMPARE(fresh.titlesCache(), table.titlesCache());
    QCOMPARE(fresh.releasesCache(), table.releasesCache());
    QCOMPARE(table.titlesCache().value(CodeTable::titleKey(3, "T+A", "")),
             m_db->value("SELECT idcode FROM codes WHERE idtitre = 3").toInt());
    QCOMPARE(table.releasesCache().size(), 1 + 2 + 2 + 1); // 999, U1 and R1, X1 twice, O1
    // D2 did not add R1, yet the key is found: for REF, releaseKey leaves the provider out and
    // gives 10|REF|R1.
    QVERIFY(table.releasesCache().contains(CodeTable::releaseKey(10, "REF", "R1", "D2")));
    QVERIFY(table.releasesCache().contains("10|REF|R1"));

    // The two caches are dropped independently, so releasing the titles must leave the releases
    // loaded.
    fresh.UnsyncCodesForTitles();
    QVERIFY(!fresh.titlesCacheLoaded());
    QVERIFY(fresh.releasesCacheLoaded());
}

void TestCodeTable::cleanDuplicateCodes()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // Of each group of equal rows the lowest idcode stays: 101 out of 101 to 103, 105 out of 105
    // and 106, 107 out of 107 and 108. Row 104 differs by its provider and is kept. The second
    // group also has NULL in idtitre and code, which must count as equal.
    QCOMPARE(
        m_db->exec("INSERT INTO mirvo.codes (idcode, idtitre, idsupport, codetype, code, provider, "
                   "title, artist) VALUES "
                   "(101, 1, NULL, 'ISRC', 'A', 'P', 't', 'a'), (102, 1, NULL, 'ISRC', 'A', 'P', "
                   "'t', 'a'), (103, 1, NULL, 'ISRC', 'A', 'P', 't', 'a'), "
                   "(104, 1, NULL, 'ISRC', 'A', 'Q', 't', 'a'), "
                   "(105, NULL, 10, 'UPC', NULL, 'P', 't', 'a'), (106, NULL, 10, 'UPC', NULL, 'P', "
                   "'t', 'a'), (107, 2, NULL, 'ISRC', 'A', NULL, 't', 'a'), "
                   "(108, 2, NULL, 'ISRC', 'A', NULL, 't', 'a')"),
        QString());
    RecordingNotifier notifier;
    CodeTable table(m_db->connection(), notifier);
    table.CleanDuplicateCodes();
    // Restricts the result to the rows inserted above, whose ids start at 101.
    QCOMPARE(m_db->value("SELECT string_agg(idcode::text, ',' ORDER BY idcode) FROM codes "
                         "WHERE idcode > 100"),
             QStringLiteral("101,104,105,107")); // NULL providers match each other
    // One alert for the whole clean-up, although four rows were removed.
    QCOMPARE(notifier.calls().size(), 1);
    QCOMPARE(notifier.calls().first().kind, RecordingNotifier::Kind::Alert);
    QCOMPARE(notifier.calls().first().title, QStringLiteral("Nettoyage des codes"));
    QCOMPARE(notifier.calls().first().text, QStringLiteral("Nettoyage effectué"));
    QCOMPARE(notifier.calls().first().durationMs, 15000);
}

void TestCodeTable::recalculCastings_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    // Support 10 carries titles 1 and 2, support 20 carries title 3. A share is the sum of the
    // contract's ratios on a support divided by the number of titles there.
    const QString links = QStringLiteral(
        "INSERT INTO mirvo.contrats (idcontrat, numero) VALUES (1, 'C1'), (2, 'C2');"
        "INSERT INTO mirvo.titresupport (idtitre, idsupport) VALUES (1, 10), (2, 10), (3, 20);");
    // Contract 1 on support 10 gives (50 + 50) / 2 = 50 from two titles, contract 2 gives 100 / 2
    // = 50 from one title, and on support 20 it gives 30 / 1 = 30.
    QTest::newRow("shares of the titles")
        << links + "INSERT INTO mirvo.titrecontrat (idtitre, idcontrat, ratio) VALUES "
                   "(1, 1, 50), (2, 1, 50), (2, 2, 100), (3, 2, 30)"
        << "1/10=50.0000/100/2 2/10=50.0000/100/1 2/20=30.0000/100/1";
    // 1 / 2 must stay 0.5; a whole-number division would store 0.
    QTest::newRow("small ratios are not cut to whole numbers")
        << links + "INSERT INTO mirvo.titrecontrat (idtitre, idcontrat, ratio) VALUES (1, 1, 1)"
        << "1/10=0.5000/100/1";
    // The forced 4 replaces the real count of 2 as divisor: (100 + 100) / 4 = 50. The last figure
    // is still 2, the titles under contract.
    QTest::newRow("a forced number of titles")
        << links + "UPDATE mirvo.supports SET forcenbtitrescontrolled = 4 WHERE idsupport = 10;"
                   "INSERT INTO mirvo.titrecontrat (idtitre, idcontrat, ratio) VALUES "
                   "(1, 1, 100), (2, 1, 100)"
        << "1/10=50.0000/100/2";
    // Rows whose nbtitres is NULL or 0 count as made by hand and stay. The row with nbtitres 3
    // counts as computed and disappears, because contract 1 has no title on support 10.
    QTest::newRow("hand-made rows stay, computed rows are replaced")
        << links + "INSERT INTO mirvo.titrecontrat (idtitre, idcontrat, ratio) VALUES (3, 1, 60);"
                   "INSERT INTO mirvo.castings (idcontrat, idsupport, proratan, proratad, "
                   "nbtitres) VALUES (2, 10, 12, 100, NULL), (2, 20, 13, 100, 0), "
                   "(1, 10, 77, 100, 3)"
        << "1/20=60.0000/100/1 2/10=12.0000/100/- 2/20=13.0000/100/0";
}

void TestCodeTable::recalculCastings()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, setup);
    QCOMPARE(m_db->exec(setup), QString());
    // The rebuild leaves no trace in the audit trail.
    m_db->connection().exec(QStringLiteral("SELECT audit.audit_table('castings')"));
    RecordingNotifier notifier;
    CodeTable table(m_db->connection(), notifier);
    // The 10 does not restrict the rebuild to support 10: the expected results include recomputed
    // rows of support 20.
    table.RecalculCastings(10);
    QTEST(castings(), "expected");
    QCOMPARE(m_db->value("SELECT count(*) FROM audit.logged_actions WHERE table_name = 'castings'"),
             QStringLiteral("0"));
    // The setting must be back at FALSE after the rebuild, otherwise later changes on this
    // connection would go unrecorded.
    QCOMPARE(m_db->value("SELECT current_setting('myvars.skipaudit')"), QStringLiteral("FALSE"));
    QVERIFY(!m_db->connection().inTransaction());
    // Other changes are recorded again.
    m_db->connection().exec(QStringLiteral("DELETE FROM castings"));
    // This also gives the zero count above its meaning: it shows that auditing was really attached
    // to the table.
    QVERIFY(m_db->value("SELECT count(*) FROM audit.logged_actions WHERE table_name = 'castings'")
                .toInt() > 0);
}

void TestCodeTable::recalculCastingsTakesALock()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QCOMPARE(m_db->exec("INSERT INTO mirvo.contrats (idcontrat, numero) VALUES (1, 'C1');"
                        "INSERT INTO mirvo.titresupport (idtitre, idsupport) VALUES (1, 10);"
                        "INSERT INTO mirvo.titrecontrat (idtitre, idcontrat, ratio) "
                        "VALUES (1, 1, 100)"),
             QString());
    // Another user rebuilds inside a transaction that is still open.
    db::Connection other(m_db->params());
    other.open();
    // The unqualified table names need this path, which has to be set by hand on the new
    // connection.
    other.exec("SET search_path = mirvo, public");
    RecordingNotifier notifier;
    CodeTable theirs(other, notifier);
    // PostgreSQL holds a table lock until the transaction ends, so the rebuild inside this one
    // blocks others up to the COMMIT further down.
    other.exec("BEGIN");
    theirs.RecalculCastings(0);

    // Both connections are used from one thread, so without a time limit the second rebuild would
    // wait for a COMMIT that could never be reached.
    m_db->connection().exec("SET lock_timeout = '300ms'");
    CodeTable mine(m_db->connection(), notifier);
    // Stays empty when nothing is thrown, so a rebuild that goes through without the lock fails
    // the comparison below.
    QString state;
    try {
        mine.RecalculCastings(0);
    } catch (const db::DbError &e) {
        state = e.sqlState();
    }
    QCOMPARE(state, QStringLiteral("55P03")); // lock_not_available
    // A rebuild refused for want of the lock must also restore the setting and leave no
    // transaction open.
    QCOMPARE(m_db->value("SELECT current_setting('myvars.skipaudit')"), QStringLiteral("FALSE"));
    QVERIFY(!m_db->connection().inTransaction());

    other.exec("COMMIT");
    // With the lock released the same object must work again: one title at ratio 100 gives 100 / 1
    // = 100.
    mine.RecalculCastings(0);
    QCOMPARE(castings(), QStringLiteral("1/10=100.0000/100/1"));
}

void TestCodeTable::failedRecalculKeepsTheRows()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // A ratio of 5000 on a single title gives a share of 5000, which the added CHECK rejects. The
    // existing row has to satisfy that CHECK, hence its 40; its nbtitres of 1 marks it as
    // computed, so a rebuild would normally replace it.
    QCOMPARE(m_db->exec("INSERT INTO mirvo.contrats (idcontrat, numero) VALUES (1, 'C1');"
                        "INSERT INTO mirvo.titresupport (idtitre, idsupport) VALUES (1, 10);"
                        "INSERT INTO mirvo.titrecontrat (idtitre, idcontrat, ratio) "
                        "VALUES (1, 1, 5000);"
                        "INSERT INTO mirvo.castings (idcontrat, idsupport, proratan, proratad, "
                        "nbtitres) VALUES (1, 10, 40, 100, 1);"
                        "ALTER TABLE mirvo.castings ADD CHECK (proratan <= 100)"),
             QString());
    RecordingNotifier notifier;
    CodeTable table(m_db->connection(), notifier);
    QVERIFY_THROWS_EXCEPTION(db::DbError, table.RecalculCastings(10));
    // The old row is still there, so whatever the failed rebuild had removed was rolled back.
    QCOMPARE(castings(), QStringLiteral("1/10=40.0000/100/1"));
    QCOMPARE(m_db->value("SELECT current_setting('myvars.skipaudit')"), QStringLiteral("FALSE"));
}

QTEST_GUILESS_MAIN(TestCodeTable)
#include "tst_codetable.moc"
