/*
 * Builds the main window from one table of commands and carries those commands out. createActions
 * makes an action of each entry, buildRibbon places the actions, and bindTexts ties their texts to
 * the language. A triggered action passes through execute, which checks the connection and shows
 * errors, and then run, which calls runOwnCommand or opens a window with the values from
 * commandContext. updateAvailability derives the enabled state from the connection, the rights and
 * the registered windows, so it must run again when one of them changes. Steps that need a visible
 * window wait for FormShow.
 */
#include "core/tfmain.h"

#include "core/bulkimportcommand.h"
#include "core/constraintvalidation.h"
#include "core/coretexts.h"
#include "core/dbpreparation.h"
#include "core/maintenancecommands.h"
#include "core/settingskeys.h"
#include "core/startupsequence.h"
#include "core/storedsecret.h"
#include "core/storedtextcipher.h"
#include "core/tdm.h"
#include "core/tdmglyphs.h"
#include "core/updatecheck.h"
#include "core/userconfig.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/childwindowarea.h"
#include "platform/ui/languagemanager.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/toast.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Mode = TFMain::OpenMode;

// The settings that keep the windows' layouts: organisation and application of QSettings.
const QString LayoutStorage = QStringLiteral("Qorv/Mirvo");

// Builds the key under which a text is translated: "aQuitter" with "Caption" gives
// "@Main.aQuitter.Caption". Changing this form cuts the texts off from their stored translations.
QString key(const QString &name, const char *property)
{
    return QStringLiteral("@Main.") + name + QLatin1Char('.') + QLatin1String(property);
}

// The commands of the main window itself that this build carries out.
const QStringList &ownCommands()
{
    // An entry of mode Own that is absent here is reported as not in this version. A new own
    // command therefore needs its name in this list as well as a branch in runOwnCommand. The
    // version command is left out because availability asks its runner instead.
    static const QStringList names = {
        "aQuitter",      "aToggleTabbedMDI",         "aLang_FR",          "aLang_EN",
        "aCleanupCodes", "aDedoublonneTitreSupport", "aAddMissingEANUPC", "aAddMissingRefs",
        "aFixSequences", "aCreateTranslations",      "aTileVertical",     "aArrange",
        "aCascade",      "aTileHorizontal",          "aBulkImport"};
    return names;
}

// The commands that need the right canDoSQL, and those that need canDoBackups.
const QStringList &sqlCommands()
{
    // The list is used twice: availability refuses these commands without the right and
    // applyRights hides them. applyRights uses the action without a null test, so a name here must
    // also stand in the command table.
    static const QStringList names = {
        "aConsoleSQL",       "bSQLEditor",      "aCleanupCodes", "aDedoublonneTitreSupport",
        "aAddMissingEANUPC", "aAddMissingRefs", "aFixSequences"};
    return names;
}
const QStringList &backupCommands()
{
    static const QStringList names = {"aBackup", "aRestoreDB"};
    return names;
}

// The commands that work without the database.
bool needsDatabase(const QString &name)
{
    // A command counts as needing the database unless it is named here, so a new one gets the
    // connection check by default.
    static const QStringList names = {"aQuitter", "aToggleTabbedMDI", "aTileVertical", "aArrange",
                                      "aCascade", "aTileHorizontal",  "aLang_FR",      "aLang_EN"};
    return !names.contains(name);
}

// The %1 is filled by reasonText with the name of the permission, for example canDoSQL.
const ui::ResourceString MsgNeedsRight("@Main.Msg_CommandNeedsRight",
                                       "Vous n'avez pas le droit %1 (table permissions)");
const ui::ResourceString MsgNotInThisVersion("@Main.Msg_CommandNotInThisVersion",
                                             "Pas encore disponible dans cette version");
const ui::ResourceString MsgDeveloperOnly("@Main.Msg_CommandDeveloperOnly",
                                          "Disponible en mode développeur seulement");
const ui::ResourceString MsgNoDatabase("@Main.Msg_CommandNoDatabase",
                                       "Pas de connexion à la base de données");

} // namespace

// The single source of the commands. The names are case-sensitive keys of the action map, as in
// "AListeContrats" beside "aListeTitres", and buildRibbon, the lists above and commandContext
// refer to them by that spelling. The order here has no effect on the display, which buildRibbon
// decides.
const QList<TFMain::Command> &TFMain::commands()
{
    using G = TDMGlyphs;
    // A row holds the name, French caption, French hint, glyph, window class and opening mode. A
    // glyph of -1 means no icon, and Own rows have no window class. Several commands can share a
    // class: TFRequeteSQL serves three, told apart by the context each one gets.
    static const QList<Command> list = {
        {"aListeBenef", "Bénéficiaires", "Liste des bénéficiaires", G::People,
         "TFListeBeneficiaires", Mode::MDIChild},
        {"aListeAnnuaire", "Annuaire", "Annuaire des contacts", G::Directory, "TFListeAnnuaire",
         Mode::NewChild},
        {"aListeAD", "&Artistes", "Liste des artistes", G::Artist, "TFListeAd", Mode::MDIChild},
        {"AListeContrats", "Contrats", "Liste des contrats", G::Contract, "TFListeContrats",
         Mode::MDIChild},
        {"aListeTitres", "Titres", "Liste des titres", G::Title, "TFListeTitres", Mode::MDIChild},
        {"aListeSupports", "Supports", "Liste des supports", G::Support, "TFListeSupports",
         Mode::MDIChild},
        {"aListeProjets", "Projets", "Liste des projets", G::Project, "TFListeProjets",
         Mode::MDIChild},
        {"aCampagnesPubs", "Campagnes publicitaires", "Campagnes publicitaires", G::Campaign,
         "TFCampagnesPubs", Mode::MDIChild},
        {"aEditCorrespTitres", "Titres", "Correspondances des titres", G::Mapping,
         "TFGestionCorrespondancesTitres", Mode::MDIChild},
        {"aEditCorrespSupports", "Supports", "Correspondances des supports", G::Mapping,
         "TFGestionCorrespondancesSupports", Mode::MDIChild},
        {"aGestionCorrespondancesPays", "Pays", "Correspondances des pays", G::Country,
         "TFCorrespondancesPays", Mode::MDIChild},
        {"aListeRules", "Règles", "Règles d'import des ventes", G::Mapping, "TFRegles",
         Mode::MDIChild},
        {"aRechercheDoublonsVentes", "Recherche de doublons de ventes",
         "Recherche de doublons de ventes", G::Search, "TFSalesDuplicates", Mode::MDIChild},
        {"aImportBenefTolvane", "Import de bénéficiaires",
         "Import de bénéficiaires/artistes/contrats", G::Import, "TFImportBeneficiaires",
         Mode::MDIChild},
        {"aImportTitres", "Import de titres", "Import de titres", G::Import, "TFImportTitres",
         Mode::MDIChild},
        {"aImportTitresBelieve", "Import de titres - Believe+IDOL",
         "Import des Titres (Believe+IDOL+Universal)", G::Import, "TFImportTitresBelieve",
         Mode::MDIChild},
        {"aImportTitresSPPF", "Import de titres - SPPF", "Import des Titres - SPPF", G::Import,
         "TFImportTitresSppf", Mode::MDIChild},
        {"aImportProvisions", "Import de provisions pour retours",
         "Import de provisions pour retours", G::Import, "TFImportProvisions", Mode::Modal},
        {"aListeImports", "Liste des imports", "Liste des imports", G::ImportList, "TFImports",
         Mode::MDIChild},
        {"aImportVentes", "Import de ventes", "Import de ventes", G::Import, "TFImportVentes",
         Mode::MDIChild},
        {"aListeVentes", "Liste des &ventes", "Liste des ventes", G::Sales, "TFListeVentes",
         Mode::MDIChild},
        {"aStatements", "Décomptes", "Décomptes de royalties", G::Statements, "TFDecomptes",
         Mode::MDIChild},
        {"aVentesSPPF", "Ventes SPPF", "Ventes SPPF", G::Sales, "TFVentesSPPF", Mode::MDIChild},
        {"aTaskScheduler", "Tâches", "Gestionnaire de tâches", G::Tasks, "TFTaskManager",
         Mode::NewChild},
        {"aConfiguration", "&Configuration", "Configuration", G::Configuration, "TFConfiguration",
         Mode::MDIChild},
        {"aTest", "Test", "Test de l'import de ventes", G::Test, "TFImportVentes", Mode::NewChild},
        {"aToggleTabbedMDI", "Onglets", "Fenêtres en onglets ou superposées", G::Tabs, nullptr,
         Mode::Own},
        {"aQuitter", "&Quitter", "Quitter le programme", G::Quit, nullptr, Mode::Own},
        {"aTileVertical", "Mosaïque &verticale", "Mosaïque verticale", -1, nullptr, Mode::Own},
        {"aArrange", "&Réorganiser", "Réorganiser les icônes", -1, nullptr, Mode::Own},
        {"aCascade", "&Cascade", "Fenêtres en cascade", -1, nullptr, Mode::Own},
        {"aTileHorizontal", "Mosaïque &horizontale", "Mosaïque horizontale", -1, nullptr,
         Mode::Own},
        {"aCheckRI", "Vérifier les contraintes de base de données (CBD)",
         "Test de l'intégrité référentielle", G::Check, "TFCheckRI", Mode::MDIChild},
        {"aConsoleSQL", "Console SQL", "Requête SQL", G::Console, "TFRequeteSQL", Mode::NewChild},
        {"aLang_FR", "Basculer en français", "Interface en français", G::Language, nullptr,
         Mode::Own},
        {"aLang_EN", "Switch to english", "Interface in English", G::Language, nullptr, Mode::Own},
        {"aCleanupCodes", "Dédoublonner le fichier des codes", "Dédoublonner le fichier des codes",
         G::Cleanup, nullptr, Mode::Own},
        {"aDedoublonneTitreSupport", "Dédoublonner les titres dans les supports",
         "Dédoublonner les titres dans les supports", G::Cleanup, nullptr, Mode::Own},
        {"aAddMissingEANUPC", "Ajouter les codes EAN/UPC manquants",
         "Ajouter les codes EAN/UPC manquants", G::Cleanup, nullptr, Mode::Own},
        {"aAddMissingRefs", "Ajouter les codes référence manquants",
         "Ajouter les codes référence manquants", G::Cleanup, nullptr, Mode::Own},
        {"aFixSequences", "Réparer les séquences", "Réparer les séquences", G::Sequences, nullptr,
         Mode::Own},
        {"aImportRefFromUPC", "Importer réf depuis des UPC",
         "Importer des références depuis des UPC", G::Import, "TFTool_ImportRefFromUPC",
         Mode::Modal},
        {"aBackup", "Sauvegarde", "Sauvegarde de la base de données", G::Backup, "TFBackup",
         Mode::MDIChild},
        {"aRestoreDB", "Restaurer une sauvegarde", "Restaurer une sauvegarde", G::Restore,
         "TFRestore", Mode::MDIChild},
        {"aBulkImport", "Import en masse", "Importer une feuille ou un fichier texte tel quel", G::BulkImport, nullptr, Mode::Own},
        {"aCreateTranslations", "Créer les traductions", "Écrire le fichier translations.csv",
         G::Translations, nullptr, Mode::Own},
        {"aMantis", "Créer un ticket Mantis", "Créer un ticket Mantis", G::Ticket, "TFMantis",
         Mode::Modal},
        {"aImprimeComptes", "Imprimer la liste des comptes", "Imprimer la liste des comptes",
         G::Report, "TFImprimeComptes", Mode::Modal},
        {"aCheckTitleRatios", "Vérifier les ratios des titres", "Vérifier les ratios des titres",
         G::Check, "TFRequeteSQL", Mode::NewChild},
        {"aCheckTotalSalesByRetailer", "Total des ventes par distributeur",
         "Total des ventes par distributeur", G::Sales, "TFRequeteSQL", Mode::NewChild},
        {"bSQLEditor", "Éditeur SQL", "Éditeur de requêtes", G::Console, "TFqorvQueryEditor",
         Mode::NewChild},
        {"aCheckUpdate", "Version", "Mise à jour automatique", G::Version, nullptr, Mode::Own},
    };
    return list;
}

namespace {
// A static inside a function exists from its first use, so the runner can be installed before a
// main window is created. It stays empty until then, which FormShow tests before calling it.
TFMain::BackupRunner &backupRunner()
{
    static TFMain::BackupRunner runner;
    return runner;
}
} // namespace

void TFMain::setBackupRunner(BackupRunner runner)
{
    backupRunner() = std::move(runner);
}

namespace {
// Empty until setUpgradeRunner fills it; both availability and runOwnCommand test for that.
TFMain::UpgradeRunner &upgradeRunner()
{
    static TFMain::UpgradeRunner runner;
    return runner;
}
} // namespace

void TFMain::setUpgradeRunner(UpgradeRunner runner)
{
    upgradeRunner() = std::move(runner);
    // The version command's availability follows it, as a window class's follows its
    // registration.
    emit WindowRegistry::instance().registrationsChanged();
}

// The preparation may be null: the code cleanup and the sequence repair then do nothing when run.
// The startup object and the notifier are used by later events as well, long after construction.
TFMain::TFMain(StartupSequence &startup, DbPreparation *preparation, Notifier &notifier,
               QWidget *parent)
    : QMainWindow(parent)
    , m_startup(startup)
    , m_preparation(preparation)
    , m_notifier(notifier)
{
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("Mirvo"));
    // Created ahead of the widgets because bindTexts hands it the actions' texts.
    m_language = new ui::LanguageController(this);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_ribbon = new ui::Ribbon(central);
    m_area = new ui::ChildWindowArea(central);
    m_area->setLogo(QPixmap(QStringLiteral(":/LOGO.png")));
    // The ribbon's groups shrink when the window is narrower than a tab's groups.
    layout->addWidget(m_ribbon);
    layout->addWidget(m_area, 1);
    setCentralWidget(central);
    statusBar()->setObjectName(QStringLiteral("statusBar"));

    // The size of the window where it cannot be maximised (no window manager).
    resize(1280, 800);
    // The order matters. buildRibbon looks up the actions that createActions has stored, and
    // bindTexts replays the captions and updates the menus that buildRibbon has collected.
    createActions();
    buildRibbon();
    bindTexts();
    connect(&ui::LanguageManager::instance(), &ui::LanguageManager::languageChanged, this,
            [this] { retranslateOwnTexts(); });
    // Windows that register later thus enable their commands without a restart.
    connect(&WindowRegistry::instance(), &WindowRegistry::registrationsChanged, this,
            [this] { updateAvailability(); });
    // The registry is shared by the whole process and keeps a pointer to this window, which the
    // destructor has to take out.
    WindowRegistry::instance().setHost(this);
    // The configuration is asked each time the reader is called, so nothing is copied here.
    WindowRegistry::instance().setMultiInstancesReader(
        [this] { return m_startup.dm().fCFG().listMultiInstances(); });
    updateAvailability();
    // Reads the server version and the rights; applyRights at its end updates the availability
    // once more with those rights.
    FormCreate();
    UpdateLanguageActions();
}

TFMain::~TFMain()
{
    // Clears the host only while it is still this window, so another window that has taken its
    // place keeps its registration.
    if (WindowRegistry::instance().host() == this)
        WindowRegistry::instance().setHost(nullptr);
}

void TFMain::createActions()
{
    for (const Command &command : commands()) {
        const QString name = QString::fromLatin1(command.name);
        auto *action = new QAction(QString::fromUtf8(command.caption), this);
        action->setObjectName(name);
        action->setToolTip(QString::fromUtf8(command.hint));
        action->setStatusTip(QString::fromUtf8(command.hint));
        if (command.glyph >= 0)
            action->setIcon(TDMGlyphs::instance().icon(command.glyph));
        // The map gives a null pointer for an unknown name, and most users of it call the action
        // directly. Renaming a command therefore means changing its name everywhere in this class.
        m_actions.insert(name, action);
        m_commandByName.insert(name, command);
        // The command is captured by value, so the handler does not depend on the loop variable.
        // With this window as context the connection ends when the window goes.
        connect(action, &QAction::triggered, this, [this, command] { execute(command); });
    }
    m_actions.value("aQuitter")->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    // The check mark is corrected by runOwnCommand after each toggle, from the state of the child
    // area.
    m_actions.value("aToggleTabbedMDI")->setCheckable(true);
    m_actions.value("aListeRules")->setVisible(false);
}

void TFMain::buildRibbon()
{
    const auto a = [this](const char *name) { return m_actions.value(QString::fromLatin1(name)); };
    // Each helper below records its text in m_ownTexts with a function that applies it. These
    // texts are not bound through the language controller, so retranslateOwnTexts replays the
    // functions when the language changes.
    const auto tabText = [this](int tab, const char *name, const char *french) {
        m_ownTexts.append({key(QString::fromLatin1(name), "Caption"), QString::fromUtf8(french),
                           [this, tab](const QString &t) { m_ribbon->setTabCaption(tab, t); }});
    };
    const auto group = [this](int tab, const char *name, const char *french) {
        ui::RibbonGroup *g = m_ribbon->addGroup(tab, QString::fromUtf8(french));
        g->setObjectName(QString::fromLatin1(name));
        m_ownTexts.append({key(QString::fromLatin1(name), "Caption"), QString::fromUtf8(french),
                           [g](const QString &t) { g->setCaption(t); }});
        return g;
    };
    const auto menu = [this](const char *name, const char *french) {
        auto *m = new QMenu(QString::fromUtf8(french), this);
        m->setObjectName(QString::fromLatin1(name));
        // Collected so that updateAvailability can disable a menu in which nothing can run.
        m_menus.append(m);
        m_ownTexts.append({key(QString::fromLatin1(name), "Caption"), QString::fromUtf8(french),
                           [m](const QString &t) { m->setTitle(t); }});
        return m;
    };

    // Created first, as FormShow selects tab 0 when the window comes up.
    const int main = m_ribbon->addTab(QStringLiteral("Fonctions principales"));
    tabText(main, "rtMain", "Fonctions principales");
    const int utilities = m_ribbon->addTab(QStringLiteral("Utilitaires"));
    tabText(utilities, "dxRibbon1Tab2", "Utilitaires");
    const int obsolete = m_ribbon->addTab(QStringLiteral("Outils obsolètes"));
    tabText(obsolete, "dxRibbon1Tab1", "Outils obsolètes");

    ui::RibbonGroup *g = group(main, "grpPersonnes", "Personnes");
    for (const char *name : {"aListeBenef", "aListeAnnuaire", "aListeAD"})
        g->addLargeButton(a(name));
    g = group(main, "grpBaseDeDonnees", "Base de données");
    for (const char *name :
         {"AListeContrats", "aListeTitres", "aListeSupports", "aListeProjets", "aCampagnesPubs"})
        g->addLargeButton(a(name));
    g = group(main, "grpCorrespondances", "Correspondances");
    // These two captions are just "Titres" and "Supports", the same as those of the list commands;
    // the group's caption tells them apart.
    g->addButtonGroup({a("aEditCorrespTitres"), a("aEditCorrespSupports")});
    g->addLargeButton(a("aGestionCorrespondancesPays"));

    // The same menu object serves the ribbon button here and the application menu further down, so
    // its title and enabled state change in both places together.
    QMenu *imports = menu("mnuImports", "Imports");
    for (const char *name : {"aRechercheDoublonsVentes", "aImportBenefTolvane", "aImportTitres",
                             "aImportTitresBelieve", "aImportTitresSPPF"})
        imports->addAction(a(name));
    imports->addSeparator();
    imports->addAction(a("aImportProvisions"));
    imports->menuAction()->setIcon(TDMGlyphs::instance().icon(TDMGlyphs::Import));
    g = group(main, "grpImports", "Imports");
    g->addMenuButton(imports);
    for (const char *name : {"aListeImports", "aImportVentes", "aListeVentes"})
        g->addLargeButton(a(name));

    g = group(main, "grpPeriode", "Période");
    for (const char *name : {"aStatements", "aVentesSPPF", "aTaskScheduler"})
        g->addLargeButton(a(name));

    g = group(main, "grpSysteme", "Système");
    g->addLargeButton(a("aConfiguration"));
    g->addSeparator();
    g->addSmallButton(a("aTest"));
    auto *windows = menu("pmWindowActions", "Fenêtres");
    for (const char *name : {"aTileVertical", "aArrange", "aCascade", "aTileHorizontal"})
        windows->addAction(a(name));
    QToolButton *tabs = g->addSmallButton(a("aToggleTabbedMDI"));
    tabs->setMenu(windows);
    // In this mode a click on the button toggles the tabs, while its arrow opens the menu of
    // window arrangements.
    tabs->setPopupMode(QToolButton::MenuButtonPopup);
    g->addSeparator();
    g->addLargeButton(a("aQuitter"));

    g = group(main, "grpInfos", "Infos");
    // Kept so that checkForUpdate can colour the button when a newer version exists.
    m_versionButton = g->addLargeButton(a("aCheckUpdate"));
    // These labels stay empty until FormCreate fills them from the server and the connection
    // parameters.
    m_postgres = new QLabel(this);
    m_postgres->setObjectName(QStringLiteral("bsPostgres"));
    m_database = new QLabel(this);
    m_database->setObjectName(QStringLiteral("bsDB"));
    auto *info = new QWidget(this);
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(4, 2, 4, 2);
    infoLayout->addWidget(m_postgres);
    auto *databaseRow = new QHBoxLayout;
    m_databaseImage = new QLabel(this);
    m_databaseImage->setObjectName(QStringLiteral("bsDBImage"));
    databaseRow->addWidget(m_databaseImage);
    databaseRow->addWidget(m_database, 1);
    infoLayout->addLayout(databaseRow);
    infoLayout->addStretch();
    g->addWidget(info);

    g = group(utilities, "grpGeneral", "Général");
    for (const char *name : {"aCheckRI", "aConsoleSQL", "aLang_FR", "aLang_EN"})
        g->addLargeButton(a(name));
    g = group(utilities, "grpNettoyage", "Nettoyage et réparation");
    QMenu *cleanups = menu("mnuNettoyages", "Nettoyages");
    for (const char *name :
         {"aCleanupCodes", "aDedoublonneTitreSupport", "aAddMissingEANUPC", "aAddMissingRefs"})
        cleanups->addAction(a(name));
    cleanups->menuAction()->setIcon(TDMGlyphs::instance().icon(TDMGlyphs::Cleanup));
    g->addMenuButton(cleanups);
    g->addLargeButton(a("aFixSequences"));
    g->addLargeButton(a("aImportRefFromUPC"));
    g = group(utilities, "grpSauvegardes", "Sauvegardes");
    g->addLargeButton(a("aBackup"));
    g->addSeparator();
    g->addLargeButton(a("aRestoreDB"));
    g = group(utilities, "grpSpecial", "Spécial");
    g->addLargeButton(a("aBulkImport"));
    g->addLargeButton(a("aCreateTranslations"));
    g = group(utilities, "grpSupport", "Support");
    g->addLargeButton(a("aMantis"));
    g = group(utilities, "grpTheme", "Thème");
    m_styles = new QComboBox(this);
    m_styles->setObjectName(QStringLiteral("dxSkinChooserGalleryItem1"));
    m_styles->addItems(QStyleFactory::keys());
    showStyleInUse();
    // textActivated follows a choice by the user, not a change made in code. showStyleInUse can
    // therefore select an entry without styleChosen storing it.
    connect(m_styles, &QComboBox::textActivated, this, &TFMain::styleChosen);
    g->addWidget(m_styles);

    g = group(obsolete, "grpCustom2", "Divers");
    QMenu *reports = menu("mnuRapports", "Rapports");
    reports->addAction(a("aImprimeComptes"));
    reports->menuAction()->setIcon(TDMGlyphs::instance().icon(TDMGlyphs::Report));
    g->addMenuButton(reports);
    QMenu *checks = menu("mnuVerifications", "Vérifications");
    checks->addAction(a("aCheckTitleRatios"));
    checks->addAction(a("aCheckTotalSalesByRetailer"));
    checks->menuAction()->setIcon(TDMGlyphs::instance().icon(TDMGlyphs::Check));
    g->addMenuButton(checks);
    // The rules command is never shown, so no separator stands before it.
    g->addLargeButton(a("aListeRules"));

    // The query editor has no button in the tabs; quick access is its one place in the window.
    m_ribbon->addQuickAccessAction(a("bSQLEditor"));

    QMenu *app = m_ribbon->applicationMenu();
    const auto section = [this, app](const char *name, const char *french) {
        QAction *s = app->addSection(QString::fromUtf8(french));
        // The name is that of a ribbon group, so section and group share one key and need one
        // translation.
        m_ownTexts.append({key(QString::fromLatin1(name), "Caption"), QString::fromUtf8(french),
                           [s](const QString &t) { s->setText(t); }});
    };
    section("grpPersonnes", "Personnes");
    for (const char *name : {"aListeBenef", "aListeAnnuaire", "aListeAD"})
        app->addAction(a(name));
    section("grpBaseDeDonnees", "Base de données");
    for (const char *name : {"AListeContrats", "aListeTitres", "aListeSupports", "aListeProjets",
                             "aCampagnesPubs", "aGestionCorrespondancesPays"})
        app->addAction(a(name));
    section("grpImports", "Imports");
    // Adds the existing menu rather than a copy.
    app->addMenu(imports);
    for (const char *name : {"aListeImports", "aImportVentes", "aListeVentes"})
        app->addAction(a(name));
    app->addSeparator();
    app->addAction(a("aStatements"));
    app->addAction(a("aConfiguration"));
    app->addSeparator();
    app->addAction(a("aCheckUpdate"));
    m_ribbon->applicationButton()->setText(QStringLiteral("Mirvo"));
    m_ribbon->setCurrentTab(main);
    fitRibbonHeight();
}

void TFMain::fitRibbonHeight()
{
    // The captions must be measured again before the size hint is read, or the fixed height would
    // come from the old texts.
    m_ribbon->remeasure();
    m_ribbon->setFixedHeight(m_ribbon->sizeHint().height());
}

void TFMain::bindTexts()
{
    // Binds caption and hint to the actions' properties by name, with the French text of the table
    // as the source.
    for (const Command &command : commands()) {
        const QString name = QString::fromLatin1(command.name);
        QAction *action = m_actions.value(name);
        if (name == QLatin1String("aCheckUpdate"))
            continue; // shows the version
        m_language->bind(action, "text", key(name, "Caption"), QString::fromUtf8(command.caption));
        m_language->bind(action, "toolTip", key(name, "Hint"), QString::fromUtf8(command.hint));
    }
    // Applies the captions of tabs, groups and menus for the current language, which the bindings
    // above do not cover.
    retranslateOwnTexts();
}

QString TFMain::tr2(const QString &textKey, const QString &french) const
{
    // French is the language of the source texts and is returned without a lookup. For another
    // language the French text goes along with the key.
    const ui::LanguageManager &manager = ui::LanguageManager::instance();
    return manager.language() == ui::LanguageManager::French ? french
                                                             : manager.langText(textKey, french);
}

void TFMain::retranslateOwnTexts()
{
    for (const OwnText &text : std::as_const(m_ownTexts))
        text.apply(tr2(text.key, text.french));
    // The tips are composed of a translated hint and a reason, so they have to be built again
    // after the language has changed.
    updateAvailability();
    // Longer or shorter captions can change the height the ribbon needs.
    fitRibbonHeight();
}

// The first reason that applies wins. For aConsoleSQL without a connection and without the right
// the answer is NoDatabase. That matters because NoDatabase is the one reason that leaves a
// command enabled, so a click can try the connection again.
TFMain::Availability TFMain::availability(const Command &command) const
{
    const QString name = QString::fromLatin1(command.name);
    // m_connectionOpen is the state seen by the last updateAvailability, not the present one;
    // execute asks the connection itself.
    if (needsDatabase(name) && !m_connectionOpen)
        return {Unavailable::NoDatabase, QString()};
    // The permission name travels with the result, so that reasonText can put it into the message.
    if (sqlCommands().contains(name) && !m_rights.sqlAllowed())
        return {Unavailable::NoRight, QStringLiteral("canDoSQL")};
    if (backupCommands().contains(name) && !m_rights.backupsAllowed())
        return {Unavailable::NoRight, QStringLiteral("canDoBackups")};
    if (name == QLatin1String("aBulkImport") && !m_startup.state().developerFlag)
        return {Unavailable::DeveloperOnly, QString()};
    // The version command runs once the update window has installed its runner.
    const bool built =
        name == QLatin1String("aCheckUpdate")
            ? bool(upgradeRunner())
            : command.mode == Mode::Own
                  ? ownCommands().contains(name)
                  : WindowRegistry::instance().isRegistered(QString::fromLatin1(command.windowClass));
    // For a command that opens a window this means its class is registered; for an own command,
    // that its name is in ownCommands.
    if (!built)
        return {Unavailable::NotInThisVersion, QString()};
    return {Unavailable::None, QString()};
}

// The result is plain text in the language of the moment. updateAvailability stores it on the
// action, so a change of language has to compute it anew.
QString TFMain::reasonText(const Availability &availability)
{
    switch (availability.why) {
    case Unavailable::None:
        return QString();
    case Unavailable::NoDatabase:
        return MsgNoDatabase;
    case Unavailable::NoRight:
        return QString(MsgNeedsRight).arg(availability.right);
    case Unavailable::DeveloperOnly:
        return MsgDeveloperOnly;
    case Unavailable::NotInThisVersion:
        return MsgNotInThisVersion;
    }
    return QString();
}

QString TFMain::disabledReason(const QString &name) const
{
    // An unknown name gives an empty text, the same answer as for a command that can run.
    QAction *action = m_actions.value(name);
    return action ? action->property(ui::RibbonButton::DisabledReasonProperty).toString()
                  : QString();
}

void TFMain::updateAvailability()
{
    // Read once here so that all commands of this pass are judged by the same state.
    m_connectionOpen = m_startup.connection().isOpen();
    // Each command says in its tip and in the status bar why it cannot run.
    const auto explain = [](QAction *action, const QString &hint, const QString &reason) {
        // The ribbon finds the bare reason in the property, while the status bar gets hint and
        // reason joined, as in "Requête SQL : " followed by the reason.
        action->setProperty(ui::RibbonButton::DisabledReasonProperty, reason);
        action->setStatusTip(reason.isEmpty() ? hint : hint + QStringLiteral(" : ") + reason);
    };
    for (const Command &command : commands()) {
        const QString name = QString::fromLatin1(command.name);
        QAction *action = m_actions.value(name);
        const Availability state = availability(command);
        // Without the database a command stays enabled, so that running it tries the
        // connection again; its tip says that the connection is missing.
        action->setEnabled(state.why == Unavailable::None || state.why == Unavailable::NoDatabase);
        // The hint comes from the table and not from the action's present tip; otherwise each pass
        // would add another reason to the end.
        explain(action, tr2(key(name, "Hint"), QString::fromUtf8(command.hint)), reasonText(state));
    }
    // A sub-menu of which no command can run is disabled as well, with the reason of its
    // first command.
    for (QMenu *menu : std::as_const(m_menus)) {
        // Hidden actions do not count as runnable. Without the SQL right the four cleanup commands
        // are hidden and disabled, so their menu is disabled and shows the canDoSQL reason.
        // Without a connection the commands stay enabled, and so does the menu.
        bool any = false;
        QString reason;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            any = any || (action->isEnabled() && action->isVisible());
            if (reason.isEmpty())
                reason = action->property(ui::RibbonButton::DisabledReasonProperty).toString();
        }
        menu->menuAction()->setEnabled(any);
        explain(menu->menuAction(), menu->title(), any ? QString() : reason);
    }
}

// Fills the information group and reads the rights. A failed query is shown and the construction
// goes on, so the window exists even without a usable connection.
void TFMain::FormCreate()
{
    const PgConnectParams &params = m_startup.pgConnect().params();
    checkForUpdate();
    try {
        db::Connection &connection = m_startup.connection();
        // The text is set only when the query succeeds; after an error the label stays empty.
        m_postgres->setText(connection.exec(QStringLiteral("SHOW server_version")).text(0, 0));
    } catch (const db::DbError &e) {
        m_notifier.showError(e.message());
    }
    m_postgres->setToolTip(QStringLiteral("%1@%2").arg(params.user, params.server));
    m_database->setToolTip(params.database);
    // A prefix for the SSL files selects the certificate glyph, an empty one the plain database
    // glyph.
    const int glyph =
        params.sslPrefix.isEmpty() ? TDMGlyphs::Database : TDMGlyphs::ClientCertificate;
    m_database->setText(params.database);
    m_databaseGlyph = glyph;
    m_databaseImage->setPixmap(TDMGlyphs::draw(glyph, TDMGlyphs::SmallSize));
    // Comes last because it updates the availability, which then sees whatever the query above did
    // to the connection.
    applyRights();
}

void TFMain::checkForUpdate()
{
    const StartupState &state = m_startup.state();
    // The latest version through the update client of the administration windows, when the
    // configuration row asks for it; without the client the running version is the latest.
    bool checkAutoUpdate = false;
    try {
        // When the configuration cannot be read, the flag stays false and the check runs with
        // that.
        checkAutoUpdate = m_startup.dm().fCFG().checkAutoUpdate();
    } catch (const db::DbError &e) {
        m_notifier.showError(e.message());
    }
    m_update = UpdateCheck::run(checkAutoUpdate, m_startup.installationConfig().updateBaseUrl(),
                                state.programVersion, m_notifier);
    // Text, tip and style are first set back to the plain version. A second call that finds
    // nothing newer thus removes the notice of an earlier one.
    QAction *version = m_actions.value("aCheckUpdate");
    version->setText(state.programVersion);
    version->setToolTip(QStringLiteral("Version ") + state.programVersion);
    if (m_versionButton)
        m_versionButton->setStyleSheet(QString());
    if (m_update.newer) {
        // The version button in the red bold of a new version, the notice as its hint.
        version->setToolTip(m_update.notice);
        if (m_versionButton)
            m_versionButton->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    }
}

void TFMain::applyRights()
{
    // Takes the rights afresh for the connected user and sets which commands are visible. The
    // order is fixed: m_rights must be filled before the lists are walked, and updateAvailability
    // at the end reads both the rights and the visibility just set.
    const StartupState &state = m_startup.state();
    m_rights = MainRights::read(m_startup.dm(), m_notifier, m_startup.pgConnect().params().user,
                                state.isSuperUser);
    for (const QString &name : sqlCommands())
        m_actions.value(name)->setVisible(m_rights.sqlAllowed());
    for (const QString &name : backupCommands())
        m_actions.value(name)->setVisible(m_rights.backupsAllowed());
    // Hidden outside developer mode here, refused by availability and tested again in
    // runOwnCommand.
    m_actions.value("aBulkImport")->setVisible(state.developerFlag);
    updateAvailability();
}

// With version V, database D and server S the title is "Mirvo*64 - Version V [ D @ S ] ", with a
// blank at the end.
QString TFMain::captionFor(const QString &versionFull, const QString &database,
                           const QString &server)
{
    return QStringLiteral("Mirvo*64 - Version ") + versionFull + QStringLiteral(" [ ") + database +
           QStringLiteral(" @ ") + server + QStringLiteral(" ] ");
}

void TFMain::showEvent(QShowEvent *event)
{
    // The base class goes first; the ribbon is then measured on a window that is being shown.
    QMainWindow::showEvent(event);
    fitRibbonHeight();
    // A window is shown again after it was hidden, and just the first time may queue FormShow.
    if (m_shown)
        return;
    m_shown = true;
    // After the window has painted, so that the questions come over it.
    QTimer::singleShot(0, this, &TFMain::FormShow);
}

void TFMain::closeEvent(QCloseEvent *event)
{
    // Each child window can refuse to close, for instance over unsaved data. If one remains, the
    // event is ignored and the main window stays open. Quitting by command, after a backup or for
    // an update all pass here through close().
    m_area->closeAllSubWindows();
    if (!m_area->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// The one-time work after the first showing: title, style, a requested backup, language and the
// constraint question, in this order. The two early returns come before the steps that could put a
// question to the user.
void TFMain::FormShow()
{
    // Also set here so that a direct call keeps a later showEvent from queueing this method a
    // second time.
    m_shown = true;
    if (m_formShown)
        return; // the steps of the first showing run once
    m_formShown = true;
    const StartupState &state = m_startup.state();
    // Ends the event loop at once, before anything below touches the database.
    if (state.connectionFailed) {
        QCoreApplication::quit();
        return;
    }
    m_ribbon->setCurrentTab(0);
    const PgConnectParams &params = m_startup.pgConnect().params();
    setWindowTitle(captionFor(state.programVersionFull, params.database, params.server));
    restoreStyle();
    // A backup asked for on the command line: made, then the program ends.
    const QString backupName = m_startup.programOptions().backupName;
    // An unattended run must end by itself. A missing runner or a failed backup sets the exit
    // status to 1, and the window closes in each case, before the language and constraint steps.
    if (!backupName.isEmpty()) {
        if (!backupRunner()) {
            m_exitStatus = 1;
            m_notifier.showError(QString(CoreTexts::BackupWindowMissing).arg(backupName));
        } else if (!backupRunner()(backupName)) {
            m_exitStatus = 1;
        }
        close();
        return;
    }
    // The stored interface language.
    const QString language = ReadUserConfigString(QStringLiteral("language"));
    if (!language.isEmpty()) {
        // Reduces a stored value such as "fr_FR" to "fr", the form that UpdateLanguageActions and
        // commandContext compare with.
        m_languageCode = language.left(2);
        QString error;
        if (!ui::LanguageManager::instance().setLanguage(m_languageCode, &error))
            m_notifier.showError(error);
    }
    // Called outside the condition, so the two language commands are also set when no language is
    // stored.
    UpdateLanguageActions();
    try {
        // Last, because it can ask the user something, and the question should appear in the
        // language just chosen.
        ConstraintValidation(m_startup.connection(), m_notifier).OfferConstraintValidation();
    } catch (const db::DbError &e) {
        m_notifier.showError(e.message());
    }
}

// Setting the language makes the manager signal the change, which runs retranslateOwnTexts through
// the connection made in the constructor. The code is then stored under the same key that FormShow
// reads at the next start.
void TFMain::switchLanguage(const QString &code)
{
    QString error;
    if (!ui::LanguageManager::instance().setLanguage(code, &error))
        m_notifier.showError(error);
    WriteUserConfigString(QStringLiteral("language"), code);
    m_languageCode = code;
    UpdateLanguageActions();
}

void TFMain::UpdateLanguageActions()
{
    // One of the two commands is visible at a time: with "fr" the switch to English, with another
    // code or none the switch to French.
    m_actions.value("aLang_FR")->setVisible(m_languageCode != QLatin1String("fr"));
    m_actions.value("aLang_EN")->setVisible(m_languageCode == QLatin1String("fr"));
}

// Looks for the style in the database under this machine's prefix, then in the local settings. The
// local value is also used when reading the database failed, as the error is shown and the style
// is still empty.
void TFMain::restoreStyle()
{
    const QString prefix = m_startup.state().machineSettingsPrefix;
    QString style;
    try {
        TDM &dm = m_startup.dm();
        if (dm.SettingExists(SettingsKeys::skinName(prefix)))
            style = dm.GetSetting(SettingsKeys::skinName(prefix));
    } catch (const db::DbError &e) {
        m_notifier.showError(e.message());
    }
    if (style.isEmpty())
        style = QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"))
                    .value(QStringLiteral("SkinName"))
                    .toString();
    // The styles differ between platforms, so a stored name may not exist here. The present style
    // is then kept. The comparison ignores case, as the style's own name and the factory's key can
    // differ in it.
    if (style.isEmpty() || !QStyleFactory::keys().contains(style, Qt::CaseInsensitive))
        return;
    QApplication::setStyle(style);
    showStyleInUse();
}

void TFMain::showStyleInUse()
{
    // The style's name is in lower case, the factory's keys are not.
    const int index = m_styles->findText(QApplication::style()->name(), Qt::MatchFixedString);
    if (index >= 0)
        m_styles->setCurrentIndex(index);
}

void TFMain::styleChosen(const QString &style)
{
    // setStyle returns null for a name it cannot create, and then nothing is stored.
    if (!QApplication::setStyle(style))
        return;
    // Written locally before the database is tried, so the choice is kept even if the second write
    // fails.
    QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"))
        .setValue(QStringLiteral("SkinName"), style);
    try {
        m_startup.dm().SetSetting(SettingsKeys::skinName(m_startup.state().machineSettingsPrefix),
                                  style);
    } catch (const db::DbError &e) {
        m_notifier.showError(e.message());
    }
}

void TFMain::execute(const Command &command)
{
    // A connection lost since the last look is tried again first; the commands say it is
    // missing as long as it stays so.
    if (needsDatabase(QString::fromLatin1(command.name)) && !m_startup.connection().isOpen()) {
        try {
            // A harmless query that makes the connection object talk to the server. If it fails,
            // the command is dropped here and the tips are updated to name the missing connection.
            m_startup.connection().exec(QStringLiteral("SELECT 1"));
        } catch (const db::DbError &e) {
            updateAvailability();
            m_notifier.showError(QString(CoreTexts::ConnectionLost).arg(e.message()));
            return;
        }
        // After a successful probe the state has changed too; the tips lose their reason, and the
        // command goes on to run in the same click.
        updateAvailability();
    }
    // A command runs from the event loop, which no error may leave: the errors of the
    // configuration row and of the windows' construction are shown instead.
    try {
        run(command);
    } catch (const db::DbError &e) {
        // A lost or refused connection in the user's language, the server's text below.
        if (e.kind() == db::DbError::Kind::Connection) {
            // The connection may have broken during the command, so the availability is derived
            // again before the message appears.
            updateAvailability();
            m_notifier.showError(QString(CoreTexts::ConnectionLost).arg(e.message()));
        } else
            m_notifier.showError(e.message());
    } catch (const std::exception &e) {
        m_notifier.showError(QString::fromUtf8(e.what()));
    }
}

// Sends a command by its mode. Errors are not handled here: they pass up to execute, which shows
// them.
void TFMain::run(const Command &command)
{
    const QString name = QString::fromLatin1(command.name);
    const QString windowClass = QString::fromLatin1(command.windowClass);
    WindowRegistry &registry = WindowRegistry::instance();
    // Own commands leave before the context is built, so they cause none of the settings reads in
    // commandContext.
    if (command.mode == Mode::Own) {
        runOwnCommand(name);
        return;
    }
    // Built for each run, so a window gets the settings and the language as they are now.
    const WindowContext context = commandContext(name);
    switch (command.mode) {
    case Mode::Own:
        return;
    case Mode::MDIChild:
        // Here OpenMDIChild gets the class name and deals with the window, whereas NewChild below
        // creates a further window at each run.
        OpenMDIChild(windowClass, context);
        return;
    case Mode::NewChild:
        // A null result, as from a class that could not be created, opens nothing.
        if (QWidget *window = registry.create(windowClass, context))
            showChild(window);
        return;
    case Mode::Modal:
        if (QWidget *window = registry.create(windowClass, context)) {
            if (auto *dialog = qobject_cast<QDialog *>(window)) {
                // The dialog's own flags are passed because setParent without flags would turn it
                // into an embedded child instead of a separate window.
                dialog->setParent(this, dialog->windowFlags());
                dialog->exec();
            }
            // exec returns when the dialog is closed, and the window is deleted here. A modal
            // window must therefore not delete itself on closing. One that is no QDialog is
            // deleted without having been shown.
            delete window;
        }
        return;
    }
}

QVariantList TFMain::queryEditorLookups()
{
    // Each row holds the lookup's key, its French title and its query. The queries name their two
    // columns id and name, whatever the table calls them, and sort by the shown text. A contract
    // is shown by its number.
    const QList<QStringList> lookups = {
        {"lu_idtitre", "Liste des titres",
         "SELECT idtitre AS id,nom AS name FROM titres ORDER BY nom"},
        {"lu_idsupport", "Liste des supports",
         "SELECT idsupport AS id,nom AS name FROM supports ORDER BY nom"},
        {"lu_idcontrat", "Liste des contrats",
         "SELECT idcontrat AS id,numero AS name FROM contrats ORDER BY numero"},
        {"lu_idprojet", "Liste des projets",
         "SELECT idprojet AS id,nom AS name FROM projets ORDER BY nom"},
        {"lu_idtags", "Liste des tags", "SELECT idtag AS id,name AS name FROM tags ORDER BY name"},
    };
    QVariantList list;
    // Each row is added as one value, so the result is a list of five lists and not a flat list of
    // strings.
    for (const QStringList &lookup : lookups)
        list.append(lookup);
    return list;
}

// Collects what a window needs to know from the program. A command without a branch here gets an
// empty context. Reading settings can throw a database error, which execute reports.
WindowContext TFMain::commandContext(const QString &name) const
{
    WindowContext context;
    // The part shared by the SQL windows: the layout storage, the prefix and the two callbacks.
    // singleQuery names one query for the two check commands and is empty for the free console and
    // the editor.
    const auto sqlConsole = [&context](const QString &singleQuery) {
        context.openRecord = [](const QString &key, const Variant &value) {
            OpenRecordSheetByKey(key, value);
        };
        context.lookupQuery = [](const QString &lookup) { return GetLookupQuery(lookup); };
        context.values.insert(QStringLiteral("storage"), LayoutStorage);
        context.values.insert(QStringLiteral("prefix"), QStringLiteral("MIRVO_"));
        context.values.insert(QStringLiteral("singleQuery"), singleQuery);
    };
    if (name == QLatin1String("aConsoleSQL")) {
        sqlConsole(QString());
    } else if (name == QLatin1String("aCheckTitleRatios")) {
        sqlConsole(QStringLiteral("MIRVO_check_titleratios"));
    } else if (name == QLatin1String("aCheckTotalSalesByRetailer")) {
        sqlConsole(QStringLiteral("MIRVO_TotalVentesParDistributeur"));
    } else if (name == QLatin1String("bSQLEditor")) {
        sqlConsole(QString());
        // Has to follow sqlConsole, which has just set this callback.
        context.lookupQuery = nullptr; // the editor has its own lookups
        // The folder name is appended without a separator, so programFolder must end with one.
        context.values.insert(QStringLiteral("queryFolder"),
                              m_startup.state().programFolder + QStringLiteral("Requetes/"));
        context.values.insert(QStringLiteral("extension"), QStringLiteral("sql"));
        // Depends on the code held by this window, which FormShow and switchLanguage keep.
        context.values.insert(QStringLiteral("english"), m_languageCode == QLatin1String("en"));
        context.values.insert(QStringLiteral("lookups"), queryEditorLookups());
    } else if (name == QLatin1String("aTaskScheduler")) {
        // The SMTP settings that replace the tasks' own, for those that are set; the password
        // is kept sealed (or in the clear by an earlier version) and goes to the window in the
        // clear. One that does not decipher
        // leaves the overrides to the window, which tells the user.
        QVariantMap overrides;
        bool readable = true;
        for (const char *item : {"smtphost", "smtplogin", "smtppassword", "smtpreplyto", "smtpfrom"}) {
            const QString key = QString::fromLatin1(item);
            QString value =
                m_startup.dm().GetSetting(QStringLiteral("taskscheduler.overloads.") + key);
            // A setting that is empty stays out of the map, so the task's own value remains in
            // force for it.
            if (value.isEmpty())
                continue;
            if (key == QLatin1String("smtppassword")) {
                try {
                    value = StoredSecret(m_startup.installationConfig().encipherPassphrase())
                                .open(value);
                } catch (const StoredTextCipherError &) {
                    // One password that cannot be opened withholds the whole set, not just itself.
                    // With host and login stored but the password sealed under another passphrase,
                    // no "overrides" value is passed; host and login alone would go with a
                    // password they do not belong to.
                    readable = false;
                    continue;
                }
            }
            overrides.insert(key, value);
        }
        if (readable)
            context.values.insert(QStringLiteral("overrides"), overrides);
    } else if (name == QLatin1String("aMantis")) {
        // The token is kept enciphered; one that does not decipher is left to the window,
        // which tells the user.
        context.values.insert(QStringLiteral("endpoint"),
                              m_startup.installationConfig().trackerBaseUrl() +
                                  QStringLiteral("/api/rest/issues"));
        // A failure leaves just the token out; the endpoint and the project are set all the same.
        try {
            context.values.insert(
                QStringLiteral("token"),
                StoredSecret(m_startup.installationConfig().encipherPassphrase())
                    .open(ReadUserConfigString(QStringLiteral("MantisToken"))));
        } catch (const StoredTextCipherError &) {
        }
        context.values.insert(QStringLiteral("project"), QStringLiteral("Mirvo 8"));
    } else if (name == QLatin1String("aTest")) {
        // An empty path gives an empty list rather than a list with one empty file name.
        const QString sample = m_startup.installationConfig().sampleWorkbook();
        context.values.insert(QStringLiteral("files"),
                              sample.isEmpty() ? QStringList() : QStringList{sample});
    } else if (name == QLatin1String("aListeAnnuaire")) {
        context.values.insert(QStringLiteral("isBrondel"), false);
        context.values.insert(QStringLiteral("isMirvo"), true);
        context.values.insert(QStringLiteral("isPemtic"), false);
    }
    return context;
}

// The order of the branches carries a rule. Names tested above the rights check run for everybody
// who can reach them, and those below need the SQL right, except for writing the translations. A
// new command that changes data belongs below that check.
void TFMain::runOwnCommand(const QString &name)
{
    MaintenanceCommands maintenance(m_startup.dm(), m_notifier);
    if (name == QLatin1String("aQuitter")) {
        close();
    } else if (name == QLatin1String("aToggleTabbedMDI")) {
        m_area->setTabbed(!m_area->isTabbed());
        // The mark is taken from the area after the change, so it shows the state really in force.
        m_actions.value(name)->setChecked(m_area->isTabbed());
    } else if (name == QLatin1String("aTileVertical")) {
        m_area->tileVertically();
    } else if (name == QLatin1String("aTileHorizontal")) {
        m_area->tileHorizontally();
    } else if (name == QLatin1String("aCascade")) {
        m_area->cascade();
    } else if (name == QLatin1String("aArrange")) {
        m_area->arrangeIcons();
    } else if (name == QLatin1String("aBulkImport")) {
        // Tested again here, so the import does not depend on the button being hidden.
        if (m_startup.state().developerFlag) {
            QSettings storage(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
            runBulkImport(m_startup.connection(), this, storage);
        }
    } else if (name == QLatin1String("aCheckUpdate")) {
        // The runner is called only if one is installed. A false answer, such as a cancelled
        // update, leaves the program open.
        if (upgradeRunner() &&
            upgradeRunner()(m_startup.state().programVersion,
                            m_startup.installationConfig().updateBaseUrl()))
            close(); // the installer runs; the program ends
    } else if (name == QLatin1String("aLang_FR")) {
        aLang_FRExecute();
    } else if (name == QLatin1String("aLang_EN")) {
        aLang_ENExecute();
    } else if (!m_rights.sqlAllowed() && name != QLatin1String("aCreateTranslations")) {
        // Stops silently, since availability has already given the reason in the tip of the
        // disabled command.
        return; // the maintenance commands that rewrite data need the SQL right
    } else if (name == QLatin1String("aDedoublonneTitreSupport")) {
        maintenance.dedoublonneTitreSupport();
    } else if (name == QLatin1String("aAddMissingEANUPC")) {
        maintenance.addMissingEANUPC();
    } else if (name == QLatin1String("aAddMissingRefs")) {
        maintenance.addMissingRefs();
    } else if (name == QLatin1String("aCleanupCodes") && m_preparation) {
        // The error is shown here with the server's text alone, so it does not reach the
        // connection message in execute.
        try {
            m_preparation->codeTable().CleanDuplicateCodes();
        } catch (const db::DbError &e) {
            m_notifier.showError(e.message());
        }
    } else if (name == QLatin1String("aFixSequences") && m_preparation) {
        try {
            m_preparation->fixsequences();
        } catch (const db::DbError &e) {
            m_notifier.showError(e.message());
        }
    } else if (name == QLatin1String("aCreateTranslations")) {
        // An empty path means that no file was written, and then no notice appears. Otherwise the
        // notice shows the command's caption and the path of the file.
        const QString path =
            maintenance.createTranslations(MaintenanceCommands::translationsFolder());
        if (!path.isEmpty())
            m_notifier.alert(m_actions.value(name)->text(), path, ui::Toast::LongDurationMs);
    }
}

QList<QWidget *> TFMain::childWindows() const
{
    QList<QWidget *> windows;
    // Creation order is asked for so that the result does not depend on which window was last
    // active. A frame without a content widget is skipped.
    for (QMdiSubWindow *sub : m_area->subWindowList(QMdiArea::CreationOrder)) {
        if (sub->widget())
            windows.append(sub->widget());
    }
    return windows;
}

void TFMain::bringToFront(QWidget *window)
{
    for (QMdiSubWindow *sub : m_area->subWindowList()) {
        if (sub->widget() == window) {
            // Activating a minimised window would leave it as a title bar, so it is restored
            // first. A widget that is not in the area changes nothing.
            if (sub->isMinimized())
                sub->showNormal();
            m_area->setActiveSubWindow(sub);
            return;
        }
    }
}

void TFMain::showChild(QWidget *window)
{
    // Both the content and its frame are deleted on closing, so callers must not keep the pointer
    // after the user may have closed the window. addSubWindow makes the frame the parent of the
    // widget, and the frame needs its own show() when the area is already visible.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = m_area->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    m_area->setActiveSubWindow(sub);
}
