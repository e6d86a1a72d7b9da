// Datasets over real tables: browsing, refresh by key, locate, edits through generated
// statements, master-detail, and the table model the grids use.
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/dberror.h"
#include "tests/platform/db/testparams.h"

#include <QSignalSpy>
#include <QtTest>

using namespace db;

// Runs a Dataset against real tables through one connection while a second connection plays
// another user. Qt Test calls init() before each test function, so the tables are built anew and
// the keys are known: Bravo is 1, Alpha 2, Delta 3. titles() then opens them sorted by name, which
// puts Alpha on row 0, Bravo on row 1 and Delta on row 2; the row numbers in the tests rest on
// that order. Results are checked twice where it matters, once in the dataset and once by a direct
// query, since the dataset's own copy of a row does not prove what the table holds.
class TestDataset : public QObject
{
    Q_OBJECT

private:
    // Declared before both connections, so it is destroyed after them: members go in reverse
    // order.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Connection> m_conn;
    std::unique_ptr<Connection> m_other; // another user

    // Hands back an open, editable dataset standing on row 0. The select list fixes the field
    // numbers that the model test uses: idtitre 0, Nom 1, isrc 2, created 3, declar 4, ratio 5,
    // shout 6. Adding a column in the middle shifts them.
    std::unique_ptr<Dataset> titles()
    {
        auto ds = std::make_unique<Dataset>(*m_conn);
        ds->setSql(QStringLiteral("SELECT t.idtitre, t.\"Nom\", t.isrc, t.created, t.declar, "
                                  "t.ratio, upper(t.\"Nom\") AS shout FROM \"Titres\" t "
                                  "WHERE t.idtitre >= :minid ORDER BY t.\"Nom\""));
        // A serial key starts at 1, so 0 lets every row through; the parameter is there to have a
        // bound value in a query that is also refreshed.
        ds->bind("minid", 0);
        ds->setUpdateTable(QStringLiteral("Titres"), {QStringLiteral("idtitre")});
        // shout is computed by the query and has no column in the table, so it must stay out of
        // the generated statements.
        ds->setReadOnlyFields({QStringLiteral("shout")});
        ds->open();
        return ds;
    }

    // For statements that return a single number: reads the first column of the first row.
    int count(const QString &sql) { return m_conn->exec(sql).toInt(0, 0); }

private slots:
    void initTestCase()
    {
        REQUIRE_SERVER();
        m_db = std::make_unique<TestDatabase>();
        // A failure here ends initTestCase(), and Qt Test then runs none of the test functions.
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        m_conn = std::make_unique<Connection>(testParams(m_db->name()));
        m_conn->open();
        // Its own session on the same database: what it changes reaches m_conn's datasets through
        // the server alone.
        m_other = std::make_unique<Connection>(testParams(m_db->name()));
        m_other->open();
    }

    void init()
    {
        // Both tables go in one statement. Dropping "Titres" alone would fail while the foreign
        // key of codes still refers to it.
        m_conn->exec(QStringLiteral("DROP TABLE IF EXISTS codes, \"Titres\""));
        // A new table brings a new sequence, so idtitre starts again at 1 for each test.
        m_conn->exec(QStringLiteral(
            "CREATE TABLE \"Titres\" (idtitre serial PRIMARY KEY, \"Nom\" text, isrc varchar(15), "
            "created timestamp DEFAULT now(), declar boolean DEFAULT true, ratio numeric(10,4))"));
        m_conn->exec(QStringLiteral(
            "CREATE TABLE codes (idcode serial PRIMARY KEY, idtitre int REFERENCES \"Titres\" "
            "ON DELETE CASCADE, code text)"));
        // The keys follow the order of this list, not the alphabet: key 1 is Bravo although Alpha
        // is the first row shown. Alpha has no isrc and Delta no ratio, which gives the tests
        // their NULLs.
        m_conn->exec(QStringLiteral(
            "INSERT INTO \"Titres\" (\"Nom\", isrc, ratio) VALUES ('Bravo', 'FR1', 0.5), "
            "('Alpha', NULL, 1.25), ('Delta', 'FR4', NULL)"));
        // Two codes for Bravo, one for Alpha and none for Delta, so a detail can be seen with two,
        // one and zero rows.
        m_conn->exec(QStringLiteral(
            "INSERT INTO codes (idtitre, code) VALUES (1, 'b1'), (1, 'b2'), (2, 'a1')"));
    }

    void opensWithFieldsAndValues()
    {
        auto ds = titles();
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(ds->rowCount(), 3);
        QCOMPARE(ds->currentRow(), 0);
        // Field names are found whatever their case, even for a column created with a quoted
        // mixed-case name.
        QCOMPARE(ds->fieldIndex(u"nom"), 1);
        // A numeric(10,4) column is read as Currency, which also holds four decimals.
        QCOMPARE(ds->fieldType(ds->fieldIndex(u"ratio")), VarType::Currency);
        QCOMPARE(ds->value(u"NOM"), Variant(QStringLiteral("Alpha")));
        QVERIFY(ds->isNull(u"isrc"));
        QVERIFY_THROWS_EXCEPTION(DbError, ds->value(u"absent"));
        QVERIFY(ds->next());
        // Raw currency counts ten-thousandths: 5000 is Bravo's 0.5.
        QCOMPARE(ds->value(u"ratio"), Variant(Currency::fromRaw(5000)));
        QVERIFY(ds->last());
        // At the last row next() returns false and the position stays where it was.
        QVERIFY(!ds->next());
        QCOMPARE(ds->currentRow(), 2);
    }

    void refreshKeepsTheCurrentKey()
    {
        auto ds = titles();
        QVERIFY(ds->locate({QStringLiteral("Nom")}, {Variant(QStringLiteral("Bravo"))}));
        QCOMPARE(ds->currentRow(), 1);
        // Both names sort before Alpha, so Bravo moves from row 1 to row 3. A refresh that kept
        // the row number would land on Abba.
        m_other->exec(
            QStringLiteral("INSERT INTO \"Titres\" (\"Nom\") VALUES ('Aardvark'), ('Abba')"));
        ds->refresh();
        QCOMPARE(ds->rowCount(), 5);
        QCOMPARE(ds->currentRow(), 3);
        QCOMPARE(ds->value(u"Nom"), Variant(QStringLiteral("Bravo")));
        // A key that went away leaves the position.
        m_other->exec(QStringLiteral("DELETE FROM \"Titres\" WHERE \"Nom\" = 'Bravo'"));
        ds->refresh();
        // Four rows are left: Aardvark, Abba, Alpha, Delta. Row 3 still exists and now holds
        // Delta.
        QCOMPARE(ds->currentRow(), 3);
        QCOMPARE(ds->value(u"Nom"), Variant(QStringLiteral("Delta")));
    }

    void readOnlyDatasetRefreshesByItsKey()
    {
        Dataset ds(*m_conn);
        ds.setSql(QStringLiteral("SELECT idtitre, \"Nom\" FROM \"Titres\" ORDER BY \"Nom\""));
        // Without an update table the dataset has no key of its own to go by, so the field that
        // identifies a row is named here. It serves the refresh and does not make the rows
        // editable.
        ds.setKeyFields({QStringLiteral("idtitre")});
        ds.open();
        ds.last(); // Delta
        m_other->exec(
            QStringLiteral("INSERT INTO \"Titres\" (\"Nom\") VALUES ('Zulu'), ('Charlie')"));
        ds.refresh();
        QVERIFY(!ds.canModify());
        QCOMPARE(ds.value(u"Nom"), Variant(QStringLiteral("Delta")));
        // The order is now Alpha, Bravo, Charlie, Delta, Zulu: Delta went from row 2 to row 3.
        QCOMPARE(ds.currentRow(), 3);
    }

    void locate_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QList<Variant>>("values");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<int>("row"); // -1: not found

        QTest::newRow("text") << QStringList{"Nom"} << QList<Variant>{QStringLiteral("Delta")}
                              << false << 2;
        QTest::newRow("case differs")
            << QStringList{"Nom"} << QList<Variant>{QStringLiteral("delta")} << false << -1;
        QTest::newRow("case ignored")
            << QStringList{"Nom"} << QList<Variant>{QStringLiteral("delta")} << true << 2;
        // A null value finds a NULL field, unlike "=" in SQL. Alpha on row 0 is the one row
        // without an isrc.
        QTest::newRow("null") << QStringList{"isrc"} << QList<Variant>{Variant::null()} << false
                              << 0;
        QTest::newRow("two fields")
            << QStringList{"isrc", "Nom"}
            << QList<Variant>{QStringLiteral("FR1"), QStringLiteral("Bravo")} << false << 1;
        // Both values exist, but on different rows: FR1 belongs to Bravo. The fields must match
        // together on one row.
        QTest::newRow("two fields, one differs")
            << QStringList{"isrc", "Nom"}
            << QList<Variant>{QStringLiteral("FR1"), QStringLiteral("Delta")} << false << -1;
        // The key column is read as a 32-bit integer and the value sought is 64-bit, so the
        // comparison must go by number and not by type.
        QTest::newRow("number") << QStringList{"idtitre"} << QList<Variant>{Variant(qint64(3))}
                                << false << 2;
    }

    void locate()
    {
        QFETCH(QStringList, fields);
        QFETCH(QList<Variant>, values);
        QFETCH(bool, caseInsensitive);
        QFETCH(int, row);
        auto ds = titles();
        // Starting on row 1 shows two things: a search also finds rows above the current one, and
        // a failed search leaves the position alone.
        ds->setCurrentRow(1);
        QCOMPARE(ds->locate(fields, values, caseInsensitive), row >= 0);
        QCOMPARE(ds->currentRow(), row >= 0 ? row : 1);
    }

    void editPostsChangedFieldsOnly()
    {
        auto ds = titles();
        // Created after titles() has opened the dataset, so the change of state made by open() is
        // not counted.
        QSignalSpy states(ds.get(), &Dataset::stateChanged);
        ds->locate({QStringLiteral("Nom")}, {Variant(QStringLiteral("Bravo"))});
        // Another user changes a field this edit does not touch.
        m_other->exec(
            QStringLiteral("UPDATE \"Titres\" SET isrc = 'OTHER' WHERE \"Nom\" = 'Bravo'"));
        // The dataset still holds the isrc read before the other user's update. Had post() written
        // the whole row, it would put FR1 back over OTHER.
        ds->edit();
        // Quotes, a semicolon and a comment mark in the value must reach the column as plain text.
        ds->setValue(u"Nom", Variant(QStringLiteral("Bravo \"2\"; DROP TABLE codes; --")));
        ds->setValue(u"ratio", Variant(Currency::fromRaw(12345)));
        QVERIFY(ds->isModified(ds->fieldIndex(u"Nom")));
        QVERIFY(!ds->isModified(ds->fieldIndex(u"isrc")));
        QCOMPARE(ds->oldValue(ds->fieldIndex(u"Nom")), Variant(QStringLiteral("Bravo")));
        // The refused field does not end the edit: the post() below still sends the two changes
        // made before.
        QVERIFY_THROWS_EXCEPTION(DbError, ds->setValue(u"shout", Variant(QStringLiteral("x"))));
        ds->post();
        QCOMPARE(ds->state(), Dataset::State::Browse);
        // One change into Edit and one back to Browse; locate() and setValue() cause none.
        QCOMPARE(states.size(), 2);
        // RETURNING brought back the row as the table holds it.
        QCOMPARE(ds->value(u"isrc"), Variant(QStringLiteral("OTHER")));
        Result r = m_conn->exec(
            QStringLiteral("SELECT \"Nom\", ratio, isrc FROM \"Titres\" WHERE idtitre = 1"));
        QCOMPARE(r.text(0, 0), QStringLiteral("Bravo \"2\"; DROP TABLE codes; --"));
        QCOMPARE(r.text(0, 1), QStringLiteral("1.2345"));
        QCOMPARE(r.text(0, 2), QStringLiteral("OTHER"));
        // The three rows made by init() are still there, so the DROP TABLE inside the value was
        // stored and not run.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM codes")), 3);
    }

    void insertTakesServerDefaults()
    {
        auto ds = titles();
        QSignalSpy posted(ds.get(), &Dataset::posted);
        ds->insert();
        QCOMPARE(ds->state(), Dataset::State::Insert);
        // The new row counts at once, before anything is posted, and is added after the last row
        // rather than in sort order.
        QCOMPARE(ds->rowCount(), 4);
        QCOMPARE(ds->currentRow(), 3);
        ds->setValue(u"Nom", Variant(QStringLiteral("Echo")));
        ds->setValue(u"declar", Variant(false));
        ds->post();
        QCOMPARE(posted.size(), 1);
        // The sequence gave 1 to 3 in init(), so the server assigns 4, and the dataset shows it
        // without a refresh.
        QCOMPARE(ds->value(u"idtitre"), Variant(qint32(4)));
        QVERIFY(!ds->isNull(u"created"));
        // The column defaults to true: a false that was set must be sent and not be taken for a
        // field left alone.
        QCOMPARE(ds->value(u"declar"), Variant(false));
        QCOMPARE(count(QStringLiteral(
                     "SELECT count(*) FROM \"Titres\" WHERE \"Nom\" = 'Echo' AND NOT declar")),
                 1);
        // An insert with no value at all takes every default.
        ds->insert();
        // No field was set, so the generated INSERT has no column to name and must still be valid.
        // Key 5 and a true declar show that the server filled the row.
        ds->post();
        QCOMPARE(ds->value(u"idtitre"), Variant(qint32(5)));
        QCOMPARE(ds->value(u"declar"), Variant(true));
    }

    void cancelDropsTheChange()
    {
        auto ds = titles();
        ds->edit();
        ds->setValue(u"Nom", Variant(QStringLiteral("Changed")));
        ds->cancel();
        QCOMPARE(ds->value(u"Nom"), Variant(QStringLiteral("Alpha")));
        ds->insert();
        ds->setValue(u"Nom", Variant(QStringLiteral("Never")));
        ds->cancel();
        QCOMPARE(ds->rowCount(), 3);
        // The dropped row was row 3, so the position falls back to the last row left.
        QCOMPARE(ds->currentRow(), 2);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Titres\"")), 3);
    }

    void movingPostsAPendingEdit()
    {
        auto ds = titles();
        ds->edit();
        ds->setValue(u"isrc", Variant(QStringLiteral("NEW")));
        // Nothing calls post() here; leaving the row sends the pending change first and then
        // moves.
        QVERIFY(ds->next());
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(m_conn->exec(QStringLiteral("SELECT isrc FROM \"Titres\" WHERE \"Nom\" = 'Alpha'"))
                     .text(0, 0),
                 QStringLiteral("NEW"));
    }

    void removeDeletesByKey()
    {
        auto ds = titles();
        ds->setCurrentRow(1); // Bravo
        // Two codes rows refer to Bravo. The foreign key cascades, otherwise the server would
        // refuse the delete.
        ds->remove();
        QCOMPARE(ds->rowCount(), 2);
        // The row number stays 1, where the following row has moved up.
        QCOMPARE(ds->value(u"Nom"), Variant(QStringLiteral("Delta")));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Titres\" WHERE \"Nom\" = 'Bravo'")),
                 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Titres\"")), 2);
    }

    void changesByAnotherUserAreReported()
    {
        auto ds = titles();
        m_other->exec(QStringLiteral("DELETE FROM \"Titres\" WHERE \"Nom\" = 'Alpha'"));
        ds->edit();
        ds->setValue(u"isrc", Variant(QStringLiteral("X")));
        // The UPDATE finds no row with key 2. That is no error for the server, so the dataset has
        // to notice that nothing was changed.
        QVERIFY_THROWS_EXCEPTION(DbError, ds->post());
        // The edit survives the failure, so the user's values are not lost and cancel() is still
        // possible.
        QCOMPARE(ds->state(), Dataset::State::Edit);
        ds->cancel();
        QVERIFY_THROWS_EXCEPTION(DbError, ds->remove());
    }

    void keyThatIsNotOneChangesNothing()
    {
        // With one isrc on all three rows, a statement that uses it as key would hit three rows
        // instead of one.
        m_conn->exec(QStringLiteral("UPDATE \"Titres\" SET isrc = 'SAME'"));
        auto ds = titles();
        ds->setUpdateTable(QStringLiteral("Titres"), {QStringLiteral("isrc")});
        ds->edit();
        ds->setValue(u"Nom", Variant(QStringLiteral("All")));
        QVERIFY_THROWS_EXCEPTION(DbError, ds->post());
        QVERIFY_THROWS_EXCEPTION(DbError, ds->remove());
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Titres\" WHERE \"Nom\" = 'All'")), 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Titres\"")), 3);
        // The refused statements must be undone, and no transaction may stay open on the
        // connection afterwards.
        QVERIFY(!m_conn->inTransaction());
    }

    void serverErrorKeepsTheEdit()
    {
        auto ds = titles();
        ds->edit();
        // 25 characters for a varchar(15) column: the value is accepted locally and refused by the
        // server at post().
        ds->setValue(u"isrc", Variant(QStringLiteral("MUCH TOO LONG FOR FIFTEEN")));
        try {
            ds->post();
            QFAIL("a value too long was posted");
        } catch (const DbError &error) {
            // 22001 is the SQLSTATE for text too long for its column.
            QCOMPARE(error.sqlState(), QStringLiteral("22001"));
        }
        QCOMPARE(ds->state(), Dataset::State::Edit);
        QCOMPARE(ds->value(u"isrc"), Variant(QStringLiteral("MUCH TOO LONG FOR FIFTEEN")));
    }

    void failedRefreshClosesTheDataset()
    {
        auto ds = titles();
        QSignalSpy states(ds.get(), &Dataset::stateChanged);
        // init() drops with IF EXISTS, so the next test starts well although the tables are gone.
        m_other->exec(QStringLiteral("DROP TABLE codes, \"Titres\""));
        QVERIFY_THROWS_EXCEPTION(DbError, ds->refresh());
        QVERIFY(!ds->isOpen());
        QCOMPARE(ds->rowCount(), 0);
        // The one change of state is the closing; a refresh that fails does not keep the old rows
        // on show.
        QCOMPARE(states.size(), 1);
    }

    void misuseIsRefused()
    {
        Dataset closed(*m_conn);
        QVERIFY_THROWS_EXCEPTION(DbError, closed.edit());
        Dataset readOnly(*m_conn);
        // A query with no update table set gives nothing to write to: changes are refused even
        // though the dataset is open.
        readOnly.setSql(QStringLiteral("SELECT 1 AS a"));
        readOnly.open();
        QVERIFY(!readOnly.canModify());
        QVERIFY_THROWS_EXCEPTION(DbError, readOnly.edit());
        QVERIFY_THROWS_EXCEPTION(DbError, readOnly.insert());
        QVERIFY_THROWS_EXCEPTION(DbError, readOnly.setValue(0, Variant(2)));
    }

    void detailFollowsTheMaster()
    {
        auto master = titles();
        // Declared after master, so it is destroyed first, while the dataset it is linked to still
        // exists.
        Dataset detail(*m_conn);
        detail.setSql(QStringLiteral(
            "SELECT idcode, idtitre, code FROM codes WHERE idtitre = :idtitre ORDER BY code"));
        detail.setUpdateTable(QStringLiteral("codes"), {QStringLiteral("idcode")});
        // Links the key of the master's current row to the detail's :idtitre, which is therefore
        // not bound by hand before open().
        detail.setMaster(master.get(), {{QStringLiteral("idtitre"), QStringLiteral("idtitre")}});
        detail.open();
        QCOMPARE(detail.rowCount(), 1); // Alpha: a1
        QVERIFY(master->locate({QStringLiteral("Nom")}, {Variant(QStringLiteral("Bravo"))}));
        // locate() on the master is enough: the detail runs again with key 1 and no call of its
        // own.
        QCOMPARE(detail.rowCount(), 2);
        QCOMPARE(detail.value(u"code"), Variant(QStringLiteral("b1")));
        detail.insert();
        // The linked field is filled in from the master, so the new code belongs to Bravo without
        // being told.
        QCOMPARE(detail.value(u"idtitre"), Variant(qint32(1)));
        detail.setValue(u"code", Variant(QStringLiteral("b3")));
        detail.post();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM codes WHERE idtitre = 1")), 3);
        master->last(); // Delta: no codes
        QCOMPARE(detail.rowCount(), 0);
        // A new master row has no key yet: the detail is empty, then follows the posted row.
        master->insert();
        QCOMPARE(detail.rowCount(), 0);
        master->setValue(u"Nom", Variant(QStringLiteral("Zulu")));
        master->post();
        m_conn->exec(QStringLiteral("INSERT INTO codes (idtitre, code) SELECT idtitre, 'z' FROM "
                                    "\"Titres\" WHERE \"Nom\" = 'Zulu'"));
        // This row was inserted by a direct statement while the master stood still, so nothing
        // told the detail to read again.
        detail.refresh();
        QCOMPARE(detail.rowCount(), 1);
        master->close();
        QVERIFY(!detail.isOpen());
    }

    void modelShowsAndEditsThroughTheDataset()
    {
        auto ds = titles();
        DatasetModel model(ds.get());
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 7);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nom"));
        QVERIFY(model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Titre")));
        // There are seven columns; a title for a column that does not exist is refused.
        QVERIFY(!model.setHeaderData(99, Qt::Horizontal, QStringLiteral("x")));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Alpha"));
        QVERIFY(!model.data(model.index(0, 2)).isValid()); // NULL shows empty
        QCOMPARE(model.data(model.index(1, 5)).toDouble(), 0.5);
        QCOMPARE(model.data(model.index(0, 4)).toBool(), true);
        QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
        QVERIFY(!(model.flags(model.index(0, 6)) & Qt::ItemIsEditable));
        QVERIFY(!model.setData(model.index(0, 6), QStringLiteral("x")));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Writing to a cell makes its row current and opens an edit, but posts nothing yet.
        QVERIFY(model.setData(model.index(2, 2), QStringLiteral("FR9")));
        QCOMPARE(ds->state(), Dataset::State::Edit);
        QCOMPARE(ds->currentRow(), 2);
        QVERIFY(changed.size() >= 1);
        // Same row as before, so this joins the open edit.
        QVERIFY(model.setData(model.index(2, 5), 2.5));
        QVERIFY(model.setData(model.index(0, 2), QString())); // moves: posts row 2 first
        // Posts the edit of row 0; the edit of row 2 was already sent when the line above left
        // that row.
        ds->post();
        Result r = m_conn->exec(
            QStringLiteral("SELECT isrc, ratio::text FROM \"Titres\" ORDER BY \"Nom\""));
        QVERIFY(!r.isNull(0, 0)); // an emptied text is an empty text
        QCOMPARE(r.text(0, 0), QString());
        QCOMPARE(r.text(2, 0), QStringLiteral("FR9"));
        QCOMPARE(r.text(2, 1), QStringLiteral("2.5000"));

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        ds->insert();
        // A new row is announced as an insertion, not as a reset, so a view can keep its selection
        // and scroll position.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(model.rowCount(), 4);
        ds->cancel();
        QCOMPARE(removed.size(), 1);
        QCOMPARE(model.rowCount(), 3);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        ds->refresh();
        QCOMPARE(resets.size(), 1);
        // Titles set by setHeaderData() outlive the reset that a refresh causes.
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Titre"));
    }
};

// The test needs no windows, so it runs with a plain QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
