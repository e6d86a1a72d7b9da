/*
 * Registers the factories of the exports window and the statements wizard in the window registry,
 * and installs the e-mail task executor. Registration only stores the factories; a window is built
 * later, when the registry calls one. So each factory copies its settings but refers to the shared
 * connection, which has to outlive the registration. For the wizard, the setup is gathered from
 * the program first, then the factory builds the run, the services, the wizard and the window in
 * that order, each handed on to the next.
 */
#include "statements/statementsmodule.h"

#include "statements/emailtaskexecutor.h"
#include "statements/tfexports.h"
#include "statements/tfdecomptes.h"
#include "statements/imprimerdecompte.h"

#include "core/installationconfig.h"
#include "core/mirvoprogram.h"
#include "core/startupsequence.h"
#include "core/windowregistry.h"
#include "core/dbpreparation.h"
#include "core/globaltables.h"
#include "core/zandorel.h"

#include "platform/db/connection.h"
#include "platform/notifier/notifier.h"

#include <QDir>
#include <QStandardPaths>

void registerExportsWindow(db::Connection &connection,
                           const TScpp_DeclareTitles::Settings &settings)
{
    // The settings are captured by value because registerStatements passes a temporary that is
    // gone when the factory runs. The connection is captured by reference and must still be open
    // then.
    WindowRegistry::instance().registerWindowClass(
        QStringLiteral("TFExports"), &TFExports::staticMetaObject,
        [&connection, settings](const WindowContext &context) -> QWidget * {
            auto *window = new TFExports(connection, settings);
            const QVariant tag = context.value(QStringLiteral("idtag"));
            // Without a valid "idtag" the window keeps the tag it was constructed with. A value
            // that is not a number becomes 0 through toInt.
            if (tag.isValid())
                window->setTag(tag.toInt());
            return window;
        });
}

void registerStatements(MirvoProgram &program)
{
    StartupSequence &startup = program.startup();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt returns an empty path when it cannot determine the documents folder; the home folder then
    // stands in.
    if (documents.isEmpty())
        documents = QDir::homePath();
    registerExportsWindow(startup.connection(),
                          {startup.state().programVersion, documents,
                           startup.installationConfig().scppNamespaceUri(),
                           startup.installationConfig().scppSchemaLocation()});
    EmailTaskExecutor::install(startup.connection(),
                               {startup.installationConfig().encipherPassphrase(),
                                startup.installationConfig().mailCaFile()});
    registerStatementsWizard(program);
}

ImprimerDecompte::Options statementOptions(const DecomptesWizard &wizard)
{
    // Hands printOptions the wizard's own EPdfPath, so a caller needs nothing but the wizard.
    return wizard.printOptions(wizard.EPdfPath);
}

void registerDecomptesWindow(db::Connection &connection, const DecomptesWindowSetup &setup)
{
    WindowRegistry::instance().registerWindowClass(
        QStringLiteral("TFDecomptes"), &TFDecomptes::staticMetaObject,
        [&connection, setup](const WindowContext &context) -> QWidget * {
            // The run's own connection copies the shared one's parameters and search path.
            const QString path = connection.exec(QStringLiteral("SELECT current_setting('search_path')"))
                                     .text(0, 0);
            // The search path is read at each opening of the window, not at registration, and
            // copied into the function because that outlives the factory call. The last argument,
            // false, makes the setting hold for the whole session; with true it would end with the
            // current transaction.
            auto session = [path](db::Connection &own) {
                db::Query query("SELECT set_config('search_path', :path, false)");
                query.bind(QStringLiteral("path"), path);
                own.exec(query);
            };
            CalculationRun::Settings settings{setup.owner, setup.schema, setup.recalculCastings};
            auto run = std::make_unique<CalculationRun>(connection, Notifier::current(),
                                                        connection.params(), session, settings);
            DecomptesWizard::Services services;
            services.reloadStatementsCode = setup.reloadStatementsCode;
            // The opener is copied out of the context, since this callback runs after the factory
            // has returned and its context argument may be gone.
            services.openPreFlightChecks = [opener = context.openRecord](const QString &file) {
                WindowContext checks;
                checks.openRecord = opener;
                checks.values.insert(QStringLiteral("file"), file);
                OpenMDIChild(QStringLiteral("TFPreFlightChecks"), checks);
            };
            services.openRecord = [](const QString &key, const Variant &value) {
                return WindowRegistry::instance().openRecordSheetByKey(key, value);
            };
            services.programFolder = setup.programFolder;
            services.documentsFolder = setup.documentsFolder;
            services.translations = setup.translations;
            services.programVersion = setup.programVersion;
            services.realms = setup.realms;
            services.accountService = setup.accountService;
            services.synthesisFolder = setup.synthesisFolder;
            // The run moves into the wizard and the wizard into the window, so one owner at a time
            // holds them; neither local may be used after its move.
            auto wizard = std::make_unique<DecomptesWizard>(connection, Notifier::current(),
                                                            services, std::move(run));
            // With the translations the wizard previews and prints the statements itself.
            return new TFDecomptes(std::move(wizard));
        });
}

void registerStatementsWizard(MirvoProgram &program)
{
    StartupSequence &startup = program.startup();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    DbPreparation &preparation = program.preparation();
    DecomptesWindowSetup setup;
    // Owner and schema are fixed here, at registration, unlike the search path, which the factory
    // reads again for each window.
    setup.owner = startup.pgConnect().params().owner;
    setup.schema = startup.pgConnect().params().schema;
    // Both callbacks refer to the program's preparation and are copied with the setup into the
    // factory, so the preparation must live as long as the registered window class.
    setup.recalculCastings = [&preparation] { preparation.codeTable().RecalculCastings(0); };
    setup.reloadStatementsCode = [&preparation] { preparation.ReloadStatementsCode(); };
    setup.programFolder = startup.state().programFolder;
    setup.documentsFolder = documents;
    setup.translations = &preparation.globalTables().qTranslations();
    setup.programVersion = startup.state().programVersion;
    setup.realms = program.tesmaro();
    setup.accountService = &Zandorel::instance();
    // The synthesis folder is left empty, which selects the user's own folder. The translations,
    // realms and account service go in as plain pointers that the setup does not own.
    registerDecomptesWindow(startup.connection(), setup);
}
