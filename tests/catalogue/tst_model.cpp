// The list description model: fields from type codes, the owning table, captions in the
// current language, and every caption key of the descriptions translated in en.lng.
#include "catalogue/smartlistentity.h"
#include "catalogue/tfrmsmartlist.h"
#include "catalogue/tsltable.h"

#include "platform/ui/languagemanager.h"

#include <QtTest>

#include <memory>
#include <stdexcept>

// Checks the description model without a database or a window. Fields are built by TSLField, held
// by a TSLTable and described per main table by SmartListEntity; captions go through the
// LanguageManager and the ResourceString registry. The caption tests rely on initTestCase having
// filled that registry, and the language is process-wide, so cleanup puts it back after each test
// and data row.
class TestModel : public QObject
{
    Q_OBJECT

private:
    // The test needs MIRVO_SOURCE_DIR in its environment; when it is unset the path starts at
    // /data and the language files are looked for there.
    static QString langFolder()
    {
        return qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data/Langs");
    }

private slots:
    void initTestCase()
    {
        ui::LanguageManager::instance().setLanguageFolder(langFolder());
        // Make every description's captions exist, and the list frame's texts.
        for (const SmartListEntity &entity : SmartListEntity::all())
            delete entity.createTable();
        // Taking the address makes the linker keep the unit that defines the frame setup, and with
        // it the texts registered there. The function is not called, since that would need a real
        // frame; volatile keeps the reference from being optimised away.
        void (*volatile frameSetup)(TfrmSmartList &) = &SetupSmartListFrame;
        QVERIFY(frameSetup);
    }

    void cleanup() { ui::LanguageManager::instance().setLanguage(ui::LanguageManager::French); }

    // The codes are matched exactly, so STR is refused although str is accepted. lkp is refused
    // like any other unknown code.
    void typeCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("type"); // -1: refused
        QTest::newRow("str") << "str" << int(TSlFieldType::slftString);
        QTest::newRow("dat") << "dat" << int(TSlFieldType::slftDate);
        QTest::newRow("boo") << "boo" << int(TSlFieldType::slftBoolean);
        QTest::newRow("int") << "int" << int(TSlFieldType::slftInteger);
        QTest::newRow("flt") << "flt" << int(TSlFieldType::slftFloat);
        QTest::newRow("upper case") << "STR" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("lookup has no code") << "lkp" << -1;
    }

    void typeCodes()
    {
        QFETCH(QString, code);
        QFETCH(int, type);
        if (type < 0) {
            // A refused code must throw std::invalid_argument naming both the code and the field.
            // For the empty code the message simply has nothing between its two spaces. QFAIL is
            // reached only if createFull returns normally.
            try {
                TSLField::createFull("nom", code, "s", "l", "", "", "", "", "", false, false, true,
                                     false, "");
                QFAIL("accepted");
            } catch (const std::invalid_argument &error) {
                QCOMPARE(QString::fromUtf8(error.what()),
                         QStringLiteral("Unknown fieldtype %1 (fieldname=nom)").arg(code));
            }
            return;
        }
        // The five style names d, h, g, e, x are all different so that a swapped argument shows up
        // in styleFieldNames(). Of the four flags only the third is false, which is
        // canbeacondition.
        std::unique_ptr<TSLField> field(TSLField::createFull(
            "nom", code, "s", "l", "d", "h", "g", "e", "x", true, true, false, true, "topic"));
        QCOMPARE(int(field->fieldtype), type);
        QCOMPARE(field->styleFieldNames(), QStringList({"d", "h", "g", "e", "x"}));
        // Before TranslateFields has run, the translated caption is the raw key.
        QCOMPARE(field->descr_long_translated, QStringLiteral("l"));
        QVERIFY(field->primarykey && field->alwaysincluded && !field->canbeacondition &&
                field->ishidden);
    }

    // The short form gives a text field that can be used as a condition, with the other flags off
    // and the optional names empty.
    void createDefaults()
    {
        std::unique_ptr<TSLField> field(TSLField::create("nom", "nom_short", "nom_long", false));
        QCOMPARE(field->fieldtype, TSlFieldType::slftString);
        QVERIFY(field->canbeacondition);
        QVERIFY(!field->alwaysincluded && !field->ishidden && !field->primarykey);
        QVERIFY(field->grs_helptopic.isEmpty() && field->disableline_fieldname.isEmpty());
    }

    void tableByPositionAndName()
    {
        // Fields are handed to the table as raw pointers, and the table owns them from then on.
        TSLTable table;
        table.Add(TSLField::create("idtitre", "a", "b", true));
        table.Add(TSLField::create("nom", "a", "b", false));
        QCOMPARE(table.Count(), 2);
        QCOMPARE(table.GetField(1)->fieldname, QStringLiteral("nom"));
        // Names are matched without regard to case but must be whole field names; anything else
        // gives null, as the next check shows with a text that merely begins with one.
        QCOMPARE(table.FindField("NOM"), table.GetField(1));
        QVERIFY(!table.FindField("nom) UNION SELECT 1"));
        QCOMPARE(table.PrimaryKeyField(), table.GetField(0));
        // SetField replaces the field at an existing position, so the count stays at 2 and
        // positions 0 and 1 remain the only valid ones. Position 2 is refused by GetField and
        // SetField alike: only Add makes the table longer.
        table.SetField(1, TSLField::create("isrc", "a", "b", false));
        QCOMPARE(table.GetField(1)->fieldname, QStringLiteral("isrc"));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, table.GetField(2));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, table.GetField(-1));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range,
                                 table.SetField(2, TSLField::create("x", "", "", false)));
    }

    // The rows follow the lookup order for the long caption: a topic that has a text wins over the
    // field's own key, then comes the text of the unit, and a key with no text is shown as it is.
    // In the third row nomprojet_long therefore beats nbcontrats_long.
    void translateFields_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("longKey");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unit text") << "fr"
                                   << ""
                                   << "nbcontrats_long"
                                   << "Nb de contrats";
        QTest::newRow("unit text, English") << "en"
                                            << ""
                                            << "nbcontrats_long"
                                            << "Number of contracts";
        QTest::newRow("shared topic first") << "fr"
                                            << "nomprojet_long"
                                            << "nbcontrats_long"
                                            << "Nom du projet";
        QTest::newRow("no text: the key") << "fr"
                                          << ""
                                          << "nom_longx"
                                          << "nom_longx";
    }

    void translateFields()
    {
        QFETCH(QString, language);
        QFETCH(QString, topic);
        QFETCH(QString, longKey);
        QFETCH(QString, expected);
        // The language is set before TranslateFields, which stores the texts of the language
        // current at that moment in the fields.
        QVERIFY(ui::LanguageManager::instance().setLanguage(language));
        TSLTable table;
        table.Add(TSLField::createFull("f", "str", "f_short", longKey, "", "", "", "", "", false,
                                       false, true, false, topic));
        table.TranslateFields("slh_titres");
        QCOMPARE(table.GetField(0)->descr_long_translated, expected);
    }

    // The counts are exact, so adding or removing a field in a description means changing its row
    // here. The directory is looked up with its schema, public.annuaire.
    void descriptions_data()
    {
        QTest::addColumn<QString>("mainTable");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("key");
        QTest::newRow("titres") << "titres" << 20 << "idtitre";
        QTest::newRow("ventes") << "ventes" << 52 << "idvente";
        QTest::newRow("supports") << "supports" << 30 << "idsupport";
        QTest::newRow("artists") << "artists" << 8 << "idad";
        QTest::newRow("contrats") << "contrats" << 36 << "idcontrat";
        QTest::newRow("projets") << "projets" << 14 << "idprojet";
        QTest::newRow("beneficiaires") << "beneficiaires" << 19 << "idbeneficiaire";
        QTest::newRow("annuaire") << "public.annuaire" << 20 << "idannuaire";
    }

    void descriptions()
    {
        QFETCH(QString, mainTable);
        QFETCH(int, count);
        QFETCH(QString, key);
        const SmartListEntity *entity = SmartListEntity::byMainTable(mainTable);
        QVERIFY(entity);
        std::unique_ptr<TSLTable> table(entity->createTable());
        QCOMPARE(table->Count(), count);
        QCOMPARE(table->GetField(0)->fieldname, key);
        QCOMPARE(entity->key, key);
        // The key is the first field and the only one flagged as primary. Each field is of type
        // string, whatever its column holds, and even the key is neither hidden nor always
        // included.
        for (int i = 0; i < table->Count(); ++i) {
            const TSLField *field = table->GetField(i);
            QCOMPARE(field->primarykey, i == 0);
            QCOMPARE(field->fieldtype, TSlFieldType::slftString);
            QVERIFY(field->canbeacondition && !field->alwaysincluded && !field->ishidden);
        }
    }

    // The key field names another field, idcontrat_isdisabled, as the one that disables its line.
    void contractKeyStrikesOutInactiveContracts()
    {
        std::unique_ptr<TSLTable> table(SmartListEntity::byMainTable("contrats")->createTable());
        QCOMPARE(table->GetField(0)->disableline_fieldname, QStringLiteral("idcontrat_isdisabled"));
    }

    // For most tables shortKey is a registry key that is the same in each language. The directory
    // is different: its field holds the caption text itself, so the expected key changes from
    // Étranger to Abroad with the language.
    void captionKeys_data()
    {
        QTest::addColumn<QString>("mainTable");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("shortKey");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shortText");
        QTest::newRow("artist name: shared keys") << "artists"
                                                  << "nom"
                                                  << "nomad_short"
                                                  << "fr"
                                                  << "Nom artiste";
        QTest::newRow("directory: the text itself") << "public.annuaire"
                                                    << "isforeign"
                                                    << "Étranger"
                                                    << "fr"
                                                    << "Étranger";
        QTest::newRow("directory, English") << "public.annuaire"
                                            << "isforeign"
                                            << "Abroad"
                                            << "en"
                                            << "Abroad";
        QTest::newRow("own unit") << "ventes"
                                  << "qte"
                                  << "qte_short"
                                  << "fr"
                                  << "Qté";
    }

    void captionKeys()
    {
        QFETCH(QString, mainTable);
        QFETCH(QString, field);
        QFETCH(QString, shortKey);
        QFETCH(QString, language);
        QFETCH(QString, shortText);
        // This must come before createTable, because the directory's captions are already in the
        // current language when the table is built.
        QVERIFY(ui::LanguageManager::instance().setLanguage(language));
        const SmartListEntity *entity = SmartListEntity::byMainTable(mainTable);
        std::unique_ptr<TSLTable> table(entity->createTable());
        const TSLField *f = table->FindField(field);
        QCOMPARE(f->descr_short, shortKey);
        // The directory has no key to look up, so its check ends with descr_short. For the others
        // the description's own unit is searched first, then the shared strings.
        if (mainTable != QLatin1String("public.annuaire")) {
            const ui::ResourceString *string =
                ui::ResourceString::find("@" + entity->captionUnit + "." + shortKey);
            if (!string)
                string = ui::ResourceString::find("@GlobalResourceStrings." + shortKey);
            QVERIFY(string);
            QCOMPARE(string->text(), shortText);
        }
    }

    // Walks the registered strings, not the language file, so a key that exists only in en.lng
    // goes unnoticed. It checks that an entry exists, not what it says.
    void everyCaptionHasItsEnglishText()
    {
        QHash<QString, QString> english;
        QString error;
        QVERIFY2(ui::LanguageManager::readLanguageFile(langFolder() + "/en.lng", &english, &error),
                 qPrintable(error));
        int checked = 0;
        for (const ui::ResourceString *string : ui::ResourceString::all()) {
            // Strings registered by other units are skipped; only the list descriptions and the
            // screens named here are held to having an English entry.
            if (!string->key().startsWith("@slh_") &&
                !string->key().startsWith("@frameSmartList.") &&
                !string->key().startsWith("@CatalogueLists.") &&
                !string->key().startsWith("@FListeVentes.") &&
                !string->key().startsWith("@MassSalesChanges.") &&
                !string->key().startsWith("@ListTemplatesEditor."))
                continue;
            QVERIFY2(english.contains(string->key()), qPrintable(string->key()));
            ++checked;
        }
        // Guards against an empty or half-filled registry, with which the loop would pass without
        // checking anything. The next line does the same for the frame's texts, which come from
        // the link made in initTestCase.
        QVERIFY(checked > 300);
        QVERIFY(ui::ResourceString::find("@frameSmartList.rsExportTitle"));
    }
};

// No widget is created, so a main without a GUI application is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
