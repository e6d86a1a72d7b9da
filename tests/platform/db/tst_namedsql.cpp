// Named parameters and text macros: what becomes $n, what stays as written.
#include "platform/db/dberror.h"
#include "platform/db/namedsql.h"
#include "platform/db/query.h"
#include "platform/db/sqlfragment.h"

#include <QtTest>

#include <type_traits>

// Runtime text never becomes a fragment.
static_assert(!std::is_constructible_v<db::SqlFragment, QString>);
// Implicit conversion is ruled out as well, so a QString cannot slip into a parameter that takes a
// fragment. If someone adds such a constructor, the build stops here.
static_assert(!std::is_convertible_v<QString, db::SqlFragment>);
// Bytes are runtime text too. String literals do build fragments, as the macros below show.
static_assert(!std::is_constructible_v<db::SqlFragment, QByteArray>);

// Checks the path from written SQL to what is sent: expandMacros() puts fragments in the place of
// &name, then parse() turns :name into $n and lists the names. Query does both in prepare() and
// adds the bound values. Each group is a table of cases with a short function that runs them, and
// none of it needs a server.
class TestNamedSql : public QObject
{
    Q_OBJECT

private slots:
    void rewrite_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("none") << "SELECT 1"
                              << "SELECT 1" << QStringList();
        QTest::newRow("one") << "SELECT * FROM t WHERE id=:id"
                             << "SELECT * FROM t WHERE id=$1" << QStringList{"id"};
        // Names are lowered and listed once, in the order they first appear. The place in the list
        // gives the number: id is first and becomes $1 both times, other is second and becomes $2.
        QTest::newRow("same name, other case")
            << "WHERE a=:Id OR b=:ID OR c=:other"
            << "WHERE a=$1 OR b=$1 OR c=$2" << QStringList{"id", "other"};
        // The name ends at the double colon, which is a cast and starts no parameter: regclass and
        // oid are left as they are.
        QTest::newRow("cast") << "SELECT :TableName::regclass::oid"
                              << "SELECT $1::regclass::oid" << QStringList{"tablename"};
        QTest::newRow("cast alone") << "SELECT x::int"
                                    << "SELECT x::int" << QStringList();
        // The colon of := has no name behind it; the one of :v has.
        QTest::newRow("assignment") << "SELECT f(a := :v)"
                                    << "SELECT f(a := $1)" << QStringList{"v"};
        // A doubled quote does not close the text, so the second :no is still inside it.
        QTest::newRow("quoted text") << "SELECT ':no', 'it''s :no', :yes"
                                     << "SELECT ':no', 'it''s :no', $1" << QStringList{"yes"};
        // In an E string the backslash escapes the quote, so the text runs on to the next quote
        // and hides :no.
        QTest::newRow("E string") << R"(SELECT E'\' :no', :yes)"
                                  << R"(SELECT E'\' :no', $1)" << QStringList{"yes"};
        // In a plain string the backslash is an ordinary character and the quote after it closes
        // the text. Treating it as an escape would swallow :yes.
        QTest::newRow("backslash in plain string ends it")
            << R"(SELECT 'a\', :yes)"
            << R"(SELECT 'a\', $1)" << QStringList{"yes"};
        // A dollar quote closes at its own tag: the $$ inside $f$ is only text.
        QTest::newRow("dollar quote")
            << "SELECT $$ :no $$, $f$ :no $$ $f$, :yes"
            << "SELECT $$ :no $$, $f$ :no $$ $f$, $1" << QStringList{"yes"};
        // Numbering takes no account of a $n already written: :a also becomes $1, so both places
        // would read the same value.
        QTest::newRow("positional left alone") << "SELECT $1, :a"
                                               << "SELECT $1, $1" << QStringList{"a"};
        // The comment stops at the line break, and parameters count again after it.
        QTest::newRow("line comment") << "SELECT 1 -- :no\n, :yes"
                                      << "SELECT 1 -- :no\n, $1" << QStringList{"yes"};
        // PostgreSQL nests block comments, so the first end mark closes the inner one and the
        // third :no is still commented out.
        QTest::newRow("nested block comment")
            << "SELECT /* :no /* :no */ :no */ :yes"
            << "SELECT /* :no /* :no */ :no */ $1" << QStringList{"yes"};
        QTest::newRow("quoted identifier")
            << "SELECT \":no\" FROM t WHERE x=:yes"
            << "SELECT \":no\" FROM t WHERE x=$1" << QStringList{"yes"};
        // In an array slice a digit follows the colon, and a name cannot start with a digit.
        QTest::newRow("lone colon") << "SELECT ': ', a[1:2]"
                                    << "SELECT ': ', a[1:2]" << QStringList();
        QTest::newRow("underscore and digits") << "VALUES (:p_1, :_x)"
                                               << "VALUES ($1, $2)" << QStringList{"p_1", "_x"};
        // Text that never closes is passed on unchanged, which leaves the complaint to the server.
        QTest::newRow("unclosed quote keeps the rest") << "SELECT ':a"
                                                       << "SELECT ':a" << QStringList();
    }

    void rewrite()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(QStringList, names);
        const db::NamedSql parsed = db::NamedSql::parse(input);
        QCOMPARE(parsed.sql, expected);
        QCOMPARE(parsed.names, names);
    }

    void macros_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        QTest::newRow("list") << "WHERE id IN (&idlist)"
                              << "WHERE id IN (1,2,3)";
        QTest::newRow("case") << "WHERE id IN (&IdList)"
                              << "WHERE id IN (1,2,3)";
        QTest::newRow("in quotes") << "SELECT '&idlist'"
                                   << "SELECT '&idlist'";
        QTest::newRow("in comment") << "SELECT 1 -- &idlist"
                                    << "SELECT 1 -- &idlist";
        // An ampersand before a name may be the bitwise operator on a column, so an unknown name
        // is no error and stays as written.
        QTest::newRow("unknown macro") << "SELECT a &mask"
                                       << "SELECT a &mask";
        QTest::newRow("operator") << "SELECT a && b, a & 1"
                                  << "SELECT a && b, a & 1";
        // The inserted text keeps its :provider here; it becomes $n when the expanded text is
        // parsed.
        QTest::newRow("with parameter") << "SELECT * FROM codes &where"
                                        << "SELECT * FROM codes WHERE provider=:provider";
        // An empty fragment removes the macro and nothing else: the space before it stays.
        QTest::newRow("empty") << "SELECT 1 &empty;"
                               << "SELECT 1 ;";
    }

    void macros()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QHash<QString, db::SqlFragment> macros;
        // Stored in lower case, which is the form &IdList has to be reduced to in order to match.
        macros.insert("idlist", db::SqlFragment::integerList(QList<qint64>{1, 2, 3}));
        macros.insert("where", db::SqlFragment("WHERE provider=:provider"));
        macros.insert("empty", db::SqlFragment());
        QCOMPARE(db::NamedSql::expandMacros(input, macros), expected);
    }

    void macroParametersAreBound()
    {
        db::Query query("SELECT * FROM codes &where");
        query.setMacro("where", db::SqlFragment("WHERE provider=:provider"));
        // The parameter appears in the macro's text and not in the query as written. It can be
        // bound because prepare() expands the macros before it looks for names.
        query.bind("provider", QStringLiteral("x'; DROP TABLE codes; --"));
        const db::Query::Prepared prepared = query.prepare();
        QCOMPARE(prepared.sql, QStringLiteral("SELECT * FROM codes WHERE provider=$1"));
        QCOMPARE(prepared.values.size(), size_t(1));
        // The value is kept apart from the SQL and needs no quoting, so its quote is not doubled.
        QCOMPARE(prepared.values[0].encode(), QByteArray("x'; DROP TABLE codes; --"));
    }

    void fragments_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("expected");

        QTest::newRow("identifier") << db::SqlFragment::identifier("Titres").text() << "\"Titres\"";
        // A quote inside the name is doubled, which keeps the rest of the text within the
        // identifier.
        QTest::newRow("identifier with quote")
            << db::SqlFragment::identifier("a\"; DROP TABLE t; --").text()
            << "\"a\"\"; DROP TABLE t; --\"";
        QTest::newRow("qualified") << db::SqlFragment::identifier("audit", "tableslist").text()
                                   << "\"audit\".\"tableslist\"";
        // An empty schema drops the dot as well, so the name is looked up on the search path.
        QTest::newRow("no schema") << db::SqlFragment::identifier("", "t").text() << "\"t\"";
        QTest::newRow("identifier list")
            << db::SqlFragment::identifierList({"a", "B"}).text() << "\"a\",\"B\"";
        QTest::newRow("integers") << db::SqlFragment::integerList(QList<int>{4, -5}).text()
                                  << "4,-5";
        // No numbers give an empty text, so IN (&idlist) would turn into IN (), which PostgreSQL
        // does not accept.
        QTest::newRow("no integers") << db::SqlFragment::integerList(QList<int>{}).text() << "";
        QTest::newRow("parameter") << db::SqlFragment::parameter("text12").text() << ":text12";
        // The plus sign joins two fragments with nothing between them; join() puts its separator
        // between the parts and not after the last.
        QTest::newRow("joined") << db::SqlFragment::join({db::SqlFragment("WHEN a=") +
                                                              db::SqlFragment::parameter("t1"),
                                                          db::SqlFragment("WHEN b")},
                                                         " ")
                                       .text()
                                << "WHEN a=:t1 WHEN b";
    }

    void fragments()
    {
        QFETCH(QString, made);
        QFETCH(QString, expected);
        QCOMPARE(made, expected);
    }

    void badParameterNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("digit first") << "1a";
        QTest::newRow("sql") << "a; DROP TABLE t";
        QTest::newRow("space") << "a b";
    }

    // A parameter name goes into the SQL text itself, so it has to be a plain name that parse()
    // can read back.
    void badParameterNamesAreRefused()
    {
        QFETCH(QString, name);
        QVERIFY_THROWS_EXCEPTION(db::DbError, db::SqlFragment::parameter(name));
    }

    void bindingMistakesAreRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("bound");

        QTest::newRow("missing value") << "SELECT :a, :b" << QStringList{"a"};
        QTest::newRow("unknown name") << "SELECT :a" << QStringList{"a", "c"};
        // A commented name is no parameter, so the value bound to it matches nothing and counts as
        // an unknown name.
        QTest::newRow("name only in a comment") << "SELECT 1 -- :a" << QStringList{"a"};
    }

    void bindingMistakesAreRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, bound);
        db::Query query(sql);
        // bind() takes the names as they come. Whether they fit is settled in prepare(), once the
        // macros are in place.
        for (const QString &name : bound)
            query.bind(name, 1);
        try {
            query.prepare();
            QFAIL("prepare() accepted the bindings");
        } catch (const db::DbError &error) {
            QCOMPARE(error.kind(), db::DbError::Kind::Usage);
            // The error carries the statement as the caller wrote it, with :a and not $1.
            QCOMPARE(error.statement(), sql);
        }
    }
};

QTEST_GUILESS_MAIN(TestNamedSql)
#include "tst_namedsql.moc"
