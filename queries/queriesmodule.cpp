/*
 * Puts the query editor, the SQL console and the two check windows into the window registry as
 * factories keyed by class name. Nothing is opened at registration: a factory runs later with a
 * context, from which it reads optional settings and fills the gaps with defaults. The factories
 * hold a reference to the database connection and their own copy of the program folder, so the
 * connection must outlive their use. One shared console factory serves both the plain console and
 * the commands tied to a single query.
 */
#include "queries/queriesmodule.h"

#include "queries/tfcheckri.h"
#include "queries/tfpreflightchecks.h"
#include "queries/tfqorvqueryeditor.h"
#include "queries/tfrequetesql.h"

#include "core/mirvoprogram.h"
#include "core/startupsequence.h"
#include "core/tfmain.h"
#include "core/windowregistry.h"

#include "platform/ui/languagemanager.h"

#include <QDir>
#include <QStandardPaths>

namespace {

WindowContext::RecordOpener opener(const WindowContext &context)
{
    // The context's own opener wins; the program-wide one is wrapped in a lambda of the same
    // signature, so the windows receive a callable in both cases.
    if (context.openRecord)
        return context.openRecord;
    return [](const QString &key, const Variant &value) { OpenRecordSheetByKey(key, value); };
}

QString text(const WindowContext &context, const char *name, const QString &fallback = {})
{
    const QVariant value = context.value(QLatin1String(name));
    // The fallback replaces only a value that is absent. One given as an empty string stays empty,
    // so an empty "prefix" is passed on as such and does not become "MIRVO_".
    return value.isValid() ? value.toString() : fallback;
}

QString userQueriesFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // writableLocation() returns an empty string when it finds no location; without this test the
    // path would become "/Requetes" at the root.
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.mirvo");
    return folder + QStringLiteral("/Requetes");
}

} // namespace

void registerQueryWindows(db::Connection &connection, const QString &programFolder)
{
    WindowRegistry &registry = WindowRegistry::instance();
    registry.registerWindowClass(
        QStringLiteral("TFqorvQueryEditor"), &TFqorvQueryEditor::staticMetaObject,
        [&connection, programFolder](const WindowContext &context) -> QWidget * {
            QueryEditorController::Settings settings;
            settings.officialPrefix = text(context, "prefix", QStringLiteral("MIRVO_"));
            settings.singleQueryFileName = text(context, "singleQuery");
            // The folder name is appended directly, so programFolder must end with "/": "/app/"
            // gives "/app/Requetes".
            settings.queriesPath =
                text(context, "queryFolder", programFolder + QStringLiteral("Requetes"));
            settings.userPath = userQueriesFolder();
            settings.defaultExtension = text(context, "extension", QStringLiteral("sql"));
            const QString storage = text(context, "storage");
            // A storage of "main" gives the group "main/FRequeteSQL"; an absent or empty one gives
            // plain "FRequeteSQL", without a leading slash.
            settings.storageGroup = storage.isEmpty() ? QStringLiteral("FRequeteSQL")
                                                      : storage + QStringLiteral("/FRequeteSQL");
            const QVariant english = context.value(QStringLiteral("english"));
            // A value in the context overrides the interface language, even when it is false.
            settings.inEnglish = english.isValid() ? english.toBool()
                                                   : ui::LanguageManager::instance().language() ==
                                                         QLatin1String("en");
            auto *window = new TFqorvQueryEditor(connection, settings, opener(context));
            const QVariant given = context.value(QStringLiteral("lookups"));
            // An empty list given by the context counts as given and yields no lookups; only an
            // absent one brings in the program's own.
            const QVariantList lookups =
                given.isValid() ? given.toList() : TFMain::queryEditorLookups();
            for (const QVariant &entry : lookups) {
                // An entry may be a map or a list of exactly three strings in the order type,
                // name, SQL. Both conversions are tried, as the one that does not fit comes out
                // empty. Entries of another shape are skipped.
                const QVariantMap map = entry.toMap();
                const QStringList triple = entry.toStringList();
                if (!map.isEmpty())
                    window->AddLookup(
                        map.value(QStringLiteral("typ"), map.value(QStringLiteral("type")))
                            .toString(),
                        map.value(QStringLiteral("name")).toString(),
                        map.value(QStringLiteral("sql")).toString());
                else if (triple.size() == 3)
                    window->AddLookup(triple[0], triple[1], triple[2]);
            }
            // Comes after the loop, so that the lookups have all been added by then.
            window->PrepareTypesCombo();
            return window;
        });
    // The console, and the two single-query commands that open it on one shipped query.
    const auto console = [&connection, programFolder](const WindowContext &context,
                                                      const QString &single) -> QWidget * {
        SqlConsoleController::Settings settings;
        settings.officialPrefix = text(context, "prefix", QStringLiteral("MIRVO_"));
        // A name fixed at registration takes precedence over the context's "singleQuery"; the
        // plain console passes an empty one and so leaves the choice to the context.
        settings.singleQueryFileName = single.isEmpty() ? text(context, "singleQuery") : single;
        settings.queriesPath =
            text(context, "queryFolder", programFolder + QStringLiteral("Requetes"));
        const QString storage = text(context, "storage");
        settings.storageGroup = storage.isEmpty() ? QStringLiteral("FRequeteSQL")
                                                  : storage + QStringLiteral("/FRequeteSQL");
        WindowContext::LookupQuery lookups = context.lookupQuery;
        if (!lookups)
            lookups = [](const QString &name) { return GetLookupQuery(name); };
        return new TFRequeteSQL(connection, settings, opener(context), lookups);
    };
    // The console lambda is captured by copy, because the local one is gone when the registry
    // calls the factory.
    registry.registerWindowClass(QStringLiteral("TFRequeteSQL"), &TFRequeteSQL::staticMetaObject,
                                 [console](const WindowContext &context) {
                                     return console(context, QString());
                                 });
    for (const char *single : {"MIRVO_check_titleratios", "MIRVO_TotalVentesParDistributeur"}) {
        const QString name = QString::fromLatin1(single);
        // The suffix makes a separate registry key, such as
        // "TFRequeteSQL:MIRVO_check_titleratios", for the same window class.
        registry.registerWindowClass(QStringLiteral("TFRequeteSQL:") + name,
                                     &TFRequeteSQL::staticMetaObject,
                                     [console, name](const WindowContext &context) {
                                         return console(context, name);
                                     });
    }
    registry.registerWindowClass(
        QStringLiteral("TFCheckRI"), &TFCheckRI::staticMetaObject,
        [&connection, programFolder](const WindowContext &context) -> QWidget * {
            return new TFCheckRI(connection, programFolder + QStringLiteral("CheckRI.xml"),
                                 opener(context));
        });
    registry.registerWindowClass(
        QStringLiteral("TFPreFlightChecks"), &TFPreFlightChecks::staticMetaObject,
        [&connection, programFolder](const WindowContext &context) -> QWidget * {
            // The check list can be replaced through the context's "file", whereas the factory
            // above has a fixed path.
            return new TFPreFlightChecks(
                connection,
                text(context, "file", programFolder + QStringLiteral("PreFlightChecks.xml")),
                opener(context));
        });
}

void registerQueries(MirvoProgram &program)
{
    StartupSequence &startup = program.startup();
    // Connection and folder are read at this moment and the folder is copied into the factories,
    // so startup must have set both before this call; a later change of the folder is not seen.
    registerQueryWindows(startup.connection(), startup.state().programFolder);
}
