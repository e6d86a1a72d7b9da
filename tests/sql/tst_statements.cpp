// Tests of the statement server functions (data/sql/decomptes-*.sql) on the throw-away server:
// the worked examples of the royalty arithmetic, each in a fresh database, the checks every
// run passes over generated contracts, the per-user work tables, the notices and bad input.

#include "statements/worktables.h"
#include "tests/support/testserver.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <memory>

namespace {

// Outcome of one SQL batch on its way from run to the assertions. Either error is set, with
// sqlstate when the server supplied one, or error is empty and rows holds what came back. An empty
// rows alone therefore does not tell success from failure, so callers look at error first.
struct Result
{
    // The primary message alone, trimmed, so tests can compare it word for word without the
    // server's severity prefix or context lines.
    QString error;
    // Five-character PostgreSQL code of the failure. It stays empty on success and when the
    // failure arose in the client, which has no code to give.
    QString sqlstate;
    QStringList rows; // columns joined by '|', NULL as "<null>"
    // For queries that return a single row, such as counts and sums. With no rows, or after an
    // error, it gives an empty string rather than failing.
    QString value() const { return rows.isEmpty() ? QString() : rows.first(); }
};

// PQexec accepts several statements in one string and gives back the result of the last one run,
// or of the first that failed. Without transaction commands of their own they form one implicit
// transaction, so a closure made of five statements is applied whole or not at all.
Result run(PGconn *conn, const QString &sql)
{
    // Everything is copied out of the PGresult into Qt strings, so the Result stays valid after
    // PQclear and independent of the connection.
    Result result;
    PGresult *res = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(res);
    // An empty query counts as success here. PQresultStatus reports a null result, as after a lost
    // connection, as a fatal error, so that case also takes the error branch.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
        result.error =
            QString::fromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)).trimmed();
        // A failure on the client side carries no message field. The text of the connection is
        // taken instead, because an empty error would read as success everywhere else.
        if (result.error.isEmpty())
            result.error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        result.sqlstate = QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE));
    } else {
        // A command without a result set has zero tuples, so the loop leaves rows empty for an
        // INSERT or a SET.
        for (int r = 0; r < PQntuples(res); ++r) {
            QStringList row;
            // PQgetvalue returns an empty string for NULL, so the null flag is tested first;
            // otherwise expected rows could not tell a NULL from an empty text.
            for (int c = 0; c < PQnfields(res); ++c)
                row << (PQgetisnull(res, r, c) ? QStringLiteral("<null>")
                                               : QString::fromUtf8(PQgetvalue(res, r, c)));
            result.rows << row.join(QLatin1Char('|'));
        }
    }
    // Must come after the last field is read, since the pointers from PQgetvalue and
    // PQresultErrorField point into this result.
    PQclear(res);
    return result;
}

// Paths are relative to MIRVO_SOURCE_DIR. An unreadable file and an empty one both give an empty
// string, which the StatementDb constructor takes as a failure to read.
QString readSource(const QString &relative)
{
    QFile file(qEnvironmentVariable("MIRVO_SOURCE_DIR") + QLatin1Char('/') + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Server notices as the wizard's connection receives them.
void collectNotice(void *arg, const PGresult *res)
{
    // The text is copied at once because the result belongs to libpq and is valid only during the
    // call. The list behind arg has to live as long as this receiver is installed.
    static_cast<QStringList *>(arg)->append(
        QString::fromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)));
}

// A connection string of the test server for another login role.
QString connInfoFor(const QString &database, const QString &role, const QString &password)
{
    // Starts from the normal connection string and swaps two quoted settings by exact text. It
    // relies on passwordConnInfo writing user='...' and password='...' in this form, as replace
    // leaves a string without a match unchanged. The new values go in unescaped, so they must hold
    // no quote or backslash.
    QString info = TestServer::passwordConnInfo(database);
    info.replace(QStringLiteral("user='%1'").arg(TestServer::passwordUser()),
                 QStringLiteral("user='%1'").arg(role));
    info.replace(QStringLiteral("password='%1'").arg(TestServer::password()),
                 QStringLiteral("password='%1'").arg(password));
    return info;
}

// A fresh database with the schema, the statement functions, the common fixtures and the
// scripts of one worked example.
class StatementDb
{
public:
    // Stops at the first failure and leaves the reason in m_error, since a constructor has no
    // return value for it. OPEN_DB turns that reason into a test failure before the object is
    // used.
    explicit StatementDb(const QStringList &fixtures)
        : m_db(std::make_unique<TestDatabase>(qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE")))
    {
        // Without a database there is nothing to connect to: m_conn stays null, and only isValid
        // and error are meaningful.
        if (!m_db->isValid()) {
            m_error = m_db->error();
            return;
        }
        // open reports a failed connection through m_error as well as returning it, so the check
        // below tests the message and not the pointer.
        m_conn = open(TestServer::passwordConnInfo(m_db->name()));
        if (!m_error.isEmpty())
            return;
        // Scripts run in list order. Those of the example come last, when the statement functions
        // and the common rows are already in place.
        QStringList scripts = {QStringLiteral("data/sql/decomptes-new.sql"),
                               QStringLiteral("data/sql/decomptes-1.0.sql"),
                               QStringLiteral("tests/fixtures/statements/common.sql")};
        // Callers give bare file names; the directory is added here.
        for (const QString &fixture : fixtures)
            scripts << QStringLiteral("tests/fixtures/statements/") + fixture;
        for (const QString &script : scripts) {
            const QString text = readSource(script);
            // run accepts an empty query as success, so without this test a missing script would
            // pass unnoticed and the example would fail later on wrong numbers.
            if (text.isEmpty()) {
                m_error = QStringLiteral("cannot read ") + script;
                return;
            }
            // The whole script goes as one batch, so the first statement that fails ends it.
            const Result r = run(m_conn.get(), text);
            if (!r.error.isEmpty()) {
                // The script name goes in front, because the server message alone does not say
                // which of the files it came from.
                m_error = script + QStringLiteral(": ") + r.error;
                return;
            }
        }
    }

    // Also covers connections opened later: a failing open records its message in the same field,
    // so one check after several opens is enough.
    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString name() const { return m_db->name(); }
    // Borrowed: the object keeps ownership, so callers must neither finish this connection nor
    // keep the pointer longer than the StatementDb.
    PGconn *conn() const { return m_conn.get(); }

    // Used for the main connection and for the extra sessions of the concurrency tests. A failed
    // connection is returned as it is, with m_error set. Success does not clear an earlier error,
    // so a failure is not hidden by a later open that works.
    TestServer::PgConnPtr open(const QString &connInfo)
    {
        TestServer::PgConnPtr conn = TestServer::connect(connInfo);
        if (PQstatus(conn.get()) != CONNECTION_OK) {
            m_error = QString::fromUtf8(PQerrorMessage(conn.get()));
            return conn;
        }
        // libpq prints notices to stderr by default, and each run sends many. They are dropped
        // here; the notices test puts its own receiver in place for one run.
        PQsetNoticeReceiver(
            conn.get(), [](void *, const PGresult *) {}, nullptr);
        // A plain SET lasts for the whole session, so all later queries find the work tables
        // without naming the schema. mirvo comes first and wins over a same-named object in
        // public.
        run(conn.get(), QStringLiteral("SET search_path = mirvo, public"));
        return conn;
    }

    // Outside an explicit transaction each call commits on its own, so a closure written with exec
    // is visible to the next run and to other sessions.
    Result exec(const QString &sql) const { return run(m_conn.get(), sql); }
    // Turns a failed query into one row that starts with ERROR. A comparison then shows the server
    // message in its difference, and a test that expects no rows cannot pass because its query
    // failed.
    QStringList rows(const QString &sql) const
    {
        const Result r = exec(sql);
        return r.error.isEmpty() ? r.rows : QStringList{QStringLiteral("ERROR: ") + r.error};
    }

    // One run as the wizard sends it: the only statement of a REPEATABLE READ transaction.
    static Result calculate(PGconn *conn, const QString &beneficiaries, bool forced,
                            const QString &from, const QString &to,
                            const QString &contracts = QStringLiteral("{}"))
    {
        // The isolation level has to be chosen before the first query of the transaction, hence on
        // BEGIN itself. The run then works on one snapshot even if other sessions commit
        // meanwhile.
        run(conn, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
        // The two lists are quoted here, as array literals such as {31,32}. from and to are pasted
        // in as SQL, so callers bring their own quotes and can also pass NULL. The five-argument
        // form of arg fills all places in one pass and does not expand a percent sign inside a
        // value.
        const Result r = run(
            conn, QStringLiteral("SELECT processdecomptesnew('%1', '%2', %3, %4, "
                                 "%5)")
                      .arg(beneficiaries, contracts,
                           forced ? QStringLiteral("true") : QStringLiteral("false"), from, to));
        // After an error the server refuses every further statement until the transaction ends.
        // The ROLLBACK makes the connection usable again, so tests can read the work tables right
        // after a failed run.
        run(conn, r.error.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        return r;
    }
    // Same run on the connection of this object. The default list {} puts no limit on contracts:
    // in example 10 it covers the whole series, while {108} leaves the pieces of that contract
    // only.
    Result calculate(const QString &beneficiaries, bool forced, const QString &from,
                     const QString &to, const QString &contracts = QStringLiteral("{}")) const
    {
        return calculate(m_conn.get(), beneficiaries, forced, from, to, contracts);
    }

private:
    // Declared before m_conn, and members are destroyed in reverse order, so the connection is
    // closed before the database object goes.
    std::unique_ptr<TestDatabase> m_db;
    // Null until the database has been created; PQclear and PQfinish calls are not needed in the
    // tests because the smart pointer closes it.
    TestServer::PgConnPtr m_conn;
    // First failure of the setup, or the latest failed open. Empty means usable.
    QString m_error;
};

// A macro because QSKIP and QVERIFY2 return from the function they stand in; inside a helper they
// would leave only the helper and the test would go on. It declares var in the scope of the
// caller, so it cannot be wrapped in a block and must not be the body of an if without braces. The
// list of scripts may be empty.
#define OPEN_DB(var, ...)                                                                          \
    if (qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE").isEmpty())                              \
        QSKIP("no test server with the schema (run through tools/with-server or test.sh)");        \
    StatementDb var(QStringList{__VA_ARGS__});                                                     \
    QVERIFY2(var.isValid(), qPrintable(var.error()))

// Runs and checks in one step, and ends the calling test on an error. The block keeps the local
// result private, so it can be used many times in one test. Tests that expect an error call
// calculate directly instead.
#define CALCULATE(db, ...)                                                                         \
    do {                                                                                           \
        const Result calculated = (db).calculate(__VA_ARGS__);                                     \
        QVERIFY2(calculated.error.isEmpty(), qPrintable(calculated.error));                        \
    } while (false)

// Start of the period for runs that are not forced, with the SQL quotes that calculate expects. A
// contract closed before starts the day after its last closure whatever is passed: example 1 shows
// 2024-07-01 after the closure of 2024-06-30.
const QString Dates = QStringLiteral("'1900-01-01'");

// The tmpven columns every example compares, in statement order.
const QString VenColumns = QStringLiteral(
    "SELECT id, idcontrat, idprojet, uniqueobjectid, qte, qteinitiale, montant, numpalier, taux, "
    "brut, brutad, qteeqtoadd, cumulventes, capourventesanterieures FROM tmpven ORDER BY idtmpven");

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data feeds rows to
// the slot of the same name. Each test opens its own database, so none depends on what another
// left behind, and they can be run singly. Most follow one pattern: calculate, compare the work
// tables, write by SQL what a closure stores, calculate again.
class TstStatements : public QObject
{
    Q_OBJECT

private slots:
    // Every row of the seven work tables as the session user sees them, keys aside.
    static QString allRows()
    {
        // Not run as a test, since Qt Test takes only slots that return void. The letter keeps the
        // tables apart and the sort makes the list independent of insertion order. Generated keys
        // are removed because they differ from run to run, and debug gives only its number of
        // rows. The D row is there even when all tables are empty.
        return QStringLiteral("SELECT 'L', to_jsonb(t) FROM tmplistebenefs t UNION ALL "
                              "SELECT 'C', to_jsonb(t) - 'idtmpctr' FROM tmpctr t UNION ALL "
                              "SELECT 'V', to_jsonb(t) - 'idtmpven' FROM tmpven t UNION ALL "
                              "SELECT 'B', to_jsonb(t) - 'idtmpbenef' FROM tmpbenef t UNION ALL "
                              "SELECT 'P', to_jsonb(t) FROM tmpprojets t UNION ALL "
                              "SELECT 'E', to_jsonb(t) - 'ser' FROM tmperrors t UNION ALL "
                              "SELECT 'D', to_jsonb(count(*)) FROM debug ORDER BY 1, 2");
    }

    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, so a machine without the server
        // reports skipped tests and not failures.
        if (!TestServer::isAvailable())
            QSKIP("no test server (run through tools/with-server or test.sh)");
    }

    // Example 1: tiers on units across two periods, then a forced rerun of the closed period.
    void tiersAcrossTwoPeriods()
    {
        // The numbers below come from two sales of 600 and 300 units in the first period, then 250
        // units and a return of 50 in the second.
        OPEN_DB(db, QStringLiteral("example1.sql"));
        // First run, with nothing closed yet: the contract row below keeps the start 1900-01-01
        // and a null last closure.
        CALCULATE(db, QStringLiteral("{1}"), false, Dates, QStringLiteral("'2024-06-30'"));
        // Every column of a piece, once.
        QCOMPARE(db.rows(QStringLiteral(
                     "SELECT id, idcontrat, idprojet, iddistributeur, idtypedistributeur, "
                     "uniqueobjectid, provenance, typedistrib, pays, poidspays, datevente, "
                     "dateorigin, isstream, issynchro, libellecanal, baseprix, coeff, taux, "
                     "prixu, prix, qte, qteinitiale, qteaj, qteiszero, montant, drm, brut, "
                     "brutad, retours, pubindicator, refsupport, typesupport, nomsupport, "
                     "supportcourt, titles, equivalence, proratan, proratad, prorata, ajustsup, "
                     "numpalier, cumulventes, qteeqtoadd, capourventesanterieures, "
                     "assiettesdrm_fr, assiettesdrm_etr, assiettesdrm_fr_special, "
                     "assiettesdrm_etr_special, debug FROM tmpven WHERE id = 1")),
                 QStringList{"1|10|7|1|1|S50-10|<null>|Physique|France|0|2024-02-10|<null>|f|f|"
                             "Tous / Tous / Tous|0|100.0000|10.0000|10.00000000|<null>|600.0000|"
                             "600.0000|600.0000|f|3600.0000|0.0000|600.0000|600.0000|0.0000|f|"
                             "S50|CD|Support 50|f||1.000000|100.000000|100.000000|100/100|"
                             "1.000000|1|600.0000|600.0000|3600.0000|5400.0000|0.0000|0.0000|"
                             "0.0000|canal=101 base=0 palier=1 R=10 k=1 A=1/1 g=0 mini=-"});
        // The royalty is quantity times prixu times taux: 600 x 10.00 x 10 % = 600.0000. The
        // amount of 3600.0000 is not its base. cumulventes includes the piece itself, so it reads
        // 600 and then 900, both still in tier 1.
        QCOMPARE(db.rows(VenColumns),
                 QStringList({"1|10|7|S50-10|600.0000|600.0000|3600.0000|1|10.0000|600.0000|"
                              "600.0000|600.0000|600.0000|3600.0000",
                              "2|10|7|S50-10|300.0000|300.0000|1800.0000|1|10.0000|300.0000|"
                              "300.0000|300.0000|900.0000|1800.0000"}));
        // brut is the sum of the pieces, 600 + 300 = 900. idcalculation is null because the
        // session has no run key yet, and with no provision released the single id is null while
        // the list is empty, not null.
        QCOMPARE(db.rows(QStringLiteral(
                     "SELECT idcontrat, idsociete, lettrage, nom, baseredevance, pctretours, "
                     "pctretourssupcourts, datedernierecloture, datedebutdecompte, "
                     "datefindecompte, idcalculation, brut, retours, ppr, idprovision, "
                     "idprovisions, totalsdrm, soldeanterieur, nouveausolde FROM tmpctr")),
                 QStringList{"10|1|A|Alpha|100.0000|0.0000|0.0000|<null>|1900-01-01|2024-06-30|"
                             "<null>|900.0000|0.0000|0.0000|<null>|{}|0.0000|0.00|900.00"});
        // With a share of 1/1 the whole 900.0000 of the contract becomes benefshare, here rounded
        // to cents.
        QCOMPARE(db.rows(QStringLiteral(
                     "SELECT idbeneficiaire, idcontrat, idsoc, idartist, numctr, nombenef, "
                     "lettrage, partn, partd, brut, droits, benefshare, soldepre, mvts, solde, "
                     "nsolde, retenuesource, ret, res, sdrm FROM tmpbenef")),
                 QStringList{"1|10|1|1|Alpha|Dana|A|1.000000|1.000000|900.0000|900.0000|900.00|"
                             "0.00|0.00|900.00|900.00|0.0000|0.00|0.00|0.00"});
        QCOMPARE(db.rows(QStringLiteral("SELECT idprojet, idcontrat, nom, totalventes FROM "
                                        "tmpprojets")),
                 QStringList{"7|10|Projet 7|900"});
        // Selecting every column on purpose: an added or moved column changes the text of the row
        // and fails here.
        QCOMPARE(db.rows(QStringLiteral("SELECT * FROM tmplistebenefs")),
                 QStringList{"1|900.00|0.00|0.00|t|900.00"});
        QCOMPARE(db.rows(QStringLiteral("SELECT count(*) FROM tmperrors")), QStringList{"0"});

        // The closure of 2024-06-30, "Selon seuil".
        QCOMPARE(
            db.exec(QStringLiteral(
                        "UPDATE contrats SET datedernierecloture = '2024-06-30' WHERE "
                        "idcontrat = 10; "
                        "INSERT INTO benefcontrats (idbeneficiaire, idcontrat, solde, "
                        "datecloture) VALUES (1, 10, 0, '2024-06-30'); "
                        "INSERT INTO provisions (idprov, idcontrat, datecloture, montant) "
                        "VALUES (11, 10, '2024-06-30', 0); "
                        "INSERT INTO ventesprojets (idcontrat, idprojet, datecloture, qte, ca) "
                        "VALUES (10, 7, '2024-06-30', 900, 5400); "
                        "INSERT INTO ventespayees (idvente, idcontrat, datecloture, tardive) "
                        "VALUES (1, 10, '2024-06-30', false), (2, 10, '2024-06-30', false)"))
                .error,
            QString());
        // 900 units are already behind the contract, so the sale of 250 is cut at 1000: 100 x
        // 10.00 x 10 % = 100 in tier 1 and 150 x 10.00 x 12 % = 180 in tier 2. The return of 50
        // takes the tier then reached, -50 x 10.00 x 12 % = -60, and brings the total back from
        // 1150 to 1100.
        const QStringList run2 = {"3|10|7|S50-10|100.0000|100.0000|600.0000|1|10.0000|100.0000|"
                                  "100.0000|100.0000|1000.0000|600.0000",
                                  "3|10|7|S50-10|150.0000|150.0000|900.0000|2|12.0000|180.0000|"
                                  "180.0000|150.0000|1150.0000|900.0000",
                                  "4|10|7|S50-10|-50.0000|-50.0000|-300.0000|2|12.0000|-60.0000|"
                                  "-60.0000|-50.0000|1100.0000|-300.0000"};
        // The wizard's run key goes on every contract row.
        QCOMPARE(
            db.exec(QStringLiteral("SELECT set_config('myvars.idcalculation', '42', false)")).error,
            QString());
        // The key was set with false as last argument, so it belongs to the session and survives
        // the transaction that calculate opens. With true it would have ended with its own
        // statement.
        CALCULATE(db, QStringLiteral("{1}"), false, Dates, QStringLiteral("'2024-12-31'"));
        QCOMPARE(db.rows(VenColumns), run2);
        // 100 + 180 - 60 = 220. Provision 11 is listed although its amount is zero: the list tells
        // which provisions the run releases, ppr how much they bring.
        QCOMPARE(db.rows(QStringLiteral("SELECT brut, ppr, idprovisions, datedebutdecompte, "
                                        "datedernierecloture, idcalculation FROM tmpctr")),
                 QStringList{"220.0000|0.0000|{11}|2024-07-01|2024-06-30|42"});
        QCOMPARE(db.rows(QStringLiteral("SELECT droits, benefshare, solde, nsolde FROM tmpbenef")),
                 QStringList{"220.0000|220.00|220.00|220.00"});
        // 900 recorded in ventesprojets by the closure plus 250 - 50 of this period makes 1100.
        QCOMPARE(db.rows(QStringLiteral("SELECT idprojet, totalventes FROM tmpprojets")),
                 QStringList{"7|1100"});

        // Closed at 2024-12-31, the period calculated again by force gives the same pieces.
        QCOMPARE(
            db.exec(QStringLiteral(
                        "UPDATE contrats SET datedernierecloture = '2024-12-31' WHERE "
                        "idcontrat = 10; "
                        "INSERT INTO benefcontrats (idbeneficiaire, idcontrat, solde, "
                        "datecloture) VALUES (1, 10, 0, '2024-12-31'); "
                        "UPDATE provisions SET dateliberation = '2024-12-31' WHERE idprov = 11; "
                        "INSERT INTO ventesprojets (idcontrat, idprojet, datecloture, qte, ca) "
                        "VALUES (10, 7, '2024-12-31', 1100, 6600); "
                        "INSERT INTO ventespayees (idvente, idcontrat, datecloture, tardive) "
                        "VALUES (3, 10, '2024-12-31', false), (4, 10, '2024-12-31', false)"))
                .error,
            QString());
        // A forced run takes the start it is given. It must begin again from the 900 units of the
        // earlier closure and not from the 1100 now stored for 2024-12-31, else the sale would no
        // longer cross the tier limit.
        CALCULATE(db, QStringLiteral("{1}"), true, QStringLiteral("'2024-07-01'"),
                  QStringLiteral("'2024-12-31'"));
        // Sales 3 and 4 are by now recorded as paid, but at the end date of this very period, so
        // they come back.
        QCOMPARE(db.rows(VenColumns), run2);
        // Provision 11 now has a release date equal to the end of the period and is still found.
        // Only the stored last closure differs from the second run.
        QCOMPARE(db.rows(QStringLiteral("SELECT brut, ppr, idprovisions, datedebutdecompte, "
                                        "datedernierecloture FROM tmpctr")),
                 QStringList{"220.0000|0.0000|{11}|2024-07-01|2024-12-31"});
    }

    // Example 2: a box set in two countries, a reserve kept and one released.
    void boxSetReservesAndMechanicalRights()
    {
        OPEN_DB(db, QStringLiteral("example2.sql"));
        // One box sale becomes one piece for each support in the box, so the three sales give six
        // rows below.
        CALCULATE(db, QStringLiteral("{2}"), false, Dates, QStringLiteral("'2024-12-31'"));
        // Sale 11 on S61: 20.00 x 0.6 gives a unit price of 12.00, 100 units make 1200, at 8 %
        // 96.0000, and a fifth of it, 19.2000, is held in reserve. On S62 the prorata 50/100
        // halves brut from 64 to 32 before the reserve is taken. The returned sale 13 has a
        // negative royalty but no reserve.
        QCOMPARE(db.rows(QStringLiteral(
                     "SELECT id, uniqueobjectid, ajustsup, prorata, prixu, qte * prixu, taux, "
                     "brut, brutad, retours, montant, qteeqtoadd, assiettesdrm_fr, "
                     "assiettesdrm_etr FROM tmpven ORDER BY uniqueobjectid, id")),
                 QStringList({"11|S61-20|0.600000|100/100|12.00000000|1200.000000000000|8.0000|"
                              "96.0000|96.0000|19.2000|900.0000|100.0000|1080.0000|0.0000",
                              "12|S61-20|0.600000|100/100|12.00000000|480.000000000000|4.0000|"
                              "19.2000|19.2000|3.8400|336.0000|40.0000|0.0000|432.0000",
                              "13|S61-20|0.600000|100/100|12.00000000|-120.000000000000|8.0000|"
                              "-9.6000|-9.6000|0.0000|-90.0000|-10.0000|-108.0000|0.0000",
                              "11|S62-20|0.400000|50/100|8.00000000|800.000000000000|8.0000|"
                              "64.0000|32.0000|6.4000|600.0000|50.0000|360.0000|0.0000",
                              "12|S62-20|0.400000|50/100|8.00000000|320.000000000000|4.0000|"
                              "12.8000|6.4000|1.2800|224.0000|20.0000|0.0000|144.0000",
                              "13|S62-20|0.400000|50/100|8.00000000|-80.000000000000|8.0000|"
                              "-6.4000|-3.2000|0.0000|-60.0000|-5.0000|-36.0000|0.0000"}));
        // Mechanical rights are taken per object and territory: (1080 - 108) x 2 % = 19.44 and 432
        // x 1 % = 4.32 for S61, 324 x 2 % = 6.48 and 144 x 1 % = 1.44 for S62, together 31.68. The
        // reserves add up to 30.72, and provision 900 releases 45.
        QCOMPARE(db.rows(QStringLiteral("SELECT brut, retours, ppr, idprovision, idprovisions, "
                                        "tauxsdrmfr, tauxsdrmetr, totalsdrm FROM tmpctr")),
                 QStringList{"140.8000|30.7200|45.0000|900|{900}|2.0000|1.0000|31.6800"});
        // The rights of the contract are brut less the new reserve plus the released one less
        // mechanical rights: 140.80 - 30.72 + 45.00 - 31.68 = 123.40.
        QCOMPARE(db.rows(QStringLiteral("SELECT lettrage, droits, benefshare, solde, nsolde, ret, "
                                        "res, sdrm FROM tmpbenef")),
                 QStringList{"*20|123.4000|123.40|123.40|123.40|30.72|45.00|31.68"});
        // Units follow the prorata too: 100 + 40 - 10 = 130 for the first project, and half of
        // that, 65, for the second.
        QCOMPARE(db.rows(QStringLiteral("SELECT idprojet, idcontrat, totalventes FROM tmpprojets "
                                        "ORDER BY idprojet")),
                 QStringList({"8|20|130", "9|20|65"}));

        // Closed at 2024-12-31, "Payer": the next period has no sales.
        QCOMPARE(
            db.exec(QStringLiteral(
                        "UPDATE contrats SET datedernierecloture = '2024-12-31'; "
                        "INSERT INTO benefcontrats (idbeneficiaire, idcontrat, solde, "
                        "datecloture) VALUES (2, 20, 0, '2024-12-31'); "
                        "INSERT INTO provisions (idcontrat, datecloture, montant) "
                        "VALUES (20, '2024-12-31', 30.72); "
                        "UPDATE provisions SET dateliberation = '2024-12-31' WHERE idprov = 900; "
                        "INSERT INTO ventespayees (idvente, idcontrat, datecloture, tardive) "
                        "VALUES (11, 20, '2024-12-31', false), (12, 20, '2024-12-31', false), "
                        "(13, 20, '2024-12-31', false)"))
                .error,
            QString());
        // The reserve of 30.72 held in the first period is the provision released now. Provision
        // 900 has a release date from the earlier closure and does not come back.
        CALCULATE(db, QStringLiteral("{2}"), false, Dates, QStringLiteral("'2025-06-30'"));
        // A contract without sales still gets its row, otherwise the released reserve would never
        // reach the beneficiary.
        QCOMPARE(db.rows(QStringLiteral("SELECT brut, ppr, totalsdrm FROM tmpctr")),
                 QStringList{"0.0000|30.7200|0.0000"});
        QCOMPARE(db.rows(QStringLiteral("SELECT droits, solde FROM tmpbenef")),
                 QStringList{"30.7200|30.72"});
        QCOMPARE(db.rows(QStringLiteral("SELECT count(*) FROM tmpven")), QStringList{"0"});
    }

    // A box set that lists one of its supports twice: each line is a piece of its own, with
    // its own share of the box, and no line is counted twice.
    void boxSetListingASupportTwice()
    {
        // Same data as example 2, with support 61 entered a second time in box 60.
        OPEN_DB(db, QStringLiteral("example2.sql"));
        QCOMPARE(db.exec(QStringLiteral("INSERT INTO coffrets (idcoffret, idsupport, "
                                        "coeffcoffret) VALUES (60, 61, 0.6)"))
                     .error,
                 QString());
        // The coefficients 0.6, 0.4 and 0.6 add up to 1.6, so the shares are scaled: 0.6 / 1.6 =
        // 0.375 twice and 0.4 / 1.6 = 0.25, again 1 in total.
        CALCULATE(db, QStringLiteral("{2}"), false, Dates, QStringLiteral("'2024-12-31'"));
        // One line of support 61 gives 100 x 20.00 x 0.375 x 8 % = 60. The two equal lines differ
        // only by their key, hence the third sort column.
        QCOMPARE(db.rows(QStringLiteral("SELECT id, uniqueobjectid, ajustsup, brut FROM tmpven "
                                        "ORDER BY uniqueobjectid, id, idtmpven")),
                 QStringList({"11|S61-20|0.375000|60.0000", "11|S61-20|0.375000|60.0000",
                              "12|S61-20|0.375000|12.0000", "12|S61-20|0.375000|12.0000",
                              "13|S61-20|0.375000|-6.0000", "13|S61-20|0.375000|-6.0000",
                              "11|S62-20|0.250000|40.0000", "12|S62-20|0.250000|8.0000",
                              "13|S62-20|0.250000|-4.0000"}));
    }

    // Example 3: cross-collateralised contracts, balances carried forward, net amounts.
    void crossCollateralisation()
    {
        OPEN_DB(db, QStringLiteral("example3.sql"));
        // Both beneficiaries go in one run although their balances are set off separately: one
        // beneficiary's surplus does not cover the other's debt.
        CALCULATE(db, QStringLiteral("{31,32}"), false, Dates, QStringLiteral("'2024-12-31'"));
        // solde is the share plus the balance brought forward less the movements; nsolde is what
        // is left of it after setting off the contracts that share a letter. The query is kept in
        // a variable because the next period compares the same columns.
        const QString benef = QStringLiteral(
            "SELECT nombenef, numctr, lettrage, benefshare, soldepre, mvts, solde, nsolde "
            "FROM tmpbenef ORDER BY nombenef, numctr");
        // Ann has -50 and 90, together 40, so the negative row becomes 0 and the positive one
        // keeps 40. Bob has -200 and 70, together -130: here the positive row goes to 0 and the
        // debt stays on K1. Her movement of 10.00 is subtracted: 100 - 10 = 90.
        QCOMPARE(db.rows(benef), QStringList({"Ann|K1|B|100.00|-150.00|0.00|-50.00|0.00",
                                              "Ann|K2|B|100.00|0.00|10.00|90.00|40.00",
                                              "Bob|K1|B|100.00|-300.00|0.00|-200.00|-130.00",
                                              "Bob|K2|B|50.00|20.00|0.00|70.00|0.00"}));
        // One row per beneficiary over all contracts: Ann's shares 100 + 100 = 200 with 40 left
        // after setting off, Bob's 100 + 50 = 150 with -130.
        QCOMPARE(db.rows(QStringLiteral("SELECT idbeneficiaire, brutp, soldectr FROM "
                                        "tmplistebenefs ORDER BY 1")),
                 QStringList({"31|200.00|40.00", "32|150.00|-130.00"}));
        // Reads the work tables of the run just made, so it has to follow it on the same
        // connection. Bob's balance of -130 gives amounts of zero, not negative ones.
        QCOMPARE(db.rows(QStringLiteral("SELECT * FROM calculate_net_mirvo()")),
                 QStringList({"31|3|40.00|t|2.67|0.94|0.20|0.00|0.00|0.00|0.00|0.00|4.00",
                              "32|3|0.00|f|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00"}));

        // 3b: the closure "Selon seuil" pays Ann and carries Bob's negative balance.
        QCOMPARE(db.exec(QStringLiteral(
                             "UPDATE contrats SET datedernierecloture = '2024-12-31' WHERE "
                             "idcontrat IN (31, 32); "
                             "INSERT INTO benefcontrats (idbeneficiaire, idcontrat, solde, "
                             "datecloture) VALUES (31, 31, 0, '2024-12-31'), "
                             "(31, 32, 0, '2024-12-31'), (32, 31, -130, '2024-12-31'), "
                             "(32, 32, 0, '2024-12-31'); "
                             "INSERT INTO ventespayees (idvente, idcontrat, datecloture, tardive) "
                             "VALUES (21, 31, '2024-12-31', false), (22, 32, '2024-12-31', false)"))
                     .error,
                 QString());
        // The next period is calculated from the stored balances of the closure, not from the work
        // tables.
        CALCULATE(db, QStringLiteral("{31,32}"), false, Dates, QStringLiteral("'2025-06-30'"));
        // Ann was paid, so nothing is brought forward, and the movement of 10.00 is not taken
        // twice. Bob brings -130 on K1: -130 + 80 = -50, set against 60 on K2, which leaves 10
        // there.
        QCOMPARE(db.rows(benef), QStringList({"Ann|K1|B|80.00|0.00|0.00|80.00|80.00",
                                              "Ann|K2|B|120.00|0.00|0.00|120.00|120.00",
                                              "Bob|K1|B|80.00|-130.00|0.00|-50.00|0.00",
                                              "Bob|K2|B|60.00|0.00|0.00|60.00|10.00"}));

        // 3c: the cents of a group total go to the largest remainders, either sign.
        CALCULATE(db, QStringLiteral("{33,34}"), false, Dates, QStringLiteral("'2024-12-31'"));
        // Cy's group comes to 10.00 + 20.00 - 10.01 = 19.99, shared between K3 and K4 in the ratio
        // 10 to 20: 6.6633 and 13.3266. Cut to cents they make 19.98, and the cent left goes to
        // the larger remainder, giving 13.33. Di's rows are the same with every sign reversed.
        QCOMPARE(db.rows(QStringLiteral("SELECT nombenef, numctr, solde, nsolde FROM tmpbenef "
                                        "ORDER BY nombenef, numctr")),
                 QStringList({"Cy|K3|10.00|6.66", "Cy|K4|20.00|13.33", "Cy|K5|-10.01|0.00",
                              "Di|K3|-10.00|-6.66", "Di|K4|-20.00|-13.33", "Di|K5|10.01|0.00"}));
    }

    // Example 4: a ladder on turnover, downloads and streams, continued after a closure.
    void turnoverLadderDownloadsAndStreams()
    {
        OPEN_DB(db, QStringLiteral("example4.sql"));
        // Tiers here count money instead of units, so cumulventes below holds amounts.
        CALCULATE(db, QStringLiteral("{40}"), false, Dates, QStringLiteral("'2024-06-30'"));
        // Before sale 33 the turnover is 830. Its 400.00 is cut at 1000: 170 at 10 % gives 17, and
        // 230 at 15 % gives 34.50. The streams are split in the same ratio at 0.02 each, 8500 and
        // 11500. The last column shows that qteinitiale is split along with montant, since every
        // piece keeps the unit amount of its sale.
        QCOMPARE(db.rows(QStringLiteral(
                     "SELECT id, uniqueobjectid, refsupport, typesupport, qte, montant, "
                     "numpalier, taux, brutad, equivalence, qteeqtoadd, prixu, cumulventes, "
                     "round(montant / qteinitiale, 2) FROM tmpven ORDER BY idtmpven")),
                 QStringList({"31|S121-40|S121|CD|100.0000|800.0000|1|10.0000|80.0000|1.000000|"
                              "100.0000|8.00000000|800.0000|8.00",
                              "32|T120-40|FRZ031200120|Titre|30.0000|30.0000|1|10.0000|3.0000|"
                              "10.000000|3.0000|1.00000000|830.0000|1.00",
                              "33|T120-40|FRZ031200120|Titre|8500.0000|170.0000|1|10.0000|"
                              "17.0000|1000.000000|8.5000|0.02000000|1000.0000|0.02",
                              "33|T120-40|FRZ031200120|Titre|11500.0000|230.0000|2|15.0000|"
                              "34.5000|1000.000000|11.5000|0.02000000|1230.0000|0.02",
                              "34|S121-40|S121|CD|-10.0000|-80.0000|2|15.0000|-12.0000|1.000000|"
                              "-10.0000|8.00000000|1150.0000|8.00"}));
        // 80 + 3 + 17 + 34.50 - 12 = 122.50.
        QCOMPARE(db.rows(QStringLiteral("SELECT brut FROM tmpctr")), QStringList{"122.5000"});
        // Titles and streams count through their equivalence: 100 CDs, 30 / 10 = 3, 20000 / 1000 =
        // 20, less 10 returned, make 113.
        QCOMPARE(db.rows(QStringLiteral("SELECT idprojet, idcontrat, titles, totalventes FROM "
                                        "tmpprojets")),
                 QStringList{"12|40|Titre 120|113"});

        QCOMPARE(
            db.exec(QStringLiteral(
                        "UPDATE contrats SET datedernierecloture = '2024-06-30'; "
                        "INSERT INTO ventesprojets (idcontrat, idprojet, datecloture, qte, ca) "
                        "VALUES (40, 12, '2024-06-30', 113, 1150); "
                        "INSERT INTO ventespayees (idvente, idcontrat, datecloture, tardive) "
                        "SELECT idvente, 40, '2024-06-30', false FROM ventes "
                        "WHERE idvente < 35"))
                .error,
            QString());
        // Sale 35 is the only one not recorded as paid. The ladder goes on from the stored
        // turnover of 1150 and not from zero.
        CALCULATE(db, QStringLiteral("{40}"), false, Dates, QStringLiteral("'2024-12-31'"));
        // 1150 + 80 = 1230, all above the limit of 1000, so 80 x 15 % = 12.
        QCOMPARE(db.rows(QStringLiteral("SELECT id, numpalier, brutad, cumulventes FROM tmpven")),
                 QStringList{"35|2|12.0000|1230.0000"});
    }

    // Example 5: coefficient, abatements, a campaign and the minimum rate.
    void abatementsCampaignAndMinimum()
    {
        OPEN_DB(db, QStringLiteral("example5.sql"));
        // All adjustments end up in one rate per sale, so the table below needs only taux to show
        // them.
        CALCULATE(db, QStringLiteral("{50}"), false, Dates, QStringLiteral("'2024-06-30'"));
        // taux is the final rate, after everything that changes it: 1092.0000 at 9.1 % is a base
        // of 12000. Only sale 41 carries the campaign flag, and only sale 46 has a coefficient of
        // 50 instead of 100.
        QCOMPARE(db.rows(QStringLiteral("SELECT id, coeff, taux, brutad, pubindicator FROM tmpven "
                                        "ORDER BY idtmpven")),
                 QStringList({"41|100.0000|9.1000|1092.0000|t", "42|100.0000|9.6000|288.0000|f",
                              "43|100.0000|10.8000|108.0000|f", "44|100.0000|9.6000|192.0000|f",
                              "45|100.0000|9.0000|180.0000|f", "46|50.0000|4.5000|45.0000|f"}));
        // 1092 + 288 + 108 + 192 + 180 + 45 = 1905.
        QCOMPARE(db.rows(QStringLiteral("SELECT brut FROM tmpctr")), QStringList{"1905.0000"});
    }

    // Example 6: stored euro amounts only; an unconverted wholesale price is refused.
    void referenceCurrency()
    {
        OPEN_DB(db, QStringLiteral("example6.sql"));
        // Sale 52 does not appear: its price in dollars has no stored euro amount, so it gives an
        // entry in tmperrors instead of a piece.
        const QStringList pieces = {"51|2|0.99000000|9.9000", "53|0|7.20000000|64.8000",
                                    "54|0|8.00000000|8.0000"};
        // The same run under two exchange rates must give the same figures. This proves that the
        // calculation does not convert at the rate of the day, which would change old statements
        // each time a rate is updated.
        for (const char *rate : {"0.9", "0.8"}) {
            QCOMPARE(db.exec(QStringLiteral("UPDATE currencyrates SET rate = %1").arg(rate)).error,
                     QString());
            CALCULATE(db, QStringLiteral("{60}"), false, Dates, QStringLiteral("'2024-06-30'"));
            QCOMPARE(db.rows(QStringLiteral("SELECT id, baseprix, prixu, brutad FROM tmpven "
                                            "ORDER BY idtmpven")),
                     pieces);
            // 9.90 + 64.80 + 8.00 = 82.70, without the refused sale.
            QCOMPARE(db.rows(QStringLiteral("SELECT brut FROM tmpctr")), QStringList{"82.7000"});
            // Still one row on the second pass, so a run replaces the messages of the one before
            // and does not add to them.
            QCOMPARE(db.rows(QStringLiteral("SELECT idvente, idcontrat, iddistributeur, "
                                            "idtypedistributeur, idpays, idsupport, qte, montant, "
                                            "typ, msg FROM tmperrors")),
                     QStringList{"52|60|1|1|250|141|90.0000|648.0000|DEVISE|"
                                 "Prix de gros en devise USD non converti"});
        }
    }

    // Example 7: shares to the cent, whoever else is calculated.
    void sharesToTheCent()
    {
        OPEN_DB(db, QStringLiteral("example7.sql"));
        // Three beneficiaries at once, to be compared with the run for 72 alone further down.
        CALCULATE(db, QStringLiteral("{71,72,73}"), false, Dates, QStringLiteral("'2024-06-30'"));
        // 100 / 3 gives 33.33 three times, and the cent left over goes to 71. For -0.05 the split
        // is -0.03 and -0.02, so the sum is exact for negative totals as well. In contract 72 the
        // two rows make 7.51 of 10.01: shares are not stretched to fill the total when a holder is
        // not in the run.
        QCOMPARE(
            db.rows(QStringLiteral("SELECT idcontrat, idbeneficiaire, droits, benefshare FROM "
                                   "tmpbenef ORDER BY 1, 2")),
            QStringList({"70|71|100.0000|33.34", "70|72|100.0000|33.33", "70|73|100.0000|33.33",
                         "71|71|-0.0500|-0.03", "71|72|-0.0500|-0.02", "72|71|10.0100|5.01",
                         "72|72|10.0100|2.50", "73|71|123.4567|123.46"}));
        // Calculated alone, 72 still gets 33.33. If the spare cent were given out among the listed
        // beneficiaries only, it would fall to 72 here and the statements would no longer add up.
        CALCULATE(db, QStringLiteral("{72}"), false, Dates, QStringLiteral("'2024-06-30'"));
        QCOMPARE(db.rows(QStringLiteral("SELECT idcontrat, benefshare FROM tmpbenef "
                                        "WHERE idcontrat = 70")),
                 QStringList{"70|33.33"});
    }

    // Example 8: the provisions a run releases, again on a forced rerun after the closure.
    void provisionsReleased()
    {
        OPEN_DB(db, QStringLiteral("example8.sql"));
        // idprovision holds a single id and idprovisions the full list, so the expected rows show
        // both 803 and {802,803}.
        const QString ctr = QStringLiteral("SELECT ppr, idprovision, idprovisions FROM tmpctr");
        // Two provisions are released together, and ppr is their sum.
        CALCULATE(db, QStringLiteral("{80}"), false, Dates, QStringLiteral("'2025-06-30'"));
        QCOMPARE(db.rows(ctr), QStringList{"45.0000|803|{802,803}"});
        // What the closure leaves behind: both provisions carry its date as release date, and a
        // new one, 806, is made on that same date.
        QCOMPARE(db.exec(QStringLiteral(
                             "UPDATE provisions SET dateliberation = '2025-06-30' "
                             "WHERE idprov IN (802, 803); "
                             "INSERT INTO provisions (idprov, idcontrat, datecloture, montant) "
                             "VALUES (806, 80, '2025-06-30', 0); "
                             "UPDATE contrats SET datedernierecloture = '2025-06-30'"))
                     .error,
                 QString());
        // The repeat must find 802 and 803 by their release date, though they are no longer open.
        // It must leave out 806, which was created at the end of this period and belongs to a
        // later release.
        CALCULATE(db, QStringLiteral("{80}"), true, QStringLiteral("'2025-01-01'"),
                  QStringLiteral("'2025-06-30'"));
        QCOMPARE(db.rows(ctr), QStringList{"45.0000|803|{802,803}"});
    }

    // Example 9: a child contract merged with its parent, a foreign company's net amounts.
    void childContractAndForeignCompany()
    {
        OPEN_DB(db, QStringLiteral("example9.sql"));
        // The beneficiary has the child contract 43 and its parent 44.
        CALCULATE(db, QStringLiteral("{5}"), false, Dates, QStringLiteral("'2024-12-31'"));
        // Both rows carry the group *44, so they are set off like contracts that share a letter:
        // -30 + 100 = 70, left on the positive row.
        QCOMPARE(db.rows(QStringLiteral("SELECT idcontrat, lettrage, droits, soldepre, solde, "
                                        "nsolde, retenuesource FROM tmpbenef ORDER BY 1")),
                 QStringList({"43|*44|0.0000|-30.00|-30.00|0.00|15.0000",
                              "44|*44|100.0000|0.00|100.00|70.00|15.0000"}));
        // The tax withheld at source is 15 % of the 70.00 left after setting off, hence 10.50.
        // Taken on the 100.00 of contract 44 it would be 15.00.
        QCOMPARE(db.rows(QStringLiteral("SELECT * FROM calculate_net_mirvo()")),
                 QStringList{"5|4|70.00|f|0.00|0.00|0.00|0.00|0.00|0.00|0.00|10.50|14.00"});
    }

    // Example 10: data problems, and 10b: a sale paid once and never again.
    void dataProblemsAndLateSales()
    {
        OPEN_DB(db, QStringLiteral("example10.sql"));
        // One run over a series of contracts with one problem or special case each. None of them
        // stops the run: they become rows of tmperrors.
        CALCULATE(db, QStringLiteral("{100}"), false, Dates, QStringLiteral("'2024-12-31'"));
        // Sorted by ser, the order in which messages were written, so the expected list also fixes
        // the sequence of the checks.
        const QString errors = QStringLiteral(
            "SELECT idvente, idcontrat, iddistributeur, idtypedistributeur, idpays, idtitre, "
            "idsupport, qte, montant, typ, msg FROM tmperrors ORDER BY ser");
        // Sales under CANAL, BASE, PRIX, PRORATA, PALIER, SYNCHRO and DEVISE are left out of the
        // calculation, as the piece list below shows. TARDIVE, PART and CLOTURE only inform:
        // contracts 107, 108 and 110 still have their pieces.
        QCOMPARE(
            db.rows(errors),
            QStringList({"<null>|109|<null>|<null>|<null>|<null>|<null>|<null>|<null>|SOCIETE|"
                         "Contrat sans société",
                         "10101|101|1|1|392|<null>|101|10.0000|100.0000|CANAL|"
                         "Aucun canal de vente ne correspond à cette vente",
                         "10201|102|1|1|250|<null>|102|10.0000|100.0000|BASE|"
                         "Base de prix inconnue ou absente : ",
                         "10301|103|1|1|250|<null>|103|10.0000|100.0000|PRIX|Prix de gros absent",
                         "10401|104|1|1|250|<null>|104|10.0000|100.0000|PRORATA|"
                         "Prorata du casting non renseigné",
                         "10501|105|1|1|250|<null>|105|10.0000|100.0000|PALIER|"
                         "Taux du palier 1 non renseigné",
                         "10601|106|1|1|250|<null>|106|10.0000|100.0000|SYNCHRO|"
                         "Quote-part synchro non renseignée",
                         "11101|111|1|1|250|<null>|111|90.0000|648.0000|DEVISE|"
                         "Prix de gros en devise USD non converti",
                         "10801|108|1|1|250|<null>|108|10.0000|100.0000|TARDIVE|"
                         "Vente du 15/06/2024 antérieure au début de la période (01/07/2024) : "
                         "payée dans ce décompte",
                         "<null>|107|<null>|<null>|<null>|<null>|<null>|<null>|<null>|PART|"
                         "Parts du bénéficiaire B non renseignées",
                         "<null>|110|<null>|<null>|<null>|<null>|<null>|<null>|<null>|CLOTURE|"
                         "Bénéficiaire B non clôturé au 30/06/2024 sur ce contrat : sa période "
                         "précédente n'est pas reprise",
                         "<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|150.0000|MVT|"
                         "Mouvement financier sans contrat ignoré : 01/09/2024, 150.00"}));
        // Taken: the late sale, the PPD range against the category price, the hand-made
        // casting, the campaign cap crossed halfway.
        QCOMPARE(
            db.rows(QStringLiteral("SELECT id, idcontrat, prorata, taux, brutad FROM tmpven "
                                   "ORDER BY idtmpven")),
            QStringList({"10701|107|100/100|10.0000|10.0000", "10801|108|100/100|10.0000|10.0000",
                         "11001|110|100/100|10.0000|10.0000", "11201|112|100/100|5.0000|3.0000",
                         "11202|112|100/100|10.0000|10.0000", "11301|113|50/100|10.0000|5.0000",
                         "11401|114|100/100|7.5000|30.0000"}));
        // A share that was not filled in counts as 0/1. The beneficiary keeps a row with 0.00
        // instead of vanishing from the statement.
        QCOMPARE(db.rows(QStringLiteral("SELECT partn, partd, benefshare FROM tmpbenef WHERE "
                                        "idcontrat = 107")),
                 QStringList{"0.000000|1.000000|0.00"});

        // 10b: B closed at 2024-12-31 after that run.
        QCOMPARE(db.exec(QStringLiteral(
                             "INSERT INTO ventespayees (idvente, idcontrat, datecloture, tardive) "
                             "VALUES (10801, 108, '2024-12-31', true); "
                             "UPDATE contrats SET datedernierecloture = '2024-12-31' WHERE "
                             "idcontrat = 108; "
                             "INSERT INTO benefcontrats (idbeneficiaire, idcontrat, solde, "
                             "datecloture) VALUES (100, 108, 0, '2024-12-31')"))
                     .error,
                 QString());
        // Shared by the three runs below, which ask for contract 108 only.
        const QString pieces = QStringLiteral("SELECT id, brutad FROM tmpven ORDER BY idtmpven");
        const QString notices = QStringLiteral("SELECT idvente, typ FROM tmperrors ORDER BY ser");
        // The period after the late sale was paid. The sale is recorded in ventespayees, so
        // neither a piece nor a message may come out, although its date is before the start here
        // as well.
        CALCULATE(db, QStringLiteral("{100}"), false, Dates, QStringLiteral("'2025-06-30'"),
                  QStringLiteral("{108}"));
        QCOMPARE(db.rows(pieces), QStringList());
        QCOMPARE(db.rows(notices), QStringList());
        // The period in which it was paid, calculated again: the recorded closure date equals the
        // end given here, so the sale comes back together with its message.
        CALCULATE(db, QStringLiteral("{100}"), true, QStringLiteral("'2024-07-01'"),
                  QStringLiteral("'2024-12-31'"), QStringLiteral("{108}"));
        QCOMPARE(db.rows(pieces), QStringList{"10801|10.0000"});
        QCOMPARE(db.rows(notices), QStringList({"10801|TARDIVE", "<null>|MVT"}));
        // The half-year the sale is dated in, 15/06/2024. It still must not appear, because it was
        // paid in the later statement; only 10802 belongs here.
        CALCULATE(db, QStringLiteral("{100}"), true, QStringLiteral("'2024-01-01'"),
                  QStringLiteral("'2024-06-30'"), QStringLiteral("{108}"));
        QCOMPARE(db.rows(pieces), QStringList{"10802|10.0000"});
        QCOMPARE(db.rows(notices), QStringList());
    }

    // The progress protocol: prefixes, integer values, their order; the trace in debug.
    void notices_data()
    {
        // options is the tail of an UPDATE on config, expected the notices in exact order, and
        // trace the phase names that should be found in debug.
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("trace");
        // The phases that leave a line in debug. Cross-collatéralisation and Terminé are sent as
        // status notices but leave no trace line, so they are not listed.
        const QStringList phases = {"Préparation", "Ventes et canaux", "Paliers et taux",
                                    "Réserves et SDRM", "Soldes des bénéficiaires"};
        // The max values come first, so a reader knows the totals before any progress arrives.
        // Example 1 has one beneficiary, contract and project and two sales. The three progress
        // counters are sent after each of the middle phases, including those that have not moved.
        QTest::newRow("progress") << ""
                                  << QStringList{"status: Préparation",
                                                 "maxbenef: 1",
                                                 "maxctr: 1",
                                                 "maxprj: 1",
                                                 "maxventes: 2",
                                                 "status: Ventes et canaux",
                                                 "progressvente: 2",
                                                 "progressprj: 0",
                                                 "progressctr: 0",
                                                 "status: Paliers et taux",
                                                 "progressvente: 2",
                                                 "progressprj: 1",
                                                 "progressctr: 0",
                                                 "status: Réserves et SDRM",
                                                 "progressvente: 2",
                                                 "progressprj: 1",
                                                 "progressctr: 1",
                                                 "status: Soldes des bénéficiaires",
                                                 "benef: 1 bénéficiaires",
                                                 "progressbenef: 1",
                                                 "status: Cross-collatéralisation",
                                                 "status: Terminé"}
                                  << phases;
        // Drops the max and progress lines only; status and benef remain, and so does the trace.
        QTest::newRow("no progress") << "debug_decomptes_noprogress = true"
                                     << QStringList{"status: Préparation",
                                                    "status: Ventes et canaux",
                                                    "status: Paliers et taux",
                                                    "status: Réserves et SDRM",
                                                    "status: Soldes des bénéficiaires",
                                                    "benef: 1 bénéficiaires",
                                                    "status: Cross-collatéralisation",
                                                    "status: Terminé"}
                                     << phases;
        // This option empties the trace in debug and does not touch the notices, so expected is
        // the same as in the row above.
        QTest::newRow("silent") << "debug_decomptes_completelysilent = true, "
                                   "debug_decomptes_noprogress = true"
                                << QStringList{"status: Préparation",
                                               "status: Ventes et canaux",
                                               "status: Paliers et taux",
                                               "status: Réserves et SDRM",
                                               "status: Soldes des bénéficiaires",
                                               "benef: 1 bénéficiaires",
                                               "status: Cross-collatéralisation",
                                               "status: Terminé"}
                                << QStringList();
        // Limits the trace to the phase of the beneficiaries. The calculation and its notices go
        // through every phase as before.
        QTest::newRow("beneficiaries only")
            << "debug_decomptes_onlyad = true, debug_decomptes_noprogress = true"
            << QStringList{"status: Préparation",
                           "status: Ventes et canaux",
                           "status: Paliers et taux",
                           "status: Réserves et SDRM",
                           "status: Soldes des bénéficiaires",
                           "benef: 1 bénéficiaires",
                           "status: Cross-collatéralisation",
                           "status: Terminé"}
            << QStringList{"Soldes des bénéficiaires"};
    }
    void notices()
    {
        QFETCH(QString, options);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, trace);
        OPEN_DB(db, QStringLiteral("example1.sql"));
        // The first row changes nothing and so tests the configuration as the fixtures leave it.
        if (!options.isEmpty())
            QCOMPARE(db.exec(QStringLiteral("UPDATE config SET ") + options).error, QString());
        QStringList received;
        // Replaces the silent receiver that open installed. Done after the database is ready, so
        // nothing from the setup scripts gets into the list.
        PQsetNoticeReceiver(db.conn(), collectNotice, &received);
        CALCULATE(db, QStringLiteral("{1}"), false, Dates, QStringLiteral("'2024-06-30'"));
        // Taken off again before the next queries, so received holds the notices of the run alone
        // and the connection keeps no pointer to a local list.
        PQsetNoticeReceiver(
            db.conn(), [](void *, const PGresult *) {}, nullptr);
        QCOMPARE(received, expected);
        // Anchored at both ends: a counter must be a bare whole number, so 2.0 or a trailing unit
        // would fail even if someone changed the expected list to match.
        const QRegularExpression counter(QStringLiteral("^(max|progress)[a-z]+: [0-9]+$"));
        for (const QString &notice : received)
            if (notice.startsWith(QLatin1String("max")) ||
                notice.startsWith(QLatin1String("progress")))
                QVERIFY2(counter.match(notice).hasMatch(), qPrintable(notice));
        // Each debug line starts with the phase name, then " : " and more text. Only the name is
        // compared.
        QStringList phases;
        for (const QString &line : db.rows(QStringLiteral("SELECT t FROM debug ORDER BY ser")))
            phases << line.section(QStringLiteral(" : "), 0, 0);
        QCOMPARE(phases, trace);
    }

    // Fatal errors give their text and SQLSTATE; the previous results stay whole.
    void badInput_data()
    {
        // setup is SQL run after a first good calculation. from and to are SQL expressions, which
        // is why dates carry quotes and NULL does not.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("beneficiaries");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sqlstate");
        // 22023 is the PostgreSQL code for an invalid parameter value.
        QTest::newRow("E2 no end") << ""
                                   << "{1}" << false << "'1900-01-01'"
                                   << "NULL"
                                   << "Date de fin de période non renseignée."
                                   << "22023";
        // The start is required when forced is true, as no earlier closure is used to derive it.
        QTest::newRow("E3 forced without start") << ""
                                                 << "{1}" << true << "NULL"
                                                 << "'2024-06-30'"
                                                 << "Date de début de période non renseignée."
                                                 << "22023";
        // One day too late is enough: the start is 1 July and the end 30 June.
        QTest::newRow("E4 start after end")
            << ""
            << "{1}" << true << "'2024-07-01'"
            << "'2024-06-30'"
            << "Période invalide : le début (01/07/2024) est après la fin (30/06/2024)."
            << "22023";
        // An id that matches no beneficiary is an error and not an empty result. P0002 is the code
        // for no data found.
        QTest::newRow("E5 no beneficiary") << ""
                                           << "{999}" << false << "'1900-01-01'"
                                           << "'2024-06-30'"
                                           << "Aucun bénéficiaire à calculer."
                                           << "P0002";
        QTest::newRow("E6 no configuration") << "DELETE FROM config"
                                             << "{1}" << false << "'1900-01-01'"
                                             << "'2024-06-30'"
                                             << "Configuration absente : la table Config est vide."
                                             << "P0002";
        // An amount of 1e20 passes the input checks and fails only in a later phase, when the work
        // tables have already been changed. The message gains the name of the phase, while the
        // SQLSTATE stays that of the original error.
        QTest::newRow("failure mid-run")
            << "INSERT INTO ventes (idvente, idsupport, qte, ppd, montant, datevente, idpays, "
               "iddistributeur) VALUES (5, 50, 1, 10, 1e20, '2024-06-01', 250, 1)"
            << "{1}" << false << "'1900-01-01'"
            << "'2024-06-30'"
            << "Erreur pendant « Réserves et SDRM » : numeric field overflow"
            << "22003";
    }
    void badInput()
    {
        QFETCH(QString, setup);
        QFETCH(QString, beneficiaries);
        QFETCH(bool, forced);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        QFETCH(QString, sqlstate);
        OPEN_DB(db, QStringLiteral("example1.sql"));
        // A good run first, so there are rows to lose; comparing empty tables would prove nothing.
        CALCULATE(db, QStringLiteral("{1}"), false, Dates, QStringLiteral("'2024-06-30'"));
        const QStringList before = db.rows(allRows());
        // Comes after the snapshot. It changes only config or ventes, so any difference in the
        // work tables at the end is due to the failed run.
        if (!setup.isEmpty())
            QCOMPARE(db.exec(setup).error, QString());
        // Called directly, because CALCULATE would end the test on the very error it waits for.
        // calculate also rolls back, which lets the next query run.
        const Result r = db.calculate(beneficiaries, forced, from, to);
        QCOMPARE(r.error, message);
        QCOMPARE(r.sqlstate, sqlstate);
        QCOMPARE(db.rows(allRows()), before);
    }

    // A cancel is not caught: the server's own text reaches the caller, nothing is kept.
    void cancelGivesTheServersText()
    {
        OPEN_DB(db, QStringLiteral("example1.sql"));
        CALCULATE(db, QStringLiteral("{1}"), false, Dates, QStringLiteral("'2024-06-30'"));
        // Taken before the lock is set, as the state the cancelled run has to leave untouched.
        const QStringList before = db.rows(allRows());
        // Another session holds the record of paid sales: the run waits on it.
        TestServer::PgConnPtr blocker = db.open(TestServer::passwordConnInfo(db.name()));
        // The transaction stays open, and with it the lock. ACCESS EXCLUSIVE conflicts even with
        // plain reads, so the run stops at ventespayees however short the calculation is.
        QCOMPARE(run(blocker.get(), QStringLiteral("BEGIN; LOCK TABLE ventespayees IN ACCESS "
                                                   "EXCLUSIVE MODE"))
                     .error,
                 QString());
        // Sent without waiting for the answer; PQexec would block here and the cancel could never
        // be sent. As a single statement outside a transaction block it is undone completely when
        // it fails.
        QVERIFY(PQsendQuery(db.conn(), "SELECT processdecomptesnew('{1}', '{}', false, "
                                       "'1900-01-01', '2024-06-30')"));
        // Gives the run time to start and reach the lock. A cancel that arrives when no statement
        // is running has no effect.
        QTest::qWait(300);
        PGcancel *cancel = PQgetCancel(db.conn());
        char buffer[256];
        // Success only means that the request was sent. Whether the statement was stopped shows in
        // the results read below.
        QVERIFY(PQcancel(cancel, buffer, sizeof buffer));
        PQfreeCancel(cancel);
        QString error;
        QString sqlstate;
        // Results have to be read until PQgetResult returns null, otherwise the connection refuses
        // the next command.
        while (PGresult *res = PQgetResult(db.conn())) {
            if (PQresultStatus(res) == PGRES_FATAL_ERROR) {
                error = QString::fromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY));
                sqlstate = QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE));
            }
            PQclear(res);
        }
        // Ends the blocking transaction and frees the table before the work tables are read.
        run(blocker.get(), QStringLiteral("ROLLBACK"));
        QCOMPARE(error, QStringLiteral("canceling statement due to user request"));
        // 57014 is the code for a cancelled query. Had the function caught it, the message would
        // carry a phase name as in the mid-run case of badInput.
        QCOMPARE(sqlstate, QStringLiteral("57014"));
        QCOMPARE(db.rows(allRows()), before);
    }

    // Calculating twice leaves one set of rows; the old entry point gives the same numbers.
    void twoRunsLeaveOneSet()
    {
        OPEN_DB(db, QStringLiteral("example10.sql"));
        // Example 10 is used because its run writes messages as well as amounts, so duplicates
        // would show in tmperrors too.
        CALCULATE(db, QStringLiteral("{100}"), false, Dates, QStringLiteral("'2024-12-31'"));
        const QStringList first = db.rows(allRows());
        CALCULATE(db, QStringLiteral("{100}"), false, Dates, QStringLiteral("'2024-12-31'"));
        QCOMPARE(db.rows(allRows()), first);
        // The older way in three steps: clear the work tables, fill in the beneficiaries, then
        // calculate. preparedb must come first, since it empties the list that the second step
        // fills.
        QCOMPARE(db.exec(QStringLiteral("SELECT preparedb(); "
                                        "INSERT INTO tmplistebenefs (idbeneficiaire) VALUES (100); "
                                        "SELECT processdecomptes(false, '1900-01-01', "
                                        "'2024-12-31')"))
                     .error,
                 QString());
        // This covers the messages and the number of debug lines as well as the amounts.
        QCOMPARE(db.rows(allRows()), first);
    }

    // Both currency roundings agree: half to even after 4 decimals.
    void arrondisAgree_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // arrondis: 4 decimals, then cents
        QTest::addColumn<QString>("direct");   // arrondi_pair to cents at once
        // An exact tie between 0.12 and 0.13 goes to the even digit, 0.12. In the next row the tie
        // between 0.13 and 0.14 goes up for the same reason.
        QTest::newRow("0.125") << "0.125"
                               << "0.12"
                               << "0.12";
        QTest::newRow("0.135") << "0.135"
                               << "0.14"
                               << "0.14";
        QTest::newRow("2.675") << "2.675"
                               << "2.68"
                               << "2.68";
        // Here the two ways part. arrondis first rounds to four decimals, 0.1250, and then meets a
        // tie that goes to 0.12. In one step 0.12505 lies above the tie and gives 0.13.
        QTest::newRow("0.12505") << "0.12505"
                                 << "0.12"
                                 << "0.13";
        // Negative values mirror the positive ones, as ties go to the even digit and not toward
        // plus infinity.
        QTest::newRow("-0.125") << "-0.125"
                                << "-0.12"
                                << "-0.12";
        QTest::newRow("-0.135") << "-0.135"
                                << "-0.14"
                                << "-0.14";
        QTest::newRow("-2.675") << "-2.675"
                                << "-2.68"
                                << "-2.68";
        QTest::newRow("-0.12505") << "-0.12505"
                                  << "-0.12"
                                  << "-0.13";
        // arrondis turns NULL into 0.00, whereas arrondi_pair passes it on. Replacing one with the
        // other changes sums over missing values.
        QTest::newRow("NULL") << "NULL"
                              << "0.00"
                              << "<null>";
    }
    void arrondisAgree()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(QString, direct);
        // No example script is needed, as only the functions are called.
        OPEN_DB(db);
        // The double precision form gets its own column because 2.675 has no exact binary value;
        // rounding to four decimals first restores the tie, so it agrees with the numeric form.
        QCOMPARE(db.rows(QStringLiteral("SELECT public.arrondis(%1::numeric), "
                                        "public.arrondis(%1::double precision), "
                                        "arrondi_pair(%1::numeric, 2)")
                             .arg(input)),
                 QStringList{expected + QLatin1Char('|') + expected + QLatin1Char('|') + direct});
    }

    // Two login roles (members of an owner role) and a superuser calculate at once; each sees
    // only its rows, before and after the others commit; the same role twice gets E1.
    void workTablesPerUser()
    {
        OPEN_DB(db, QStringLiteral("example10.sql"));
        const QString password = QStringLiteral("stmt-test-pw");
        // Roles belong to the whole server and not to one database, so a new database does not
        // remove those of an earlier run; hence the DROP statements in front. The login roles get
        // their rights only through membership in stmt_owner.
        const QString roles =
            QStringLiteral("DROP ROLE IF EXISTS stmt_user_a; DROP ROLE IF EXISTS stmt_user_b; "
                           "DROP ROLE IF EXISTS stmt_owner; "
                           "CREATE ROLE stmt_owner NOLOGIN; "
                           "GRANT USAGE ON SCHEMA mirvo, public TO stmt_owner; "
                           "GRANT ALL ON ALL TABLES IN SCHEMA mirvo, public TO stmt_owner; "
                           "GRANT ALL ON ALL SEQUENCES IN SCHEMA mirvo, public TO stmt_owner; "
                           "CREATE ROLE stmt_user_a LOGIN PASSWORD '%1' IN ROLE stmt_owner; "
                           "CREATE ROLE stmt_user_b LOGIN PASSWORD '%1' IN ROLE stmt_owner");
        QCOMPARE(db.exec(roles.arg(password)).error, QString());
        // DROP OWNED withdraws the rights granted in this database. Without it DROP ROLE would
        // refuse, because objects still depend on the role.
        const auto dropRoles = [&db] {
            db.exec(QStringLiteral("DROP OWNED BY stmt_user_a, stmt_user_b, stmt_owner; "
                                   "DROP ROLE stmt_user_a; DROP ROLE stmt_user_b; "
                                   "DROP ROLE stmt_owner"));
        };
        // Two sessions for the first role and one for the second; the superuser uses the main
        // connection.
        TestServer::PgConnPtr a = db.open(connInfoFor(db.name(), "stmt_user_a", password));
        TestServer::PgConnPtr a2 = db.open(connInfoFor(db.name(), "stmt_user_a", password));
        TestServer::PgConnPtr b = db.open(connInfoFor(db.name(), "stmt_user_b", password));
        // One check for the three connections, since open stores its failure in db.
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        PGconn *super = db.conn();

        // Row counts of the seven views as one text, such as 1/14/7 and so on, read through the
        // names each user works with.
        const QString own = QStringLiteral(
            "SELECT (SELECT count(*) FROM tmplistebenefs) || '/' || "
            "(SELECT count(*) FROM tmpctr) || '/' || (SELECT count(*) FROM tmpven) || '/' || "
            "(SELECT count(*) FROM tmpbenef) || '/' || (SELECT count(*) FROM tmpprojets) || '/' "
            "|| (SELECT count(*) FROM tmperrors) || '/' || (SELECT count(*) FROM debug)");
        // Reads the tables behind the views, where the rows of all users lie side by side, marked
        // by username. It is run by the superuser at the end to count what belongs to the other
        // two.
        const QString others = QStringLiteral(
            "SELECT (SELECT count(*) FROM tmpw_listebenefs WHERE username <> session_user) + "
            "(SELECT count(*) FROM tmpw_ctr WHERE username <> session_user) + "
            "(SELECT count(*) FROM tmpw_ven WHERE username <> session_user) + "
            "(SELECT count(*) FROM tmpw_benef WHERE username <> session_user) + "
            "(SELECT count(*) FROM tmpw_projets WHERE username <> session_user) + "
            "(SELECT count(*) FROM tmpw_errors WHERE username <> session_user) + "
            "(SELECT count(*) FROM tmpw_debug WHERE username <> session_user)");
        // Written out instead of using calculate, which would commit at once; the first session
        // has to stay inside its transaction.
        const QString call = QStringLiteral(
            "SELECT processdecomptesnew('{100}', '{}', false, '1900-01-01', '2024-12-31')");

        // A keeps its transaction open while B and the superuser calculate and commit.
        QCOMPARE(run(a.get(), QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ")).error,
                 QString());
        QCOMPARE(run(a.get(), call).error, QString());
        // Read inside the open transaction, so these are rows that no other session can see yet.
        const QString counts = run(a.get(), own).value();
        // No count may be zero, as equal zeros would say nothing about keeping users apart.
        QVERIFY2(!counts.contains(QLatin1String("/0")) && !counts.startsWith(QLatin1Char('0')),
                 qPrintable(counts));
        // The same role on another connection meanwhile: E1.
        const Result twice = run(a2.get(), call);
        // The second session is refused at once and does not wait for the first to finish. 55P03
        // is the code for a lock that is not available.
        QCOMPARE(twice.error, QStringLiteral("Un calcul de décomptes est déjà en cours pour "
                                             "l'utilisateur stmt_user_a."));
        QCOMPARE(twice.sqlstate, QStringLiteral("55P03"));
        // Succeeds while the first session is still open, so the exclusion is per role and does
        // not cover the whole server.
        QCOMPARE(StatementDb::calculate(b.get(), QStringLiteral("{100}"), false, Dates,
                                        QStringLiteral("'2024-12-31'"))
                     .error,
                 QString());
        QCOMPARE(StatementDb::calculate(super, QStringLiteral("{100}"), false, Dates,
                                        QStringLiteral("'2024-12-31'"))
                     .error,
                 QString());
        // Commits of the other two must not add to or remove from what the first session sees.
        QCOMPARE(run(a.get(), own).value(), counts);
        QCOMPARE(run(a.get(), QStringLiteral("COMMIT")).error, QString());
        // All three calculated the same input, so each must see the same counts and not the sum of
        // the three.
        for (PGconn *conn : {a.get(), b.get(), super}) {
            QCOMPARE(run(conn, own).value(), counts);
            // Contracts 101 to 114 make 14 rows per user in the underlying table.
            QCOMPARE(run(conn, QStringLiteral("SELECT count(*) FROM tmpw_ctr WHERE username = "
                                              "session_user"))
                         .value(),
                     QStringLiteral("14"));
        }
        int total = 0;
        for (const QString &count : counts.split(QLatin1Char('/')))
            total += count.toInt();
        // The superuser sees its own rows excluded, so the rows of two users remain: twice the sum
        // of the seven counts.
        QCOMPARE(run(super, others).value(), QString::number(2 * total));
        // Through the views a role changes only its own rows.
        const QString sum = QStringLiteral("SELECT sum(brutad) FROM tmpven");
        // Kept for comparison, since the update below has no WHERE and would reach every row the
        // view lets through.
        const QString sumOfA = run(a.get(), sum).value();
        QCOMPARE(run(b.get(), QStringLiteral("UPDATE tmpven SET brutad = 0")).error, QString());
        QCOMPARE(run(b.get(), sum).value(), QStringLiteral("0.0000"));
        QCOMPARE(run(a.get(), sum).value(), sumOfA);
        QCOMPARE(run(super, sum).value(), sumOfA);
        // preparedb of B leaves the others' rows.
        QCOMPARE(run(b.get(), QStringLiteral("SELECT preparedb()")).error, QString());
        QCOMPARE(run(b.get(), own).value(), QStringLiteral("0/0/0/0/0/0/0"));
        QCOMPARE(run(a.get(), own).value(), counts);
        QCOMPARE(run(super, own).value(), counts);
        // The sessions of both roles are closed before the roles are dropped.
        a.reset();
        a2.reset();
        b.reset();
        dropRoles();
    }

    // The names the C++ readers use are the views' columns, in their order.
    void workTableNames_data()
    {
        // One row per work table, so a mismatch is reported under the name of the table.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        // Generic because the column lists are arrays of different lengths and so of different
        // types. The names are turned into a QStringList to be compared with query rows.
        const auto add = [](const char *table, const auto &columns) {
            QStringList names;
            for (const char *column : columns)
                names << QString::fromLatin1(column);
            QTest::newRow(table) << QString::fromLatin1(table) << names;
        };
        namespace w = worktables;
        // Table and column names come from the header the application compiles with, so a change
        // on one side alone fails here.
        add(w::listebenefs::table, w::listebenefs::columns);
        add(w::benef::table, w::benef::columns);
        add(w::ctr::table, w::ctr::columns);
        add(w::ven::table, w::ven::columns);
        add(w::projets::table, w::projets::columns);
        add(w::errors::table, w::errors::columns);
        add(w::debug::table, w::debug::columns);
    }
    void workTableNames()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        OPEN_DB(db);
        // Sorted by position, which makes the order of the columns part of the comparison; a set
        // of equal names in another order fails.
        QCOMPARE(db.rows(QStringLiteral("SELECT column_name FROM information_schema.columns "
                                        "WHERE table_schema = 'mirvo' AND table_name = '%1' "
                                        "ORDER BY ordinal_position")
                             .arg(table)),
                 columns);
    }

    // The checks every run passes, over about 300 generated contracts, and the same rows
    // whatever the order in which the sales were inserted.
    void generatedContracts()
    {
        // Sales carry their own idvente, so both databases hold identical rows and only the order
        // of insertion differs. The placeholder takes nothing for ascending or DESC for descending
        // order.
        const QString insert = QStringLiteral(
            "SELECT gen_statement_catalogue(300, 7); "
            "INSERT INTO ventes (idvente, idsupport, idtitre, tors, qte, montant, ppd, datevente, "
            "idpays, iddistributeur, isstream) SELECT * FROM gen_statement_sales(300, 6000, 7) "
            "ORDER BY idvente %1");
        OPEN_DB(db, QStringLiteral("generated.sql"));
        QCOMPARE(db.exec(insert.arg(QString())).error, QString());
        // The text form of the array, {1,2,...}, is what calculate expects as its list of
        // beneficiaries.
        const QString everyone =
            db.rows(QStringLiteral("SELECT array_agg(idbeneficiaire ORDER BY 1) FROM "
                                   "beneficiaires"))
                .value(0);
        // The numbered checks below select the rows that break a rule, so an empty list is a pass
        // and a failure names the contract or sale concerned.
        CALCULATE(db, everyone, false, Dates, QStringLiteral("'2024-12-31'"));
        // More pieces than the 6000 sales, as boxes and tier limits cut one sale into several.
        QVERIFY(db.rows(QStringLiteral("SELECT count(*) FROM tmpven")).value(0).toInt() > 6000);
        // Every generated contract has a row, with sales or without.
        QCOMPARE(db.rows(QStringLiteral("SELECT count(*) FROM tmpctr")), QStringList{"300"});
        // The generator reaches the cases it is for.
        QCOMPARE(db.rows(QStringLiteral(
                     "SELECT bool_and(x) FROM (VALUES "
                     "((SELECT count(*) > 100 FROM tmpven WHERE numpalier > 1)), "
                     "((SELECT count(*) > 10 FROM tmpven WHERE pubindicator)), "
                     "((SELECT count(*) > 10 FROM tmpven WHERE isstream)), "
                     "((SELECT count(*) > 10 FROM tmpven WHERE ajustsup < 1)), "
                     "((SELECT count(*) > 10 FROM tmpven WHERE retours > 0)), "
                     "((SELECT count(*) > 10 FROM tmpctr WHERE totalsdrm > 0)), "
                     "((SELECT count(*) > 10 FROM tmpctr WHERE ppr > 0)), "
                     "((SELECT count(*) > 10 FROM tmpbenef WHERE nsolde <> solde)), "
                     "((SELECT count(*) > 10 FROM tmpbenef WHERE partd = 6))) v (x)")),
                 QStringList{"t"});

        // 1. The shares of every contract add up to its total to the cent.
        QCOMPARE(db.rows(QStringLiteral(
                     "SELECT c.idcontrat FROM tmpctr c JOIN tmpbenef b USING (idcontrat) "
                     "GROUP BY c.idcontrat, c.brut, c.retours, c.ppr, c.totalsdrm "
                     "HAVING sum(b.benefshare) <> arrondis(c.brut - c.retours + c.ppr - "
                     "c.totalsdrm)")),
                 QStringList());
        // 2. Contract totals from the pieces; mechanical rights object by object.
        QCOMPARE(db.rows(QStringLiteral(
                     "SELECT c.idcontrat FROM tmpctr c WHERE "
                     "c.brut <> COALESCE((SELECT sum(brutad) FROM tmpven v "
                     "WHERE v.idcontrat = c.idcontrat), 0) "
                     "OR c.retours <> COALESCE((SELECT sum(retours) FROM tmpven v "
                     "WHERE v.idcontrat = c.idcontrat), 0) "
                     "OR EXISTS (SELECT 1 FROM tmpbenef b WHERE b.idcontrat = c.idcontrat "
                     "AND b.droits <> c.brut - c.retours + c.ppr - c.totalsdrm) "
                     "OR c.totalsdrm <> COALESCE((SELECT sum(arrondi_pair(o.s * o.r / 100, 4)) "
                     "FROM (SELECT v.uniqueobjectid, z.col, sum(z.b) AS s, min(z.r) AS r "
                     "FROM tmpven v CROSS JOIN LATERAL (VALUES "
                     "('fr', v.assiettesdrm_fr, c.tauxsdrmfr), "
                     "('etr', v.assiettesdrm_etr, c.tauxsdrmetr), "
                     "('frs', v.assiettesdrm_fr_special, c.tauxsdrmfr_special), "
                     "('etrs', v.assiettesdrm_etr_special, c.tauxsdrmetr_special)) z (col, b, r) "
                     "WHERE v.idcontrat = c.idcontrat GROUP BY 1, 2) o "
                     "WHERE o.s > 0 AND o.r > 0), 0)")),
                 QStringList());
        // 3. The pieces of a row add up to it exactly, as stored.
        QCOMPARE(db.rows(QStringLiteral(
                     "SELECT p.id, p.idcontrat, p.uniqueobjectid FROM (SELECT v.id, v.idcontrat, "
                     "v.uniqueobjectid, sum(v.qte) AS q, sum(v.qteinitiale) AS qi, "
                     "sum(v.montant) AS m, min(v.ajustsup) AS a, min(v.equivalence) AS e, "
                     "sum(v.qteeqtoadd) AS eq, sum(v.capourventesanterieures) AS ca "
                     "FROM tmpven v GROUP BY 1, 2, 3) p JOIN ventes s ON s.idvente = p.id "
                     "WHERE p.q <> s.qte OR p.qi <> s.qte "
                     "OR p.m <> arrondi_pair(s.montant::numeric * p.a, 4) "
                     "OR p.eq <> COALESCE(arrondi_pair(s.qte / p.e, 4), 0) "
                     "OR p.ca <> arrondi_pair(s.montant::numeric * p.a, 4)")),
                 QStringList());
        // 4. Balances: each row's, each group's, no sign changed.
        QCOMPARE(db.rows(QStringLiteral("SELECT idtmpbenef FROM tmpbenef WHERE solde <> "
                                        "benefshare + soldepre - mvts OR nsolde * solde < 0")),
                 QStringList());
        // Setting off moves amounts between the contracts of a group and must neither create nor
        // lose any. Ann in example 3 shows it: -50 + 90 equals 0 + 40.
        QCOMPARE(db.rows(QStringLiteral("SELECT idbeneficiaire, idsoc, lettrage FROM tmpbenef "
                                        "GROUP BY 1, 2, 3 HAVING sum(solde) <> sum(nsolde)")),
                 QStringList());
        // 5. The same rows for the sales inserted in reverse order.
        const QStringList rows = db.rows(allRows());
        // A second database next to the first, which stays open; its catalogue comes from the same
        // generator arguments.
        OPEN_DB(reverse, QStringLiteral("generated.sql"));
        QCOMPARE(reverse.exec(insert.arg(QStringLiteral("DESC"))).error, QString());
        // The list of beneficiaries from the first database is valid here because the catalogue is
        // the same.
        CALCULATE(reverse, everyone, false, Dates, QStringLiteral("'2024-12-31'"));
        const QStringList reversed = reverse.rows(allRows());
        // Sizes first, so the loop cannot read past the end of the shorter list. Comparing row by
        // row then shows the first row that differs instead of two whole lists.
        QCOMPARE(reversed.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            QCOMPARE(reversed.at(i), rows.at(i));
    }

    // The upgrade records what the closures made before it paid: sales dated up to the last
    // closing that belong to the contract by their object, not later ones.
    void upgradeRecordsPaidSales()
    {
        OPEN_DB(db, QStringLiteral("example2.sql"));
        // Sale 14 is on a support of the contract, 15 on the box, 16 on a title, and 17 is dated
        // one day after the closure. Removing step 4 from dbversion makes upgradedb do that step
        // again. The schema setting is local to its transaction, so everything stands between
        // BEGIN and COMMIT.
        QCOMPARE(db.exec(QStringLiteral(
                             "INSERT INTO titres (idtitre, nom) VALUES (610, 'Titre 610'); "
                             "INSERT INTO titrecontrat (idtitre, idcontrat) VALUES (610, 20); "
                             "INSERT INTO ventes (idvente, idsupport, idtitre, tors, qte, montant, "
                             "ppd, datevente, idpays, iddistributeur) VALUES "
                             "(14, 61, NULL, 'S', 1, 1, 20, '2024-05-01', 250, 1), "
                             "(15, 60, NULL, 'S', 1, 1, 20, '2024-06-30', 250, 1), "
                             "(16, NULL, 610, 'T', 1, 1, 20, '2024-01-01', 250, 1), "
                             "(17, 61, NULL, 'S', 1, 1, 20, '2024-07-01', 250, 1); "
                             "BEGIN; "
                             "SELECT set_config('myvars.schema', 'mirvo,public', true); "
                             "DELETE FROM dbversion WHERE step = 4; SELECT upgradedb(); COMMIT"))
                     .error,
                 QString());
        // Sale 15 is dated on the day of the closure itself and is recorded, so the limit is
        // inclusive. As a box it covers two supports but gets one row.
        QCOMPARE(db.rows(QStringLiteral("SELECT idvente, idcontrat, datecloture, tardive, "
                                        "idcalculation FROM ventespayees ORDER BY 1")),
                 QStringList({"14|20|2024-06-30|f|<null>", "15|20|2024-06-30|f|<null>",
                              "16|20|2024-06-30|f|<null>"}));
        // Those sales are not paid again; the later one is.
        CALCULATE(db, QStringLiteral("{2}"), false, Dates, QStringLiteral("'2024-12-31'"));
        // DISTINCT because a box sale has a piece for each support.
        QCOMPARE(db.rows(QStringLiteral("SELECT DISTINCT id FROM tmpven ORDER BY 1")),
                 QStringList({"11", "12", "13", "17"}));
    }
};

// Gives the tests a QCoreApplication without a graphical platform, so they also run on a machine
// with no display.
QTEST_GUILESS_MAIN(TstStatements)
#include "tst_statements.moc"
