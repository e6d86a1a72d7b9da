/*
 * Checks how the statement helpers of TDM and TDMQ report failures, bind parameters and look up
 * tables and constraints on a PostgreSQL test server. Before each test and each data row, init
 * builds a fresh database and both helper objects, which share one connection and one notifier
 * that records what a user would be shown. The table-driven tests name a helper as text, runHelper
 * calls it, and the test compares the value given, the messages recorded and the exception raised.
 * Afterwards cleanup takes the objects down in the reverse order.
 */
#include "core/pgconnectparams.h"
#include "core/statementerror.h"
#include "core/tdm.h"
#include "core/tdmq.h"
#include "tests/core/coretestdb.h"

#include "platform/db/dberror.h"

#include <QTest>

// QTest keeps column values in a QVariant, so the metatype must be declared before addColumn and
// QFETCH first use Variant.
Q_DECLARE_METATYPE(Variant)

namespace {

// Tells which exception left a helper. Messages are checked apart from it, because a helper may
// show an error, raise it, or do both; Nothing therefore also covers an error that was shown and
// then swallowed.
enum class Raised { Nothing, DbError, StatementError };

// Runs one helper by its name and returns the value it gave (Empty for those that give none).
Variant runHelper(TDM &dm, TDMQ &dmq, const QString &helper, const QString &sql,
                  const QStringList &names, const QList<Variant> &values)
{
    // ExecRequete takes the statement alone, so names and values are ignored on this branch and
    // its data rows leave them empty.
    if (helper == QLatin1String("TDM.ExecRequete")) {
        dm.ExecRequete(sql);
    } else if (helper == QLatin1String("TDM.ExecRequeteP")) {
        dm.ExecRequeteP(sql, names, values);
    } else if (helper == QLatin1String("TDM.OpenRequeteP")) {
        dm.OpenRequeteP(sql, names, values);
        // A closed query gives Empty instead of 0, which keeps a failed open apart from one that
        // succeeded without rows.
        return dm.qAlter().isValid() ? Variant(dm.qAlter().rowCount()) : Variant();
    } else if (helper == QLatin1String("TDM.SelectValue")) {
        return dm.SelectValue(sql, names, values);
    } else if (helper == QLatin1String("TDMQ.ExecRequeteP")) {
        dmq.ExecRequeteP(sql, names, values);
    } else if (helper == QLatin1String("TDMQ.OpenRequeteP")) {
        dmq.OpenRequeteP(sql, names, values);
        return dmq.q().isValid() ? Variant(dmq.q().rowCount()) : Variant();
    } else if (helper == QLatin1String("TDMQ.GetValueP")) {
        return dmq.GetValueP(sql, names, values);
    } else {
        // Aborts the whole run, so a misspelt helper name in a data row cannot pass as a helper
        // that gives Empty.
        qFatal("unknown helper");
    }
    return Variant();
}

} // namespace

// The macro specialises a Qt template and so has to stand at global scope, outside the unnamed
// namespace that holds Raised.
Q_DECLARE_METATYPE(Raised)

class TestStatementHelpers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void errorPolicies_data();
    void errorPolicies();
    void binding_data();
    void binding();
    void lostConnection();
    void tableExists_data();
    void tableExists();
    void constraintExists();

private:
    // Declared ahead of the two helpers, which are built on its connection: members are destroyed
    // in reverse order, so the database goes last even without cleanup.
    std::unique_ptr<CoreTestDb> m_db;
    // Lives as long as the test object and not just for one row, so init has to empty it each
    // time.
    RecordingNotifier m_notifier;
    PgConnectParams m_params;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TDMQ> m_dmq;
};

// QTest calls this before each data row as well, so a row that inserts or closes the connection
// leaves nothing behind for the next one.
void TestStatementHelpers::init()
{
    if (!TestServer::isAvailable())
        QSKIP("no test server (run through ./test.sh)");
    m_db = std::make_unique<CoreTestDb>();
    QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
    // The single row with id 1 is what the data rows count on: opening the table gives one row, id
    // 42 finds nothing, and inserting id 1 again breaks the primary key, which PostgreSQL names
    // items_pkey by default.
    QCOMPARE(m_db->exec({QStringLiteral("CREATE TABLE coretest.items (id integer PRIMARY KEY, "
                                        "name text)"),
                         QStringLiteral("INSERT INTO coretest.items VALUES (1, 'one')")}),
             QString());
    m_params = PgConnectParams();
    // With coretest first, tableExists can expect TDM to find castings without a schema prefix.
    m_params.schema = QStringLiteral("coretest,public");
    m_dm = std::make_unique<TDM>(m_db->connection(), m_notifier, m_params, QString());
    m_dmq = std::make_unique<TDMQ>(m_db->connection(), m_notifier);
    // Drops whatever was recorded by an earlier row or while the helpers were being built, so that
    // the tests can compare the full list of messages.
    m_notifier.clear();
}

void TestStatementHelpers::cleanup()
{
    // The helpers go before the database whose connection they were given.
    m_dmq.reset();
    m_dm.reset();
    m_db.reset();
}

// Each row: a helper, its statement and parameters, then what the user is shown, what reaches
// the caller and the value given (for the opens: the number of rows, Empty when closed).
void TestStatementHelpers::errorPolicies_data()
{
    QTest::addColumn<QString>("helper");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<Variant>>("values");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<Raised>("raised");
    QTest::addColumn<Variant>("result");

    // Run through several helpers below, so that the rows differ in the helper's policy and not in
    // the error.
    const QString bad = QStringLiteral("SELECT * FROM nosuchtable");
    // The last line is the server's own text, so the comparison needs a server that answers in
    // English.
    const QString badText = QStringLiteral("Erreur SQL\nSELECT * FROM nosuchtable\n"
                                           "relation \"nosuchtable\" does not exist");
    // Collides with the row inserted by init, since dupValues binds 1 to :id.
    const QString dup = QStringLiteral("INSERT INTO items (id, name) VALUES (:id, :name)");
    const QList<Variant> dupValues{Variant(1), Variant(QStringLiteral("again"))};
    const QStringList dupNames{QStringLiteral("id"), QStringLiteral("name")};

    QTest::newRow("ExecRequete shows and goes on")
        << "TDM.ExecRequete" << bad << QStringList() << QList<Variant>() << QStringList{badText}
        << Raised::Nothing << Variant();
    // Building the message with successive QString::arg calls would replace the %1 and %2 that
    // belong to the statement; this row fails if that happens.
    QTest::newRow("percent signs in the statement are shown as they stand")
        << "TDM.ExecRequete"
        << "SELECT '%1 %2' FROM nosuchtable" << QStringList() << QList<Variant>()
        << QStringList{"Erreur SQL\nSELECT '%1 %2' FROM nosuchtable\n"
                       "relation \"nosuchtable\" does not exist"}
        << Raised::Nothing << Variant();
    // Unlike ExecRequete above, this helper does both: the message is recorded and DbError still
    // reaches the caller.
    QTest::newRow("TDM.ExecRequeteP shows and raises")
        << "TDM.ExecRequeteP" << bad << QStringList() << QList<Variant>() << QStringList{badText}
        << Raised::DbError << Variant();
    QTest::newRow("TDM.OpenRequeteP shows and leaves the query closed")
        << "TDM.OpenRequeteP" << bad << QStringList() << QList<Variant>() << QStringList{badText}
        << Raised::Nothing << Variant();
    QTest::newRow("SelectValue shows and gives Empty")
        << "TDM.SelectValue" << bad << QStringList() << QList<Variant>() << QStringList{badText}
        << Raised::Nothing << Variant();
    // No row gives Null, while the failed statement above gives Empty, so a caller can tell the
    // two apart by the type.
    QTest::newRow("SelectValue without a row gives Null")
        << "TDM.SelectValue"
        << "SELECT name FROM items WHERE id=:id" << QStringList{"id"} << QList<Variant>{Variant(42)}
        << QStringList() << Raised::Nothing << Variant::null();
    // The statement has :ID and the list has id, so the row also pins that parameter names match
    // without regard to case.
    QTest::newRow("SelectValue of a row")
        << "TDM.SelectValue"
        << "SELECT name FROM items WHERE id=:ID" << QStringList{"id"} << QList<Variant>{Variant(1)}
        << QStringList() << Raised::Nothing << Variant(QStringLiteral("one"));
    // With no names given, neither the :: cast nor the colons inside the quoted texts may be taken
    // for parameters.
    QTest::newRow("empty lists run the statement unchanged")
        << "TDM.SelectValue"
        << "SELECT 'a:b'::text || ':x'" << QStringList() << QList<Variant>() << QStringList()
        << Raised::Nothing << Variant(QStringLiteral("a:b:x"));
    QTest::newRow("TDM.OpenRequeteP opens the rows")
        << "TDM.OpenRequeteP"
        << "SELECT * FROM items" << QStringList() << QList<Variant>() << QStringList()
        << Raised::Nothing << Variant(1);
    // The counts are compared before anything is sent, so the failure is a StatementError and the
    // user is shown nothing.
    QTest::newRow("two names and three values")
        << "TDM.ExecRequeteP"
        << "SELECT :a, :b" << QStringList{"a", "b"}
        << QList<Variant>{Variant(1), Variant(2), Variant(3)} << QStringList()
        << Raised::StatementError << Variant();
    QTest::newRow("inconsistent lists in SelectValue are raised too")
        << "TDM.SelectValue"
        << "SELECT :a" << QStringList{"a"} << QList<Variant>() << QStringList()
        << Raised::StatementError << Variant();
    // Here the counts agree, one name and one value, but :b is not in the statement. That gives a
    // DbError without a message, and it leaves even OpenRequeteP, which swallows the server's
    // errors.
    QTest::newRow("a name the statement does not have")
        << "TDM.OpenRequeteP"
        << "SELECT :a" << QStringList{"b"} << QList<Variant>{Variant(1)} << QStringList()
        << Raised::DbError << Variant();
    // ExecRequeteP of TDMQ puts the SQLSTATE code first, then the message, the detail and finally
    // the statement. The blank before the first line break belongs to the expected text.
    QTest::newRow("TDMQ server error: code, detail and statement, then goes on")
        << "TDMQ.ExecRequeteP" << dup << dupNames << dupValues
        << QStringList{QStringLiteral("Erreur SQL (23505) : duplicate key value violates unique "
                                      "constraint \"items_pkey\" \nKey (id)=(1) already "
                                      "exists.\n") +
                       dup}
        << Raised::Nothing << Variant();
    // The same failure through TDM has the statement in the middle and neither code nor detail,
    // and it is raised after being shown.
    QTest::newRow("TDM.ExecRequeteP of the same duplicate raises")
        << "TDM.ExecRequeteP" << dup << dupNames << dupValues
        << QStringList{QStringLiteral("Erreur SQL\n") + dup +
                       QStringLiteral("\nduplicate key value violates unique constraint "
                                      "\"items_pkey\"")}
        << Raised::DbError << Variant();
    // The open and value helpers of TDMQ word the error as TDM does, without the code that its
    // ExecRequeteP shows.
    QTest::newRow("TDMQ.OpenRequeteP shows and goes on")
        << "TDMQ.OpenRequeteP" << bad << QStringList() << QList<Variant>() << QStringList{badText}
        << Raised::Nothing << Variant();
    QTest::newRow("TDMQ.GetValueP shows and gives Empty")
        << "TDMQ.GetValueP" << bad << QStringList() << QList<Variant>() << QStringList{badText}
        << Raised::Nothing << Variant();
    // The name :v is directly followed by a :: cast, so the parser has to end the name at the
    // second colon. The comparison gives true when the value arrives as NULL.
    QTest::newRow("TDMQ binds Null as NULL")
        << "TDMQ.GetValueP"
        << "SELECT :v::text IS NULL" << QStringList{"v"} << QList<Variant>{Variant::null()}
        << QStringList() << Raised::Nothing << Variant(true);
    QTest::newRow("TDMQ inconsistent lists")
        << "TDMQ.GetValueP"
        << "SELECT :a" << QStringList{"a", "b"} << QList<Variant>{Variant(1)} << QStringList()
        << Raised::StatementError << Variant();
}

void TestStatementHelpers::errorPolicies()
{
    QFETCH(QString, helper);
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    QFETCH(QList<Variant>, values);
    QFETCH(Raised, raised);
    QFETCH(Variant, result);

    // When the helper raises, the assignment below does not take place and value stays Empty,
    // which is why the raising rows expect Variant() as their result.
    Raised got = Raised::Nothing;
    Variant value;
    QString raisedText;
    try {
        value = runHelper(*m_dm, *m_dmq, helper, sql, names, values);
    } catch (const db::DbError &e) {
        got = Raised::DbError;
        raisedText = e.message();
    } catch (const StatementError &e) {
        got = Raised::StatementError;
        raisedText = e.message();
    }
    QCOMPARE(got, raised);
    QTEST(shownTexts(m_notifier), "shown");
    // Compared on its own so that Empty and Null, the outcomes of a failed and of a rowless
    // SelectValue, cannot be taken for each other.
    QCOMPARE(value.type(), result.type());
    QCOMPARE(value, result);
    // The text begins with ExecRequete whichever helper was called, and ends with the statement as
    // it was passed in.
    if (raised == Raised::StatementError && names.size() != values.size())
        QCOMPARE(raisedText, QStringLiteral("ExecRequete: Nombre de paramètres incohérent ") + sql);
    // The shared connection is usable afterwards.
    QCOMPARE(m_dm->SelectValue(QStringLiteral("SELECT 7"), {}, {}), Variant(7));
}

// Each row: a helper, one value bound to :v, then the type the server received (empty when
// the value is refused) and the refusal's text.
void TestStatementHelpers::binding_data()
{
    QTest::addColumn<QString>("helper");
    QTest::addColumn<Variant>("value");
    QTest::addColumn<QString>("serverType");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("TDM int") << "TDM.SelectValue" << Variant(5) << "integer" << QString();
    // A 64-bit value is sent as a 32-bit integer when it fits, so the server sees the same type as
    // for an int.
    QTest::newRow("TDM int64 in range")
        << "TDM.SelectValue" << Variant(qint64(70000)) << "integer" << QString();
    // 2^40 is 1099511627776, beyond the 32-bit limit of 2147483647, and is refused instead of
    // being cut. The cast comes before the shift because shifting a plain int by 40 is undefined.
    QTest::newRow("TDM int64 out of range")
        << "TDM.SelectValue" << Variant(qint64(1) << 40) << QString() << "Range check error";
    QTest::newRow("TDM boolean is a real boolean")
        << "TDM.SelectValue" << Variant(true) << "boolean" << QString();
    QTest::newRow("TDM double") << "TDM.SelectValue" << Variant(1.5) << "double precision"
                                << QString();
    QTest::newRow("TDM currency as float")
        << "TDM.SelectValue" << Variant(Currency::fromDouble(2.25)) << "double precision"
        << QString();
    QTest::newRow("TDM text") << "TDM.SelectValue" << Variant(QStringLiteral("x")) << "text"
                              << QString();
    // TDM refuses Null, whereas TDMQ binds it as NULL in errorPolicies_data. The index in the text
    // counts from 0, so v, the second name, is 1.
    QTest::newRow("TDM refuses Null") << "TDM.SelectValue" << Variant::null() << QString()
                                      << "doPrepareRequeteP: paramValues[1] : type inconnu Null";
    QTest::newRow("TDM refuses a date")
        << "TDM.SelectValue" << Variant(DateTime::fromDate(QDate(2024, 1, 2))) << QString()
        << "doPrepareRequeteP: paramValues[1] : type inconnu Date";
    QTest::newRow("TDMQ boolean is a real boolean")
        << "TDMQ.GetValueP" << Variant(false) << "boolean" << QString();
    QTest::newRow("TDMQ int64 as integer")
        << "TDMQ.GetValueP" << Variant(qint64(12)) << "integer" << QString();
    // The same date is refused by TDM above, so the two modules are not interchangeable for dates.
    QTest::newRow("TDMQ date as timestamp")
        << "TDMQ.GetValueP" << Variant(DateTime::fromDate(QDate(2024, 1, 2)))
        << "timestamp without time zone" << QString();
    // TDMQ names the parameter in its refusal where TDM gives the index.
    QTest::newRow("TDMQ refuses Empty") << "TDMQ.GetValueP" << Variant() << QString()
                                        << "ExecRequete: type de variant \"Empty\" non géré pour v";
}

// The server itself reports the type it received through pg_typeof, so the test sees the binding
// and not just the value. The index in a refusal follows the list of names, since :v comes first
// in the statement yet is reported as 1. Both branches of the CASE give an empty text, so :f is
// used as a boolean without changing the result.
void TestStatementHelpers::binding()
{
    QFETCH(QString, helper);
    QFETCH(Variant, value);
    QFETCH(QString, serverType);
    QFETCH(QString, refusal);
    // The first value is a filler, so that the refused one has the index 1.
    const QString sql = QStringLiteral("SELECT pg_typeof(:v)::text || (CASE WHEN :f THEN '' "
                                       "ELSE '' END)");
    try {
        const Variant got =
            runHelper(*m_dm, *m_dmq, helper, sql, {"f", "v"}, {Variant(true), value});
        // Reached when the helper accepted the value, which is a failure if the row expects a
        // refusal.
        QVERIFY2(refusal.isEmpty(), "a refused value was bound");
        QCOMPARE(got.toString(), serverType);
    } catch (const StatementError &e) {
        // A row that expects a type has an empty refusal, so an unexpected StatementError fails
        // here as well.
        QCOMPARE(e.message(), refusal);
    }
    // A refusal reaches the caller as an exception alone; the user is shown nothing.
    QVERIFY(shownTexts(m_notifier).isEmpty());
}

// With the connection closed, the helper still returns normally and records one message. There is
// no SQLSTATE in this case, so the message carries the number of the error kind in parentheses.
void TestStatementHelpers::lostConnection()
{
    m_db->connection().close();
    const QString sql = QStringLiteral("UPDATE items SET name=:n");
    m_dmq->ExecRequeteP(sql, {"n"}, {Variant(QStringLiteral("x"))});
    // Comes before constFirst, which must not be called on an empty list.
    QCOMPARE(shownTexts(m_notifier).size(), 1);
    const QString shown = shownTexts(m_notifier).constFirst();
    QVERIFY2(shown.startsWith(QLatin1String("Erreur SQL : ")), qPrintable(shown));
    // Only the two ends of the message are compared, as the wording between them depends on the
    // underlying error. The statement is shown with :n and not with the bound value.
    QVERIFY2(
        shown.endsWith(QStringLiteral(" (%1)\n").arg(int(db::DbError::Kind::Connection)) + sql),
        qPrintable(shown));
}

void TestStatementHelpers::tableExists_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("exists");

    QTest::newRow("first schema of the search path") << "TDM"
                                                     << "castings" << true;
    QTest::newRow("without regard to case") << "TDM"
                                            << "Castings" << true;
    // The name is matched as a LIKE pattern: _ stands for one character and % for any run, so
    // cast_ng% finds castings. An underscore in a real table name therefore matches other
    // characters too.
    QTest::newRow("wildcards") << "TDM"
                               << "cast_ng%" << true;
    QTest::newRow("missing") << "TDM"
                             << "baseprix" << false;
    QTest::newRow("schema.table") << "TDM"
                                  << "audit.tableslist" << true;
    // The prefix confines the search to that schema, although castings exists in coretest.
    QTest::newRow("schema.table missing") << "TDM"
                                          << "audit.castings" << false;
    // Unlike TDM, TDMQ does not search coretest for a bare name, so the same table is found only
    // with its schema, as in the next row.
    QTest::newRow("TDMQ looks in public") << "TDMQ"
                                          << "castings" << false;
    QTest::newRow("TDMQ with a schema") << "TDMQ"
                                        << "coretest.castings" << true;
}

void TestStatementHelpers::tableExists()
{
    QFETCH(QString, module);
    QFETCH(QString, table);
    const bool exists =
        module == QLatin1String("TDM") ? m_dm->TableExists(table) : m_dmq->TableExists(table);
    QTEST(exists, "exists");
}

// A constraint missing from an existing table gives false, but a missing table raises DbError. In
// neither case is the user shown a message, unlike the statement helpers.
void TestStatementHelpers::constraintExists()
{
    QVERIFY(m_dm->ConstraintExists(QStringLiteral("items"), QStringLiteral("items_pkey")));
    QVERIFY(!m_dm->ConstraintExists(QStringLiteral("items"), QStringLiteral("nope")));
    QVERIFY_THROWS_EXCEPTION(db::DbError,
                             m_dm->ConstraintExists(QStringLiteral("nosuch"), QStringLiteral("x")));
    QVERIFY(shownTexts(m_notifier).isEmpty());
}

// The class is declared in a source file and uses Q_OBJECT, so the moc output has to be included
// after it.
QTEST_GUILESS_MAIN(TestStatementHelpers)
#include "tst_statementhelpers.moc"
