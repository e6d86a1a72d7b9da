// Copying a contract with its dependent rows on the sample catalogue: the copy's own columns,
// its rows, sales channels pointed to the copied tiers, and failures that undo only the
// copy's own work, inside or outside a transaction of the caller.
#include "tests/catalogue/cataloguetestdb.h"

#include "catalogue/clonecontrat.h"

#include "platform/db/dberror.h"
#include "platform/db/transaction.h"
#include "platform/notifier/recordingnotifier.h"

#include <QtTest>

// Each test builds its own database, because some add constraints to it, and copies contract 1 of
// the sample. CloneContrat returns the new id, or nothing after reporting one error to the
// notifier; the rows are then read back over the same connection.
class TestCloneContrat : public QObject
{
    Q_OBJECT

private:
    // The count comes back as text, like every value read through CatalogueTestDb, so two counts
    // are compared as strings.
    static QString count(CatalogueTestDb &db, const QString &table, int idcontrat)
    {
        return db.value(QStringLiteral("SELECT count(*) FROM %1 WHERE idcontrat = %2")
                            .arg(table)
                            .arg(idcontrat));
    }

private slots:
    void copiesTheContractAndItsRows()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        const std::optional<int> copy = CloneContrat(db.connection(), 1, notifier);
        // Prints the reported errors if there is no copy; the id may be read only after this
        // check.
        QVERIFY2(copy, qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join("\n")));
        QVERIFY(*copy != 1);
        // Called without an open transaction, the routine must leave none open behind it.
        QVERIFY(!db.connection().inTransaction());
        const QString where = QStringLiteral(" FROM contrats WHERE idcontrat = %1").arg(*copy);
        // The copy gets the suffix -DUP, loses its notes and last closing date, and takes today as
        // its entry date; the territory and the artist are carried over.
        QCOMPARE(db.value("SELECT numero" + where), QStringLiteral("C2021-001-DUP"));
        QCOMPARE(db.value("SELECT notes" + where), QStringLiteral("<NULL>"));
        QCOMPARE(db.value("SELECT datedernierecloture" + where), QStringLiteral("<NULL>"));
        QCOMPARE(db.value("SELECT date_saisie::date = CURRENT_DATE" + where), QStringLiteral("t"));
        QCOMPARE(db.value("SELECT territoire || '/' || idad" + where), QStringLiteral("Monde/1"));
        // The copy is measured against the original, so the test needs no fixed row counts for
        // these tables.
        for (const char *table : {"equivalences", "paliers", "canauxvente",
                                  "lienscontratscategories", "liencontratbenef"})
            QCOMPARE(count(db, table, *copy), count(db, table, 1));
        // Channels of the copy point to the copy's tiers, each the copy of the original's.
        QCOMPARE(
            db.value(
                QStringLiteral(
                    "SELECT string_agg(cv.libelle || ':' || coalesce(p.idpalier_clonedfrom::text, "
                    "'-') || ':' || coalesce(p.idcontrat::text, '-'), ',' ORDER BY cv.libelle) "
                    "FROM canauxvente cv LEFT JOIN paliers p ON p.idpalier = cv.idpalier "
                    "WHERE cv.idcontrat = %1")
                    .arg(*copy)),
            QStringLiteral("Numérique:2:%1,Physique:1:%1,Synchro:-:-").arg(*copy));
        // The original is untouched.
        QCOMPARE(db.value("SELECT numero || coalesce(notes, '') FROM contrats WHERE idcontrat = 1"),
                 QStringLiteral("C2021-001Avance de 2000 EUR récupérable"));
        // string_agg skips NULL, so the channel without a tier does not appear: the others must
        // still point to tiers 1 and 2, not to the copied ones.
        QCOMPARE(db.value("SELECT string_agg(idpalier::text, ',' ORDER BY idpalier) FROM "
                          "canauxvente WHERE idcontrat = 1"),
                 QStringLiteral("1,2"));
        QVERIFY(notifier.calls().isEmpty());
    }

    void failureInsideTheCallersTransaction()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // Copies of tiers are refused: the routine fails half-way.
        QCOMPARE(db.database().exec("ALTER TABLE mirvo.paliers ADD CONSTRAINT no_copy "
                                    "CHECK (idpalier_clonedfrom IS NULL)"),
                 QString());
        RecordingNotifier notifier;
        db::Connection &conn = db.connection();
        {
            // The inner block ends the transaction object before the results are read.
            db::Transaction tx(conn);
            conn.exec(QStringLiteral("UPDATE artists SET prenom = 'Gardé' WHERE idad = 3"));
            // In PostgreSQL an error blocks the whole transaction until a rollback, at least to a
            // savepoint. The UPDATE that follows works only if CloneContrat has undone its own
            // part and no more.
            QVERIFY(!CloneContrat(conn, 1, notifier));
            QVERIFY(conn.inTransaction());
            // The caller's transaction goes on and commits its own work.
            conn.exec(QStringLiteral("UPDATE artists SET prenom = prenom || '!' WHERE idad = 3"));
            tx.commit();
        }
        // "Gardé" comes from the UPDATE before the failed copy and "!" from the one after it, so
        // both were committed.
        QCOMPARE(db.value("SELECT prenom FROM artists WHERE idad = 3"), QStringLiteral("Gardé!"));
        // The contract row of the half-made copy must be gone although the surrounding transaction
        // was committed.
        QCOMPARE(db.value("SELECT count(*) FROM contrats WHERE numero LIKE '%-DUP'"),
                 QStringLiteral("0"));
        const QStringList errors = notifier.texts(RecordingNotifier::Kind::Error);
        QCOMPARE(errors.size(), 1);
        // The error holds the routine's name, the server's text with the violated constraint, and
        // after a CR LF the statement that failed.
        QVERIFY2(errors[0].startsWith("CloneContrat: ") && errors[0].contains("no_copy") &&
                     errors[0].contains("\r\nINSERT INTO paliers"),
                 qPrintable(errors[0]));
    }

    void failureOnItsOwnLeavesNothing_data()
    {
        QTest::addColumn<int>("idcontrat");
        QTest::addColumn<QString>("constraint");
        QTest::newRow("no such contract") << 999 << QString();
        // Adding the constraint checks the rows already there, so the sample's links must have
        // contract ids below 100, and the row fails only because the copy gets an id of 100 or
        // more.
        QTest::newRow("refused copy of a link")
            << 1
            << "ALTER TABLE mirvo.liencontratbenef ADD CONSTRAINT no_copy CHECK (idcontrat < 100)";
    }

    void failureOnItsOwnLeavesNothing()
    {
        QFETCH(int, idcontrat);
        QFETCH(QString, constraint);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        if (!constraint.isEmpty())
            QCOMPARE(db.database().exec(constraint), QString());
        // The three counts are joined into one string: 5, 3 and 3 would give "533", and a leftover
        // row in one of these tables changes it.
        const QString before = db.value("SELECT count(*) FROM contrats") +
                               db.value("SELECT count(*) FROM paliers") +
                               db.value("SELECT count(*) FROM canauxvente");
        RecordingNotifier notifier;
        QVERIFY(!CloneContrat(db.connection(), idcontrat, notifier));
        // Here the routine owns the transaction and has to close it on failure as well.
        QVERIFY(!db.connection().inTransaction());
        QCOMPARE(db.value("SELECT count(*) FROM contrats") +
                     db.value("SELECT count(*) FROM paliers") +
                     db.value("SELECT count(*) FROM canauxvente"),
                 before);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
    }
};

// No widgets are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestCloneContrat)
#include "tst_clonecontrat.moc"
