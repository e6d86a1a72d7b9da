// The list statement, byte for byte: its layout, search conditions, DISTINCT, the select list
// (fields once, the key always, expressions unqualified, names from the database checked
// against the entity) and every field callback's expression, common table expression and join.
#include "catalogue/listquerybuilder.h"
#include "catalogue/smartlistentity.h"
#include "catalogue/tsltable.h"
#include "catalogue/tsmartlisthelper_ventes.h"

#include "platform/db/query.h"

#include <QtTest>

#include <memory>

namespace {

// The name must be one that byMainTable knows, spelled as the entity has it, including the schema
// where there is one, as in "public.annuaire".
const SmartListEntity &entity(const QString &mainTable)
{
    return *SmartListEntity::byMainTable(mainTable);
}

// The input of a list of the entity over these template fields, with its field callback.
ListQueryBuilder::Input input(const TSLTable &table, const QString &mainTable,
                              const QStringList &fields, bool withCallback = true)
{
    const SmartListEntity &e = entity(mainTable);
    ListQueryBuilder::Input in;
    in.templateFields = fields;
    // Only the address is kept, so the table must live at least as long as the Input and the
    // builds made with it.
    in.table = &table;
    in.mainTable = e.mainTable;
    in.alias = e.alias;
    in.keyField = e.key;
    // Left unset, the slot is free for a test's own lambda, and plain columns still come out with
    // their alias, such as t.nom.
    if (withCallback)
        in.fieldCallback = e.addField;
    return in;
}

// Joins with CRLF and also ends with one, because the last line of a built statement is terminated
// too: {"a", "b"} becomes "a\r\nb\r\n".
QString lines(const QStringList &list)
{
    return list.join("\r\n") + "\r\n";
}

// Works only after SetupSearchRows has made the rows. The rows are changed in place through the
// reference, and a name that matches no row changes nothing and raises no error, so a misspelt
// field shows up only as a missing condition in the statement.
void setSearch(ListQueryBuilder &builder, const QString &name, const Variant &value)
{
    for (ListQueryBuilder::SearchRow &row : builder.searchRows()) {
        if (row.name == name)
            row.value = value;
    }
}

} // namespace

// Most tests follow one path: take an entity's table, fill an Input, call Build and compare the
// text. The field callback tests skip Build and call the entity's addField directly, so that a
// wrong expression can be told apart from a wrong layout. Each test makes its own builder, since
// search rows, joins and parameters pile up in it. No database is used; the statements are
// compared as text and are not run.
class TestQueryBuilder : public QObject
{
    Q_OBJECT

private:
    // Built once and shared by the tests on titres, which pass it on by pointer. Tests on other
    // entities create their own table.
    std::unique_ptr<TSLTable> m_titres{entity("titres").createTable()};

private slots:
    // The smallest statement with a search. The inner select picks the keys, the outer one joins
    // back on them to fetch the columns, and the search condition stands in both. The key idtitre
    // is added although the template lists only nom and isrc. The closing line of myselect is a
    // bracket followed by a space, which counts in the comparison.
    void nineLineExample()
    {
        ListQueryBuilder builder;
        builder.SetupSearchRows(m_titres.get(), "slh_titres");
        setSearch(builder, "nom", Variant(QStringLiteral("ab")));
        const QString sql = builder.Build(input(*m_titres, "titres", {"nom", "isrc"}, false));
        QCOMPARE(sql, lines({"WITH myselect AS (", "  SELECT t.idtitre", "  FROM titres t",
                             "  WHERE nom ILIKE :sl_internal_nom", ") ",
                             "SELECT t.nom, t.isrc, t.idtitre", "FROM titres t",
                             "JOIN myselect ON myselect.idtitre=t.idtitre",
                             "WHERE nom ILIKE :sl_internal_nom"}));
        // The typed text becomes a prefix search: "ab" is bound as "ab%", and ILIKE ignores case,
        // so "Abba" would match. The value travels as a parameter and does not appear in the SQL.
        QCOMPARE(builder.params().value("sl_internal_nom").toString(), QStringLiteral("ab%"));
        // The same value must also have reached the query object, not only the builder's own
        // parameter map.
        QCOMPARE(builder.query().valueOf("sl_internal_nom").value().toString(),
                 QStringLiteral("ab%"));
    }

    void searchConditions_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("isrc");
        QTest::addColumn<QString>("where"); // inside myselect; empty: none
        // Three spaces are not an empty string, yet they must count as no search: neither a
        // condition nor a parameter may appear.
        QTest::newRow("blanks only") << "   "
                                     << ""
                                     << "";
        // Conditions follow the order of the search rows. The first opens with WHERE and the next
        // continues with AND, both indented by two spaces inside myselect.
        QTest::newRow("two fields")
            << "ab"
            << "FR"
            << "  WHERE nom ILIKE :sl_internal_nom\r\n  AND isrc ILIKE :sl_internal_isrc\r\n";
        // Blanks matter only when deciding whether there is a search at all. The value itself
        // keeps them, so " a " is bound as " a %".
        QTest::newRow("value kept untrimmed") << " a "
                                              << ""
                                              << "  WHERE nom ILIKE :sl_internal_nom\r\n";
    }

    void searchConditions()
    {
        QFETCH(QString, nom);
        QFETCH(QString, isrc);
        QFETCH(QString, where);
        ListQueryBuilder builder;
        builder.SetupSearchRows(m_titres.get(), "slh_titres");
        setSearch(builder, "nom", Variant(nom));
        // An empty isrc leaves its row untouched, as when the user never filled it in.
        if (!isrc.isEmpty())
            setSearch(builder, "isrc", Variant(isrc));
        const QString sql = builder.Build(input(*m_titres, "titres", {"nom"}, false));
        const QString head = "WITH myselect AS (\r\n  SELECT t.idtitre\r\n  FROM titres t\r\n";
        // The expected condition is placed between the fixed head and the closing bracket, so an
        // empty one proves that nothing stands between them.
        QVERIFY(sql.startsWith(head + where + ") \r\n"));
        if (where.isEmpty()) {
            // Searches the whole statement, so the outer select must be free of a condition as
            // well.
            QVERIFY(!sql.contains("WHERE"));
            QVERIFY(builder.params().isEmpty());
        } else {
            // The outer WHERE has no indent, hence the two leading characters are cut off. A
            // following AND line keeps its two spaces there, which is why only the start is
            // trimmed.
            QVERIFY(sql.endsWith(where.mid(2)));
            QCOMPARE(builder.params().value("sl_internal_nom").toString(), nom + "%");
        }
    }

    void searchResetKeepsTheWindowFilter()
    {
        ListQueryBuilder builder;
        builder.SetupSearchRows(m_titres.get(), "slh_titres");
        setSearch(builder, "nom", Variant(QStringLiteral("ab")));
        ListQueryBuilder::Input in = input(*m_titres, "titres", {"nom"}, false);
        // Build calls this each time, so the filter is added anew for every statement. That is
        // what lets it survive ResetSearch, which clears only what the user typed.
        in.filterCallback = [](ListQueryBuilder &sender) {
            sender.AddWhere("t.idprojet = :idprojet");
            sender.AddParam("idprojet", Variant(3));
        };
        // The window's filter comes before the search, so it takes the WHERE and the search
        // condition is joined with AND.
        QVERIFY(builder.Build(in).contains("  WHERE t.idprojet = :idprojet\r\n  AND nom ILIKE"));
        builder.ResetSearch();
        const QString sql = builder.Build(in);
        QVERIFY(!sql.contains("ILIKE"));
        QVERIFY(sql.contains("  WHERE t.idprojet = :idprojet\r\n) \r\n"));
        QVERIFY(sql.endsWith("WHERE t.idprojet = :idprojet\r\n"));
        // The search parameter must go together with its condition; only the filter's parameter
        // remains in the map.
        QCOMPARE(builder.params().keys(), QStringList{"idprojet"});
    }

    void searchRowsAreMadeOnce()
    {
        ListQueryBuilder builder;
        builder.SetupSearchRows(m_titres.get(), "slh_titres");
        // One row for each searchable field of the table. The captions at positions 15 and 16 pin
        // the order as well as the number.
        QCOMPARE(builder.searchRows().size(), 20);
        QCOMPARE(builder.searchRows().at(16).caption, QStringLiteral("Ventes ?"));
        QCOMPARE(builder.searchRows().at(15).caption, QStringLiteral("Nom du projet"));
        // A repeated call must not append a second set. Otherwise there would be 40 rows, and a
        // search by name would set two of them.
        builder.SetupSearchRows(m_titres.get(), "slh_titres");
        QCOMPARE(builder.searchRows().size(), 20);
    }

    // The flag has to reach both selects. In the outer one it applies to the whole row including
    // the key, so two titles with the same name but different idtitre both stay in the list.
    void distinctInBothSelects()
    {
        ListQueryBuilder builder;
        ListQueryBuilder::Input in = input(*m_titres, "titres", {"nom"}, false);
        in.distinct = true;
        const QString sql = builder.Build(in);
        QVERIFY(sql.startsWith("WITH myselect AS (\r\n  SELECT DISTINCT t.idtitre\r\n"));
        QVERIFY(sql.contains("\r\nSELECT DISTINCT t.nom, t.idtitre\r\n"));
    }

    void selectList_data()
    {
        QTest::addColumn<QString>("mainTable");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("select");
        // The second nom is dropped and the first keeps its place. The key goes behind the listed
        // fields.
        QTest::newRow("a field twice stands once")
            << "titres" << QStringList{"nom", "isrc", "nom"} << "SELECT t.nom, t.isrc, t.idtitre";
        // Names are matched without regard to case and written as the entity spells them, so NOM
        // and Nom are one column. IdTitre is the key itself and must not be added a second time.
        QTest::newRow("any case, the field's own name")
            << "titres" << QStringList{"NOM", "Nom", "IdTitre"} << "SELECT t.nom, t.idtitre";
        // Template fields come from the database as free text. A name is used only if the entity's
        // table has it, so this one is dropped as a whole while the valid isrc beside it stays.
        QTest::newRow("SQL in a template row runs nothing")
            << "titres" << QStringList{"nom) UNION SELECT passwd FROM pg_shadow --", "isrc"}
            << "SELECT t.isrc, t.idtitre";
        // Only bare field names match. "t.nom" is dropped although the column exists, because the
        // builder adds the alias itself.
        QTest::newRow("unknown names left out")
            << "titres" << QStringList{"nosuchcolumn", "t.nom", "nom"} << "SELECT t.nom, t.idtitre";
        // The callback turns these names into complete expressions. The point in them tells the
        // builder that they are already qualified; a further "t." in front would give invalid SQL
        // such as t.np.nom.
        QTest::newRow("expressions with a point are not prefixed")
            << "titres" << QStringList{"nomprojet", "oldlabel"}
            << "SELECT np.nom AS nomprojet, t.label AS oldlabel, t.idtitre";
        // The mixed-case field comes out in lower case behind its alias. The second field shows
        // that the callback may put a differently named column in its place: issociete reads
        // iscompany.
        QTest::newRow("mixed-case names as quoted lower case")
            << "public.annuaire" << QStringList{"AssujettiTvaMaster", "issociete"}
            << "SELECT ann.assujettitvamaster, ann.iscompany, ann.idannuaire";
        // Selecting the contract key brings a second column with it, idcontrat_isdisabled, which
        // is true for contracts that are not active.
        QTest::newRow("contract key with its disable-line column")
            << "contrats" << QStringList{"numero", "idcontrat"}
            << "SELECT c.numero, c.idcontrat, c.IsActive IS NOT TRUE AS idcontrat_isdisabled";
        // The key is added by the builder here, not by the template, and must still bring its
        // companion column, otherwise contracts would be marked only in lists that happen to show
        // the key.
        QTest::newRow("key not listed still styles its rows")
            << "contrats" << QStringList{"numero"}
            << "SELECT c.numero, c.idcontrat, c.IsActive IS NOT TRUE AS idcontrat_isdisabled";
    }

    void selectList()
    {
        QFETCH(QString, mainTable);
        QFETCH(QStringList, fields);
        QFETCH(QString, select);
        // Declared before the Input that points to it, and made afresh for each row because the
        // rows use different entities.
        std::unique_ptr<TSLTable> table(entity(mainTable).createTable());
        ListQueryBuilder builder;
        const QStringList sqlLines = builder.Build(input(*table, mainTable, fields)).split("\r\n");
        // The list's contains() compares whole lines, so an additional or missing column fails,
        // not just a wrong order.
        QVERIFY(sqlLines.contains(select));
        // Looks at the whole statement, in case the rejected name turned up outside the select
        // line.
        QVERIFY(!builder.sql().contains("pg_shadow"));
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted");
        // Lower-case letters and underscores need no quotes, which keeps ordinary statements
        // readable.
        QTest::newRow("plain") << "date_saisie"
                               << "date_saisie";
        QTest::newRow("reserved word") << "order"
                                       << "\"order\"";
        // PostgreSQL folds unquoted names to lower case, so Nom without quotes would look for the
        // column nom.
        QTest::newRow("upper case") << "Nom"
                                    << "\"Nom\"";
        // A quote inside a quoted name is written twice; a single one would end the name early and
        // leave the rest to be read as SQL.
        QTest::newRow("quote inside") << "a\"b"
                                      << "\"a\"\"b\"";
        // An unquoted SQL name cannot begin with a digit.
        QTest::newRow("digit first") << "1a"
                                     << "\"1a\"";
    }

    void quoting()
    {
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        QCOMPARE(ListQueryBuilder::QuoteIdentifier(name), quoted);
    }

    void highlightColumnFromTheCallback()
    {
        ListQueryBuilder builder;
        ListQueryBuilder::Input in = input(*m_titres, "titres", {"nom"}, false);
        // Build offers the callback names that no template lists, List_Highlight1 among them. The
        // callback answers by rewriting the name in place. If it leaves the name alone, no such
        // column is selected, as the other expected statements show.
        in.fieldCallback = [](ListQueryBuilder &, QString &name) {
            if (name == "List_Highlight1")
                name = "(t.isrc IS NULL) AS List_Highlight1";
        };
        // The highlight expression goes behind the key, after the listed columns.
        QVERIFY(builder.Build(in).contains(
            "SELECT t.nom, t.idtitre, (t.isrc IS NULL) AS List_Highlight1\r\n"));
    }

    void detailOrder()
    {
        ListQueryBuilder builder;
        ListQueryBuilder::Input in = input(*m_titres, "titres", {"nom"}, false);
        // The detail field gets the alias in front and is used for sorting only; it need not be
        // among the selected fields. With no search or filter set, ORDER BY follows the join to
        // myselect directly.
        in.orderByDetail = true;
        in.detailField = "idprojet";
        QVERIFY(builder.Build(in).endsWith("JOIN myselect ON myselect.idtitre=t.idtitre\r\n"
                                           "ORDER BY t.idprojet\r\n"));
    }

    // Shows where the callback's parts end up. The common table expression follows myselect with a
    // leading comma, because it reads from myselect to count only for the titles in the list. Its
    // join comes after the one to myselect, in the order of the fields. The expression stays on
    // one line with its runs of spaces, which are part of the compared text.
    void fullStatementWithCtesAndJoins()
    {
        ListQueryBuilder builder;
        const QString sql =
            builder.Build(input(*m_titres, "titres", {"nom", "nbcontrats", "label"}));
        QCOMPARE(sql,
                 lines({"WITH myselect AS (", "  SELECT t.idtitre", "  FROM titres t", ") ",
                        ", mynbcontrats AS (   SELECT tc.idtitre, COUNT(*) AS nbcontrats   FROM "
                        "titrecontrat tc   JOIN contrats c USING(idcontrat)   JOIN myselect ms ON "
                        "ms.idtitre=tc.idtitre   GROUP BY tc.idtitre )",
                        "SELECT t.nom, nc.nbcontrats, lab.name AS label, t.idtitre",
                        "FROM titres t", "JOIN myselect ON myselect.idtitre=t.idtitre",
                        "LEFT JOIN mynbcontrats nc ON nc.idtitre=t.idtitre",
                        "LEFT JOIN labels lab ON lab.idlabel=t.idlabel"}));
    }

    // The three fields overlap in what they need: nomtitre wants titres, interprete wants titres
    // and supports, and nomprojet wants both plus projets twice. Joining titres again under the
    // same alias would be an SQL error.
    void salesJoinTitlesOnceAndRebuildTheSame()
    {
        std::unique_ptr<TSLTable> table(entity("ventes").createTable());
        ListQueryBuilder builder;
        ListQueryBuilder::Input in =
            input(*table, "ventes", {"nomtitre", "interprete", "nomprojet"});
        const QString first = builder.Build(in);
        QCOMPARE(first.count("LEFT JOIN titres t "), 1);
        QCOMPARE(first.count("LEFT JOIN supports s "), 1);
        // The order is fixed by need: pr1 refers to s and pr2 refers to t, so both of those must
        // be joined before them.
        QCOMPARE(builder.joinList(),
                 QStringList({"LEFT JOIN titres t ON t.idtitre=v.idtitre",
                              "LEFT JOIN supports s ON s.idsupport=v.idsupport",
                              "LEFT JOIN projets pr1 ON pr1.idprojet=s.idprojet",
                              "LEFT JOIN projets pr2 ON pr2.idprojet=t.idprojet"}));
        TSmartListHelper_Ventes::Reset(builder);
        QCOMPARE(builder.Build(in), first);
        // Built once after a Reset and once without, with the same text each time, so nothing
        // collected by an earlier build may leak into the next.
        QCOMPARE(builder.Build(in), first);
    }

    void salesFilterJoinsInsideMyselect()
    {
        std::unique_ptr<TSLTable> table(entity("ventes").createTable());
        ListQueryBuilder builder;
        ListQueryBuilder::Input in = input(*table, "ventes", {"nomtitre"});
        in.filterCallback = [](ListQueryBuilder &sender) {
            // With true the join is also placed inside myselect. The filter needs that, because
            // its condition on t.isrc stands in the inner select, where the alias t would
            // otherwise be unknown.
            TSmartListHelper_Ventes::AddTitres(sender, true);
            sender.AddWhere("t.isrc = :isrc");
            sender.AddParam("isrc", Variant(QStringLiteral("FRM012200001")));
        };
        const QString sql = builder.Build(in);
        // Joins inside myselect are written without the two-space indent that its other lines
        // have.
        QVERIFY(sql.startsWith("WITH myselect AS (\r\n  SELECT v.idvente\r\n  FROM ventes v\r\n"
                               "LEFT JOIN titres t ON t.idtitre=v.idtitre\r\n"
                               "  WHERE t.isrc = :isrc\r\n) \r\n"));
        // One join in each select. The nomtitre field asks for the same join again, but the outer
        // select already has it from the filter, so there is no third.
        QCOMPARE(sql.count("LEFT JOIN titres t "), 2);
    }

    // All three fields are read from the directory entry, and each asks for the join on its own;
    // only the first request may add it.
    void beneficiariesJoinTheDirectoryOnce()
    {
        std::unique_ptr<TSLTable> table(entity("beneficiaires").createTable());
        ListQueryBuilder builder;
        builder.Build(input(*table, "beneficiaires", {"email", "enanglais", "numsecu"}));
        QCOMPARE(builder.joinList(),
                 QStringList{"LEFT JOIN public.annuaire ann ON ann.idannuaire=b.idannuaire_main"});
    }

    // With false a join goes to the outer list only, with true to both lists, and each list drops
    // repeats for itself. So the second call adds "LEFT JOIN a" to the inner list while the outer
    // one, which has it already, stays as it is.
    void joinsWithoutRepeats()
    {
        ListQueryBuilder builder;
        builder.AddJoin("LEFT JOIN a", false);
        builder.AddJoin("LEFT JOIN a", true);
        builder.AddJoin("LEFT JOIN b", true);
        builder.AddWhere("x");
        builder.AddWhere("x");
        builder.AddParam("p", Variant(1));
        builder.AddParam("p", Variant(2));
        QCOMPARE(builder.joinList(), QStringList({"LEFT JOIN a", "LEFT JOIN b"}));
        QCOMPARE(builder.withJoinList(), QStringList({"LEFT JOIN a", "LEFT JOIN b"}));
        // Conditions are not checked for repeats, unlike joins, so a caller that adds the same one
        // twice gets it twice.
        QCOMPARE(builder.whereList(), QStringList({"x", "x"}));
        // Setting a parameter again replaces its value: 1 is overwritten by 2.
        QCOMPARE(builder.params().value("p").toInt(), 2);
    }

    // Each row names an entity and a field, then what the callback must make of it: the select
    // expression, the common table expression (empty for none) and the joins in order. Changing a
    // callback's SQL, even by a space, means changing the row here.
    void fieldCallbacks_data()
    {
        QTest::addColumn<QString>("mainTable");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("becomes");
        QTest::addColumn<QString>("cte");
        QTest::addColumn<QStringList>("joins");
        // The join to myselect limits the count to the listed titles. A title without contracts
        // has no row in the expression, so the left join gives NULL for it and not 0.
        QTest::newRow("titres.nbcontrats")
            << "titres"
            << "nbcontrats"
            << "nc.nbcontrats"
            << QString("mynbcontrats AS (   SELECT tc.idtitre, COUNT(*) AS nbcontrats   FROM "
                       "titrecontrat tc   JOIN contrats c USING(idcontrat)   JOIN myselect ms ON "
                       "ms.idtitre=tc.idtitre   GROUP BY tc.idtitre )")
            << QStringList{"LEFT JOIN mynbcontrats nc ON nc.idtitre=t.idtitre"};
        // Differs from nbcontrats by its condition on c.isactive. It has its own expression name
        // and alias, so both counts can stand in one list.
        QTest::newRow("titres.nbcontratsactifs")
            << "titres"
            << "nbcontratsactifs"
            << "nca.nbcontratsactifs"
            << QString("mynbcontratsactifs AS (   SELECT tc.idtitre, COUNT(*) AS nbcontratsactifs  "
                       " FROM titrecontrat tc   JOIN contrats c USING(idcontrat)   JOIN myselect "
                       "ms ON ms.idtitre=tc.idtitre   WHERE c.isactive   GROUP BY tc.idtitre )")
            << QStringList{"LEFT JOIN mynbcontratsactifs nca ON nca.idtitre=t.idtitre"};
        QTest::newRow("titres.nbsupports")
            << "titres"
            << "nbsupports"
            << "ns.nbsupports"
            << QString("mynbsupports AS (   SELECT ts.idtitre, COUNT(*) AS nbsupports   FROM "
                       "titresupport ts   JOIN myselect ms ON ms.idtitre=ts.idtitre   GROUP BY "
                       "ts.idtitre )")
            << QStringList{"LEFT JOIN mynbsupports ns ON ns.idtitre=t.idtitre"};
        // Selects from titres itself, so each listed title gets a row and the answer is true or
        // false, not NULL. HasVentes is unquoted and therefore folded to lower case, which is why
        // mhv.hasventes finds it.
        QTest::newRow("titres.hasventes")
            << "titres"
            << "hasventes"
            << "mhv.hasventes AS hasventes"
            << QString("myhasventes AS (   select t.idtitre, exists (select 1 from ventes v where "
                       "v.idtitre=t.idtitre) AS HasVentes   from titres t   JOIN myselect ms ON "
                       "ms.idtitre=t.idtitre )")
            << QStringList{"LEFT JOIN myhasventes mhv ON mhv.idtitre=t.idtitre"};
        QTest::newRow("titres.nomprojet")
            << "titres"
            << "nomprojet"
            << "np.nom AS nomprojet" << QString("")
            << QStringList{"LEFT JOIN projets np ON np.idprojet=t.idprojet"};
        // The title's own label column has to be renamed, because the field called label is taken
        // by the name from the labels table.
        QTest::newRow("titres.oldlabel") << "titres"
                                         << "oldlabel"
                                         << "t.label AS oldlabel" << QString("") << QStringList{};
        QTest::newRow("titres.label")
            << "titres"
            << "label"
            << "lab.name AS label" << QString("")
            << QStringList{"LEFT JOIN labels lab ON lab.idlabel=t.idlabel"};
        QTest::newRow("ventes.nomdistributeur")
            << "ventes"
            << "nomdistributeur"
            << "di.nom AS nomdistributeur" << QString("")
            << QStringList{"LEFT JOIN distributeurs di ON di.iddistributeur=v.iddistributeur"};
        QTest::newRow("ventes.nompays") << "ventes"
                                        << "nompays"
                                        << "p.pays AS nompays" << QString("")
                                        << QStringList{"LEFT JOIN pays p ON p.idpays=v.idpays"};
        QTest::newRow("ventes.nomtitre")
            << "ventes"
            << "nomtitre"
            << "t.nom AS nomtitre" << QString("")
            << QStringList{"LEFT JOIN titres t ON t.idtitre=v.idtitre"};
        QTest::newRow("ventes.titleisrc")
            << "ventes"
            << "titleisrc"
            << "t.isrc AS titleisrc" << QString("")
            << QStringList{"LEFT JOIN titres t ON t.idtitre=v.idtitre"};
        QTest::newRow("ventes.titleversion")
            << "ventes"
            << "titleversion"
            << "t.version AS titleversion" << QString("")
            << QStringList{"LEFT JOIN titres t ON t.idtitre=v.idtitre"};
        QTest::newRow("ventes.nomsupport")
            << "ventes"
            << "nomsupport"
            << "s.nom AS nomsupport" << QString("")
            << QStringList{"LEFT JOIN supports s ON s.idsupport=v.idsupport"};
        QTest::newRow("ventes.refsupport")
            << "ventes"
            << "refsupport"
            << "s.ref AS refsupport" << QString("")
            << QStringList{"LEFT JOIN supports s ON s.idsupport=v.idsupport"};
        QTest::newRow("ventes.issync") << "ventes"
                                       << "issync"
                                       << "v.issynchro AS issync" << QString("") << QStringList{};
        // The type is read through the sale's own idtypedistributeur, so no join to distributeurs
        // is needed.
        QTest::newRow("ventes.libelletd")
            << "ventes"
            << "libelletd"
            << "td.libelle AS libelletd" << QString("")
            << QStringList{
                   "LEFT JOIN typesdistributeurs td ON td.idtypedistributeur=v.idtypedistributeur"};
        // The support's project wins and the title's is used only when the support has none. A
        // sale whose support is in project A and whose title is in project B shows A; a sale
        // without a support shows B.
        QTest::newRow("ventes.nomprojet")
            << "ventes"
            << "nomprojet"
            << "COALESCE(pr1.nom,pr2.nom) AS nomprojet" << QString("")
            << QStringList{"LEFT JOIN titres t ON t.idtitre=v.idtitre",
                           "LEFT JOIN supports s ON s.idsupport=v.idsupport",
                           "LEFT JOIN projets pr1 ON pr1.idprojet=s.idprojet",
                           "LEFT JOIN projets pr2 ON pr2.idprojet=t.idprojet"};
        // Uses the same preference as nomprojet, the support first and then the title, but needs
        // only the two base joins.
        QTest::newRow("ventes.interprete")
            << "ventes"
            << "interprete"
            << "COALESCE(s.interprete,t.interprete) AS interprete" << QString("")
            << QStringList{"LEFT JOIN titres t ON t.idtitre=v.idtitre",
                           "LEFT JOIN supports s ON s.idsupport=v.idsupport"};
        // Joins type and code with a colon, so type "X" and code "12" give "X:12". In SQL, || with
        // a NULL gives NULL, so a sale without a matched code shows nothing, not a lone colon.
        QTest::newRow("ventes.matchedcode")
            << "ventes"
            << "matchedcode"
            << "codes.codetype||':'||codes.code AS matchedcode" << QString("")
            << QStringList{"LEFT JOIN codes ON codes.idcode=v.idcode"};
        QTest::newRow("supports.nbtitresrattaches")
            << "supports"
            << "nbtitresrattaches"
            << "ntr.nbtitresrattaches"
            << QString("mynbtitresrattaches AS (   SELECT ts.idsupport, COUNT(*) AS "
                       "nbtitresrattaches   FROM titresupport ts   JOIN myselect ms ON "
                       "ms.idsupport=ts.idsupport   GROUP BY ts.idsupport )")
            << QStringList{"LEFT JOIN mynbtitresrattaches ntr ON ntr.idsupport=s.idsupport"};
        QTest::newRow("supports.nomprojet")
            << "supports"
            << "nomprojet"
            << "p.nom AS nomprojet" << QString("")
            << QStringList{"LEFT JOIN projets p ON p.idprojet=s.idprojet"};
        // USING matches the column by name without an alias, so idtypesupport must occur only once
        // among the tables joined before it.
        QTest::newRow("supports.typesupport")
            << "supports"
            << "typesupport"
            << "ts.nom AS typesupport" << QString("")
            << QStringList{"LEFT JOIN typessupports ts USING(idtypesupport)"};
        QTest::newRow("supports.catprix")
            << "supports"
            << "catprix"
            << "cp.nom AS catprix" << QString("")
            << QStringList{"LEFT JOIN categoriesprix cp ON cp.idcatprix=s.idcatprix"};
        // Counts rows of castings whose contract is active. A contract that appears in two
        // castings of the same support therefore counts twice.
        QTest::newRow("supports.nbcontratsrattaches")
            << "supports"
            << "nbcontratsrattaches"
            << "ncr.nbcontratsrattaches"
            << QString("mynbcontratsrattaches AS (   SELECT ca.idsupport, COUNT(*) AS "
                       "nbcontratsrattaches   FROM castings ca   JOIN contrats c USING(idcontrat)  "
                       " JOIN myselect ms ON ms.idsupport=ca.idsupport   WHERE c.isactive   GROUP "
                       "BY ca.idsupport )")
            << QStringList{"LEFT JOIN mynbcontratsrattaches ncr ON ncr.idsupport=s.idsupport"};
        // The same count without the condition on isactive, again under its own name and alias so
        // that both can be shown side by side.
        QTest::newRow("supports.nbcontratsrattachesall")
            << "supports"
            << "nbcontratsrattachesall"
            << "ncra.nbcontratsrattachesall"
            << QString(
                   "mynbcontratsrattachesall AS (   SELECT ca.idsupport, COUNT(*) AS "
                   "nbcontratsrattachesall   FROM castings ca   JOIN contrats c USING(idcontrat)   "
                   "JOIN myselect ms ON ms.idsupport=ca.idsupport   GROUP BY ca.idsupport )")
            << QStringList{"LEFT JOIN mynbcontratsrattachesall ncra ON ncra.idsupport=s.idsupport"};
        QTest::newRow("supports.hasventes")
            << "supports"
            << "hasventes"
            << "mhv.hasventes AS hasventes"
            << QString("myhasventes AS (   select s.idsupport AS idsupport, exists (select 1 from "
                       "ventes v where v.idsupport=s.idsupport) AS HasVentes   from supports s   "
                       "JOIN myselect ms ON ms.idsupport=s.idsupport )")
            << QStringList{"LEFT JOIN myhasventes mhv ON mhv.idsupport=s.idsupport"};
        // Unlike the counts, this expression does not join myselect and so gathers the categories
        // of supports outside the list too. The cast to VARCHAR(200) cuts longer text off without
        // an error. The text ends in a bracket and a space, not a space and a bracket, and is
        // compared as such.
        QTest::newRow("supports.catsup")
            << "supports"
            << "catsup"
            << "cs.categories AS catsup"
            << QString(
                   "mycatsup AS (   SELECT idsupport,STRING_AGG(libelle,',')::VARCHAR(200) AS "
                   "categories   FROM lienssupportscategories lsc   LEFT JOIN categoriessupports "
                   "cs ON cs.id_categoriesupport=lsc.idcategoriesupport   GROUP BY idsupport) ")
            << QStringList{"LEFT JOIN mycatsup cs ON cs.idsupport=s.idsupport"};
        QTest::newRow("supports.oldlabel") << "supports"
                                           << "oldlabel"
                                           << "s.label AS oldlabel" << QString("") << QStringList{};
        QTest::newRow("supports.label")
            << "supports"
            << "label"
            << "lab.name AS label" << QString("")
            << QStringList{"LEFT JOIN labels lab ON lab.idlabel=s.idlabel"};
        // A contract holds its artist's idad directly, so no link table is involved, unlike the
        // contract counts of titles and beneficiaries.
        QTest::newRow("artists.nbcontrats")
            << "artists"
            << "nbcontrats"
            << "nc.nbcontrats"
            << QString("mynbcontrats AS (   SELECT c.idad AS idad, COUNT(*) AS nbcontrats   FROM "
                       "contrats c   JOIN myselect ms ON ms.idad=c.idad   GROUP BY c.idad )")
            << QStringList{"LEFT JOIN mynbcontrats nc ON nc.idad=a.idad"};
        QTest::newRow("artists.nbbeneficiaires")
            << "artists"
            << "nbbeneficiaires"
            << "nb.nbbeneficiaires"
            << QString("mynbbeneficiaires AS (   SELECT b.idad, COUNT(*) AS nbbeneficiaires   FROM "
                       "beneficiaires b   JOIN myselect ms ON ms.idad=b.idad   GROUP BY b.idad )")
            << QStringList{"LEFT JOIN mynbbeneficiaires nb ON nb.idad=a.idad"};
        QTest::newRow("contrats.nomsociete")
            << "contrats"
            << "nomsociete"
            << "soc.nom AS nomsociete" << QString("")
            << QStringList{"LEFT JOIN societes soc ON soc.idsociete=c.idsociete"};
        // IS NOT TRUE covers NULL as well as false, so a contract whose state was never set counts
        // as disabled. A plain NOT would give NULL for it.
        QTest::newRow("contrats.idcontrat_isdisabled")
            << "contrats"
            << "idcontrat_isdisabled"
            << "c.IsActive IS NOT TRUE AS idcontrat_isdisabled" << QString("") << QStringList{};
        QTest::newRow("contrats.nomad") << "contrats"
                                        << "nomad"
                                        << "a.nom AS nomad" << QString("")
                                        << QStringList{"LEFT JOIN artists a ON a.idad=c.idad"};
        // The alias nc stands for naturescontrats here but for a count in the titres and artists
        // lists. Aliases need to be unique only within one entity's statement.
        QTest::newRow("contrats.libellenaturecontrat")
            << "contrats"
            << "libellenaturecontrat"
            << "nc.libelle AS libellenaturecontrat" << QString("")
            << QStringList{"LEFT JOIN naturescontrats nc ON nc.idnaturecontrat=c.idnaturecontrat"};
        QTest::newRow("contrats.nbtitres")
            << "contrats"
            << "nbtitres"
            << "nbt.nbtitres AS nbtitres"
            << QString("mynbtitres AS (   SELECT tc.idcontrat, COUNT(*) AS nbtitres   FROM "
                       "titrecontrat tc   JOIN myselect ms ON ms.idcontrat=tc.idcontrat   GROUP BY "
                       "tc.idcontrat )")
            << QStringList{"LEFT JOIN mynbtitres nbt ON nbt.idcontrat=c.idcontrat"};
        QTest::newRow("contrats.nbbenefs")
            << "contrats"
            << "nbbenefs"
            << "nbb.nbbenefs AS nbbenefs"
            << QString("mynbbenefs AS (   SELECT lcb.idcontrat, COUNT(*) AS nbbenefs   FROM "
                       "liencontratbenef lcb   JOIN myselect ms ON ms.idcontrat=lcb.idcontrat   "
                       "GROUP BY lcb.idcontrat )")
            << QStringList{"LEFT JOIN mynbbenefs nbb ON nbb.idcontrat=c.idcontrat"};
        // DISTINCT names two beneficiaries with the same name once, so this list can hold fewer
        // names than nbbenefs counts.
        QTest::newRow("contrats.nomsbenefs")
            << "contrats"
            << "nomsbenefs"
            << "nomsb.nomsbenefs AS nomsbenefs"
            << QString("mynomsbenefs AS (   SELECT lcb.idcontrat, STRING_AGG(DISTINCT b.nom,', ') "
                       "AS nomsbenefs   FROM liencontratbenef lcb   JOIN beneficiaires b "
                       "USING(idbeneficiaire)   JOIN myselect ms ON ms.idcontrat=lcb.idcontrat   "
                       "GROUP BY lcb.idcontrat )")
            << QStringList{"LEFT JOIN mynomsbenefs nomsb ON nomsb.idcontrat=c.idcontrat"};
        QTest::newRow("beneficiaires.nomad") << "beneficiaires"
                                             << "nomad"
                                             << "a.nom AS nomad" << QString("")
                                             << QStringList{"LEFT JOIN artists a ON a.idad=b.idad"};
        QTest::newRow("beneficiaires.nbcontrats")
            << "beneficiaires"
            << "nbcontrats"
            << "nbc.nbcontrats AS nbcontrats"
            << QString("mynbcontrats AS (   SELECT lcb.idbeneficiaire, COUNT(*) AS nbcontrats   "
                       "FROM liencontratbenef lcb   JOIN myselect ms ON "
                       "ms.idbeneficiaire=lcb.idbeneficiaire   GROUP BY lcb.idbeneficiaire )")
            << QStringList{"LEFT JOIN mynbcontrats nbc ON nbc.idbeneficiaire=b.idbeneficiaire"};
        // GROUP BY 1 means the first selected column, idbeneficiaire. The count is called nb
        // inside and gets the field's name only in the outer select.
        QTest::newRow("beneficiaires.nbfichesannuaire")
            << "beneficiaires"
            << "nbfichesannuaire"
            << "nbfa.nb AS nbfichesannuaire"
            << QString("mynbfichesannuaire AS (   SELECT lba.idbeneficiaire, COUNT(*) AS nb   FROM "
                       "liensbenefsannuaire lba   JOIN myselect ms ON "
                       "ms.idbeneficiaire=lba.idbeneficiaire   GROUP BY 1 )")
            << QStringList{
                   "LEFT JOIN mynbfichesannuaire nbfa ON nbfa.idbeneficiaire=b.idbeneficiaire"};
        // A beneficiary without a main directory entry finds no row in the join, and COALESCE
        // turns the resulting NULL into FALSE, so the field is always a plain yes or no.
        QTest::newRow("beneficiaires.enanglais")
            << "beneficiaires"
            << "enanglais"
            << "COALESCE(ann.wantsenglish,FALSE) AS enanglais" << QString("")
            << QStringList{"LEFT JOIN public.annuaire ann ON ann.idannuaire=b.idannuaire_main"};
        // Text fields have no replacement value: without a directory entry the e-mail stays NULL.
        QTest::newRow("beneficiaires.email")
            << "beneficiaires"
            << "email"
            << "ann.email AS email" << QString("")
            << QStringList{"LEFT JOIN public.annuaire ann ON ann.idannuaire=b.idannuaire_main"};
        QTest::newRow("beneficiaires.isetranger")
            << "beneficiaires"
            << "isetranger"
            << "COALESCE(ann.isforeign,FALSE) AS isetranger" << QString("")
            << QStringList{"LEFT JOIN public.annuaire ann ON ann.idannuaire=b.idannuaire_main"};
        QTest::newRow("beneficiaires.issociete")
            << "beneficiaires"
            << "issociete"
            << "COALESCE(ann.iscompany,FALSE) AS issociete" << QString("")
            << QStringList{"LEFT JOIN public.annuaire ann ON ann.idannuaire=b.idannuaire_main"};
        QTest::newRow("beneficiaires.numsecu")
            << "beneficiaires"
            << "numsecu"
            << "ann.socialsecuritynumber AS numsecu" << QString("")
            << QStringList{"LEFT JOIN public.annuaire ann ON ann.idannuaire=b.idannuaire_main"};
        QTest::newRow("beneficiaires.prelevementsource")
            << "beneficiaires"
            << "prelevementsource"
            << "ann.withholdingtax AS prelevementsource" << QString("")
            << QStringList{"LEFT JOIN public.annuaire ann ON ann.idannuaire=b.idannuaire_main"};
        QTest::newRow("beneficiaires.numtvaintracomm")
            << "beneficiaires"
            << "numtvaintracomm"
            << "ann.intracommunityvatnumber AS numtvaintracomm" << QString("")
            << QStringList{"LEFT JOIN public.annuaire ann ON ann.idannuaire=b.idannuaire_main"};
        // Here the directory is the main table, so the same field needs neither a join nor
        // COALESCE, in contrast to beneficiaires.issociete.
        QTest::newRow("public.annuaire.issociete")
            << "public.annuaire"
            << "issociete"
            << "ann.iscompany" << QString("") << QStringList{};
        QTest::newRow("public.annuaire.enanglais")
            << "public.annuaire"
            << "enanglais"
            << "ann.wantsenglish" << QString("") << QStringList{};
        // COALESCE shows 0 for entries with no linked beneficiary, where the counts on titres
        // would show NULL.
        QTest::newRow("public.annuaire.nbconnectedbenefs")
            << "public.annuaire"
            << "nbconnectedbenefs"
            << "COALESCE(ncb.nbconnectedbenefs,0) AS nbconnectedbenefs"
            << QString("mynbconnectedbenefs AS (   SELECT idannuaire, COUNT(*) AS "
                       "nbconnectedbenefs   FROM liensbenefsannuaire laa   JOIN myselect ms "
                       "USING(idannuaire)   GROUP BY idannuaire )")
            << QStringList{"LEFT JOIN mynbconnectedbenefs ncb ON ncb.idannuaire=ann.idannuaire"};
        // There is no DISTINCT, so an artist reached through two beneficiaries of one entry is
        // named twice. Entries without artists give an empty text, not NULL.
        QTest::newRow("public.annuaire.artistsnames")
            << "public.annuaire"
            << "artistsnames"
            << "COALESCE(myartists.artistsnames,'') AS artistsnames"
            << QString("myartists AS (   SELECT idannuaire, STRING_AGG(a.nom,', ') AS artistsnames "
                       "  FROM liensbenefsannuaire laa   JOIN beneficiaires b ON "
                       "b.idbeneficiaire=laa.idbeneficiaire   JOIN artists a ON a.idad=b.idad   "
                       "JOIN myselect ms USING(idannuaire)   GROUP BY idannuaire )")
            << QStringList{"LEFT JOIN myartists ON myartists.idannuaire=ann.idannuaire"};
        QTest::newRow("public.annuaire.nbconnectedactors")
            << "public.annuaire"
            << "nbconnectedactors"
            << "COALESCE(nca.nbconnectedactors,0) AS nbconnectedactors"
            << QString("mynbconnectedactors AS (   SELECT idannuaire, COUNT(*) AS "
                       "nbconnectedactors   FROM liensacteursannuaire laa   JOIN myselect ms "
                       "USING(idannuaire)   GROUP BY idannuaire )")
            << QStringList{"LEFT JOIN mynbconnectedactors nca ON nca.idannuaire=ann.idannuaire"};
        QTest::newRow("projets.oldlabel") << "projets"
                                          << "oldlabel"
                                          << "p.label AS oldlabel" << QString("") << QStringList{};
        QTest::newRow("projets.label")
            << "projets"
            << "label"
            << "lab.name AS label" << QString("")
            << QStringList{"LEFT JOIN labels lab ON lab.idlabel=p.idlabel"};
        // A name the callback does not know must come back as it was, with nothing added; the
        // builder then treats it as a plain column.
        QTest::newRow("unlisted field unchanged") << "titres"
                                                  << "isrc"
                                                  << "isrc" << QString() << QStringList{};
    }

    void fieldCallbacks()
    {
        QFETCH(QString, mainTable);
        QFETCH(QString, field);
        QFETCH(QString, becomes);
        QFETCH(QString, cte);
        QFETCH(QStringList, joins);
        ListQueryBuilder builder;
        QString name = field;
        // Called without Build, so the result is the callback's own text: isrc stays isrc here,
        // while Build would write t.isrc. The name is passed by reference and serves as both input
        // and output, hence the copy.
        entity(mainTable).addField(builder, name);
        QCOMPARE(name, becomes);
        // A field adds at most one common table expression. Comparing the whole list also catches
        // an unwanted one where none is expected.
        QCOMPARE(builder.withList(), cte.isEmpty() ? QStringList() : QStringList{cte});
        QCOMPARE(builder.joinList(), joins);
        // Fields only decorate rows already chosen, so they must leave myselect alone. Joins in
        // there are for filters, as in salesFilterJoinsInsideMyselect.
        QVERIFY(builder.withJoinList().isEmpty());
    }
};

// Only text is built here, so a core application without a GUI is enough and the test runs without
// a display.
QTEST_GUILESS_MAIN(TestQueryBuilder)
#include "tst_querybuilder.moc"
