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

#include "platform/db/connection.h"
#include "platform/notifier/notifier.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

void registerExportsWindow(db::Connection &connection,
                           const TScpp_DeclareTitles::Settings &settings)
{
    WindowRegistry::instance().registerWindowClass(
        QStringLiteral("TFExports"), &TFExports::staticMetaObject,
        [&connection, settings](const WindowContext &context) -> QWidget * {
            auto *window = new TFExports(connection, settings);
            const QVariant tag = context.value(QStringLiteral("idtag"));
            if (tag.isValid())
                window->setTag(tag.toInt());
            return window;
        });
}

void registerStatements(MirvoProgram &program)
{
    StartupSequence &startup = program.startup();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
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
    static const char *const modes[] = {"Compact", "Détaillé", "Brouillon"};
    ImprimerDecompte::Options options;
    options.mode = QString::fromUtf8(modes[qBound(0, wizard.cbMode, 2)]);
    options.showSummary = wizard.ckShowSummary;
    options.viewPeriods = wizard.ckViewPeriods;
    options.hideZeroRate = wizard.ckMasquerLignesATauxZero;
    options.hideZeroAmount = wizard.ckMasquerLignesARemunerationNulle;
    options.subtitle = wizard.ESousTitre;
    options.subtitleEn = wizard.ESousTitreEn;
    options.statementDate = wizard.EDateDecompte.toString(QStringLiteral("dd/MM/yyyy"));
    options.dateMin = wizard.printFromLastClosure() ? QDate() : wizard.EDateMin;
    options.dateMax = wizard.EDateMax;
    options.pdfFolder = wizard.EPdfPath;
    return options;
}

void registerDecomptesWindow(db::Connection &connection, const DecomptesWindowSetup &setup)
{
    WindowRegistry::instance().registerWindowClass(
        QStringLiteral("TFDecomptes"), &TFDecomptes::staticMetaObject,
        [&connection, setup](const WindowContext &context) -> QWidget * {
            // The run's own connection copies the shared one's parameters and search path.
            const QString path = connection.exec(QStringLiteral("SELECT current_setting('search_path')"))
                                     .text(0, 0);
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
            auto wizard = std::make_unique<DecomptesWizard>(connection, Notifier::current(),
                                                            services, std::move(run));
            auto parent = std::make_shared<QPointer<QWidget>>();
            if (setup.translations) {
                DecomptesWizard *shown = wizard.get();
                wizard->review().previewStatement = [&connection, setup, shown,
                                                     parent](const StatementReview::Row &row,
                                                             QChar letter) {
                    ImprimerDecompte statement(connection, *setup.translations,
                                               Notifier::current());
                    statement.setOptions(statementOptions(*shown));
                    statement.setProgramVersion(setup.programVersion);
                    statement.setParentWidget(*parent);
                    try {
                        statement(row.idsociete, row.idbeneficiaire, row.decision, row.orderNumber,
                                  QString(letter));
                    } catch (const std::exception &) {
                        // Already shown to the user by the statement.
                    }
                };
            }
            auto *window = new TFDecomptes(std::move(wizard));
            *parent = window;
            return window;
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
    setup.owner = startup.pgConnect().params().owner;
    setup.schema = startup.pgConnect().params().schema;
    setup.recalculCastings = [&preparation] { preparation.codeTable().RecalculCastings(0); };
    setup.reloadStatementsCode = [&preparation] { preparation.ReloadStatementsCode(); };
    setup.programFolder = startup.state().programFolder;
    setup.documentsFolder = documents;
    setup.translations = &preparation.globalTables().qTranslations();
    setup.programVersion = startup.state().programVersion;
    registerDecomptesWindow(startup.connection(), setup);
}
