// Each entity's lists on the real schema with the sample catalogue: the seeded default
// templates and templates of every field open with their columns, template rows holding SQL
// or unknown names run nothing, and opening errors reach the user with the server's text.
#include "tests/catalogue/cataloguetestdb.h"

#include "catalogue/listopener.h"
#include "catalogue/listquerybuilder.h"
#include "catalogue/smartlistentity.h"
#include "catalogue/tsltable.h"

#include "platform/db/query.h"
#include "platform/notifier/recordingnotifier.h"

#include <QtTest>

#include <memory>

namespace {

// What openList() leaves to check: the rows, absent if the opening failed, and the SQL text, which
// is filled in either case.
struct OpenedList
{
    std::optional<db::Result> result;
    QString sql;
};

// Takes a list the whole way: template fields are read from the database, combined with the
// entity's description into one query, and run through ListOpener. The main table must be one that
// SmartListEntity knows, as the lookup is dereferenced unchecked. Without a filter no condition is
// added.
OpenedList openList(CatalogueTestDb &db, const QString &mainTable, int idListTemplate,
                    Notifier &notifier, TAddFilterCallback filter = {}, bool developer = false)
{
    const SmartListEntity &entity = *SmartListEntity::byMainTable(mainTable);
    // The builder gets a plain pointer to this table, so the table is declared first and outlives
    // it.
    std::unique_ptr<TSLTable> table(entity.createTable());
    ListQueryBuilder builder;
    ListQueryBuilder::Input in;
    // The field names come from table rows and not from code, which is how the hostile names below
    // reach the builder.
    in.templateFields = ListQueryBuilder::ReadTemplateFields(db.connection(), idListTemplate);
    in.table = table.get();
    in.mainTable = entity.mainTable;
    in.alias = entity.alias;
    in.keyField = entity.key;
    in.fieldCallback = entity.addField;
    in.filterCallback = std::move(filter);
    OpenedList opened;
    // Build() has to run before builder.query() is read for the opening.
    opened.sql = builder.Build(in);
    opened.result = ListOpener::Open(db.connection(), builder.query(), notifier, developer);
    return opened;
}

// Sorted, because the tests check which columns exist and not their order.
QStringList columns(const db::Result &result)
{
    QStringList names;
    for (int i = 0; i < result.columnCount(); ++i)
        names.append(result.columnName(i));
    names.sort();
    return names;
}

// Works on its own copy, so lists used again later keep their order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// The data-driven tests build a new database for each row, so templates added by one cannot affect
// another. Opened lists are compared by their set of column names and their row count.
class TestDescriptions : public QObject
{
    Q_OBJECT

private slots:
    void defaultTemplates_data()
    {
        // The expected names may stand in any order, since both sides are sorted before the
        // comparison.
        QTest::addColumn<QString>("mainTable");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("rows");
        QTest::newRow("titres") << "titres" << QStringList{"idtitre", "nom",        "interprete",
                                                           "isrc",    "version",    "nomprojet",
                                                           "label",   "nbcontrats", "hasventes"}
                                << 10;
        QTest::newRow("ventes")
            << "ventes"
            << QStringList{"idvente",  "datevente",  "nomdistributeur", "nompays",  "tors",
                           "nomtitre", "nomsupport", "refsupport",      "qte",      "ppd",
                           "montant",  "currency",   "originalamount",  "isstream", "idimport"}
            << 50;
        QTest::newRow("supports") << "supports"
                                  << QStringList{"idsupport",  "ref",      "nom",
                                                 "interprete", "codeean",  "typesupport",
                                                 "nomprojet",  "nbtitres", "nbtitresrattaches",
                                                 "label",      "hasventes"}
                                  << 5;
        QTest::newRow("artists") << "artists"
                                 << QStringList{"idad",      "nom",        "prenom",
                                                "ensommeil", "nbcontrats", "nbbeneficiaires"}
                                 << 5;
        // idcontrat_isdisabled marks a contract's line as disabled; sampleValues() checks its
        // content.
        QTest::newRow("contrats") << "contrats"
                                  << QStringList{"idcontrat",  "numero",     "nomad",
                                                 "nomsociete", "isactive",   "datedebut",
                                                 "datefin",    "lettrage",   "nbtitres",
                                                 "nbbenefs",   "nomsbenefs", "idcontrat_isdisabled"}
                                  << 5;
        QTest::newRow("projets") << "projets" << QStringList{"idprojet",   "nom",   "ref",
                                                             "interprete", "label", "created"}
                                 << 3;
        QTest::newRow("beneficiaires")
            << "beneficiaires" << QStringList{"idbeneficiaire",  "nom",        "pseudo",
                                              "nomad",           "email",      "enanglais",
                                              "numerocomptable", "nbcontrats", "comment_short"}
            << 5;
        // This main table is named with its schema, and the same string serves for finding both
        // the entity and its default template.
        QTest::newRow("annuaire") << "public.annuaire"
                                  << QStringList{"idannuaire",        "fullname",    "email",
                                                 "isforeign",         "iscompany",   "wantsenglish",
                                                 "nbconnectedbenefs", "artistsnames"}
                                  << 5;
    }

    void defaultTemplates()
    {
        QFETCH(QString, mainTable);
        QFETCH(QStringList, expected);
        QFETCH(int, rows);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        const OpenedList list = openList(db, mainTable, db.defaultTemplate(mainTable), notifier);
        // A failed opening leaves no result, so this check with the reported errors comes before
        // the result is dereferenced.
        QVERIFY2(list.result,
                 qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join("\n")));
        // The whole set must match: an extra column fails as well as a missing one.
        QCOMPARE(columns(*list.result), sorted(expected));
        QCOMPARE(list.result->rowCount(), rows);
    }

    void everyFieldOpens_data()
    {
        QTest::addColumn<QString>("mainTable");
        // The rows come from the list of entities, so a new entity is tested without any change
        // here.
        for (const SmartListEntity &entity : SmartListEntity::all())
            QTest::newRow(qPrintable(entity.mainTable)) << entity.mainTable;
    }

    void everyFieldOpens()
    {
        QFETCH(QString, mainTable);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // This table only supplies the field names; openList() creates another for the query.
        std::unique_ptr<TSLTable> table(SmartListEntity::byMainTable(mainTable)->createTable());
        QStringList fields;
        for (int i = 0; i < table->Count(); ++i)
            fields.append(table->GetField(i)->fieldname);
        // All the fields go into one template, so they must also work together in a single query.
        const int id = db.addTemplate(mainTable, "tous les champs", fields);
        RecordingNotifier notifier;
        const OpenedList list = openList(db, mainTable, id, notifier);
        QVERIFY2(list.result, qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join("\n") +
                                         "\n" + list.sql));
        // Every field under its own name (the directory's two flags keep their column's),
        // and the contracts' disable-line column.
        QStringList expected;
        // The loop variable is a copy, changed to the name the result is expected to use: lower
        // case first, then the exceptions.
        for (QString field : fields) {
            field = field.toLower();
            // The field issociete comes back as the column iscompany.
            if (mainTable == QLatin1String("public.annuaire") &&
                field == QLatin1String("issociete"))
                field = QStringLiteral("iscompany");
            // Likewise, enanglais comes back as wantsenglish.
            if (mainTable == QLatin1String("public.annuaire") &&
                field == QLatin1String("enanglais"))
                field = QStringLiteral("wantsenglish");
            expected.append(field);
        }
        // This column is in the result although no template field asks for it.
        if (mainTable == QLatin1String("contrats"))
            expected.append(QStringLiteral("idcontrat_isdisabled"));
        QCOMPARE(columns(*list.result), sorted(expected));
        // A join that dropped every row would still give the right columns, so at least one row is
        // required.
        QVERIFY(list.result->rowCount() > 0);
    }

    void sampleValues()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        const OpenedList contracts =
            openList(db, "contrats", db.defaultTemplate("contrats"), notifier);
        QVERIFY(contracts.result);
        // Refers into contracts, which has to stay alive while the rows are read.
        const db::Result &r = *contracts.result;
        for (int row = 0; row < r.rowCount(); ++row) {
            const int id = r.toInt(row, u"idcontrat");
            // Contract 4 is the only one whose line may be marked disabled.
            QCOMPARE(r.toBool(row, u"idcontrat_isdisabled"), id == 4);
            // The artist's name, the number of titles and the beneficiaries' names of contract 1
            // stand as samples of the values filled in for a contract.
            if (id == 1) {
                QCOMPARE(r.text(row, u"nomad"), QStringLiteral("Lune Rousse"));
                QCOMPARE(r.toInt(row, u"nbtitres"), 4);
                QCOMPARE(r.text(row, u"nomsbenefs"), QStringLiteral("Lenoir"));
            }
        }
        const OpenedList directory =
            openList(db, "public.annuaire", db.defaultTemplate("public.annuaire"), notifier);
        QVERIFY(directory.result);
        // The entry is found by its id, so the test does not depend on the order of the rows.
        for (int row = 0; row < directory.result->rowCount(); ++row) {
            if (directory.result->toInt(row, u"idannuaire") == 1)
                QCOMPARE(directory.result->text(row, u"artistsnames"),
                         QStringLiteral("Lune Rousse"));
        }
    }

    void hostileTemplateRowsRunNothing()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // Of the six names only "NOM" matches a field, without regard to case. The others hold
        // SQL, name no field or carry a table prefix ("t.isrc"), and are dropped.
        const int id = db.addTemplate("titres", "piège",
                                      {"nom) UNION SELECT usename::text, 1 FROM pg_user --",
                                       "nom; DROP TABLE titres", "nosuchfield", "NOM", "t.isrc",
                                       "isrc\" FROM titres; --"});
        RecordingNotifier notifier;
        const OpenedList list = openList(db, "titres", id, notifier);
        QVERIFY(list.result);
        // Dropped names cause no message, and the list still opens.
        QVERIFY(notifier.calls().isEmpty());
        // nom comes from "NOM"; idtitre is the key, present without being listed.
        QCOMPARE(columns(*list.result), sorted({"nom", "idtitre"}));
        // The same 10 rows as with the default template: neither a UNION nor a cut-off statement
        // has changed the result.
        QCOMPARE(list.result->rowCount(), 10);
        // The hostile text must not even appear in the built SQL.
        QVERIFY(!list.sql.contains("pg_user") && !list.sql.contains("DROP"));
        QCOMPARE(db.value("SELECT count(*) FROM titres"), QStringLiteral("10"));
    }

    void templateWithoutFieldsAndUnknownTemplate()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        const int id = db.addTemplate("titres", "vide", {});
        // A template with no field rows gives an empty list, not an error.
        QVERIFY(ListQueryBuilder::ReadTemplateFields(db.connection(), id).isEmpty());
        QCOMPARE(ListQueryBuilder::NoFieldsMessage(),
                 QStringLiteral("Aucun champ associé à ce modèle de liste"));
        // The template itself is still found with its name and main table, so having no fields and
        // being unknown are two separate cases.
        const auto found = ListOpener::ReadTemplate(db.connection(), id);
        QVERIFY(found);
        QCOMPARE(found->name, QStringLiteral("vide"));
        QCOMPARE(found->maintable, QStringLiteral("titres"));
        // An id that does not exist gives no value; the message for it carries the id.
        QVERIFY(!ListOpener::ReadTemplate(db.connection(), 987654));
        QCOMPARE(ListOpener::UnknownTemplateMessage(987654),
                 QStringLiteral("Modèle de liste inconnu : 987654"));
    }

    void openingErrorsReachTheUser_data()
    {
        QTest::addColumn<bool>("developer");
        QTest::newRow("user") << false;
        QTest::newRow("developer") << true;
    }

    void openingErrorsReachTheUser()
    {
        QFETCH(bool, developer);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        // The condition names a column that the table lacks. The builder takes it as given, so the
        // failure comes from the server when the list is opened.
        const OpenedList list = openList(
            db, "titres", db.defaultTemplate("titres"), notifier,
            [](ListQueryBuilder &sender) { sender.AddWhere("t.nosuchcolumn = 1"); }, developer);
        QVERIFY(!list.result);
        const QStringList errors = notifier.texts(RecordingNotifier::Kind::Error);
        QCOMPARE(errors.size(), 1);
        // The wording is PostgreSQL's own in English, passed on within the error.
        QVERIFY2(errors[0].contains("column t.nosuchcolumn does not exist"), qPrintable(errors[0]));
        // The developer row must find the query's text in the error, and the user row must not.
        QCOMPARE(errors[0].contains("WITH myselect AS ("), developer);
        QCOMPARE(db.value("SELECT 1"), QStringLiteral("1")); // the connection goes on
    }
};

QTEST_MAIN(TestDescriptions)
#include "tst_descriptions.moc"
