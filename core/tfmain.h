#pragma once

#include "core/mainrights.h"
#include "core/updatecheck.h"
#include "core/windowregistry.h"

#include <QHash>
#include <QMainWindow>
#include <QVariantList>

#include <functional>

class DbPreparation;
class Notifier;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class StartupSequence;

namespace ui {
class ChildWindowArea;
class LanguageController;
class Ribbon;
} // namespace ui

// The main window: the ribbon of the program's commands over the child-window area. Commands
// that open a window by its class are enabled once that class is registered; the rights of the
// login role decide which guarded commands are shown.
class TFMain : public QMainWindow, public ChildWindowHost
{
    Q_OBJECT

public:
    // How a command makes its window.
    enum class OpenMode {
        Own,      // logic of the main window itself
        MDIChild, // OpenMDIChild: an open window of the class comes to the front
        NewChild, // always a new child window
        Modal,    // a dialog shown modally, then freed
    };

    struct Command
    {
        const char *name;
        const char *caption;
        const char *hint;
        int glyph;
        const char *windowClass;
        OpenMode mode;
    };
    static const QList<Command> &commands();
    // The lookups the query editor offers for parameters: type, name and statement of each,
    // in the order they are added.
    static QVariantList queryEditorLookups();

    // Makes the backup the command line asks for into that file; installed by the backup
    // window. Without it such a start reports that it cannot make the backup. False when the
    // backup failed: the program then ends with exitStatus() 1.
    using BackupRunner = std::function<bool(const QString &fileName)>;
    static void setBackupRunner(BackupRunner runner);
    // Shows the update window for the running version and the update location; true when the
    // installer was started, and the program then ends. Installed by the update window; without
    // it "aCheckUpdate" stays disabled.
    using UpgradeRunner =
        std::function<bool(const QString &currentVersion, const QString &updateBaseUrl)>;
    static void setUpgradeRunner(UpgradeRunner runner);

    TFMain(StartupSequence &startup, DbPreparation *preparation, Notifier &notifier,
           QWidget *parent = nullptr);
    ~TFMain() override;

    // Runs the steps of the first showing (also run by the first show event).
    void FormShow();
    // Asks the update client for the latest version when the configuration row wants it, and
    // shows a newer one on the version button (run when the window is made, and again by the
    // update client when it installs itself later).
    void checkForUpdate();
    // 1 once an unattended backup failed, else 0: the program's exit status.
    int exitStatus() const { return m_exitStatus; }

    QAction *action(const QString &name) const { return m_actions.value(name); }
    ui::Ribbon *ribbon() const { return m_ribbon; }
    ui::ChildWindowArea *childArea() const { return m_area; }
    const MainRights &rights() const { return m_rights; }
    // Why the command cannot run (no right, developer mode only, not in this version yet, no
    // database), as its tip and the status bar say it; empty when it can. Without the
    // database the command stays enabled: running it tries the connection again.
    QString disabledReason(const QString &name) const;
    // What the command hands the window it opens: the shared callbacks and the named values
    // its window reads ("prefix", "singleQuery", "storage", "lookups", "overrides", "token",
    // "files"...).
    WindowContext commandContext(const QString &name) const;
    const UpdateCheck::Outcome &updateCheck() const { return m_update; }
    QString LanguageCode() const { return m_languageCode; }
    QLabel *postgresLabel() const { return m_postgres; }
    QLabel *databaseLabel() const { return m_database; }
    QComboBox *styleChooser() const { return m_styles; }
    // The image index beside the database's name: 43 with a client certificate, else 53.
    int databaseGlyph() const { return m_databaseGlyph; }

    // The language commands.
    void aLang_ENExecute() { switchLanguage(QStringLiteral("en")); }
    void aLang_FRExecute() { switchLanguage(QStringLiteral("fr")); }
    void switchLanguage(const QString &code);
    void UpdateLanguageActions();

    // The caption of the window for a version and a connection.
    static QString captionFor(const QString &versionFull, const QString &database,
                              const QString &server);

    // ChildWindowHost
    QList<QWidget *> childWindows() const override;
    void bringToFront(QWidget *window) override;
    void showChild(QWidget *window) override;

protected:
    void showEvent(QShowEvent *event) override;
    // The child windows are closed first, each with its own questions; one that stays open
    // keeps the main window open as well.
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void createActions();
    void buildRibbon();
    void bindTexts();
    void retranslateOwnTexts();
    void fitRibbonHeight();
    enum class Unavailable { None, NoDatabase, NoRight, DeveloperOnly, NotInThisVersion };
    struct Availability
    {
        Unavailable why;
        QString right; // the missing right
    };
    Availability availability(const Command &command) const;
    static QString reasonText(const Availability &availability);
    void updateAvailability();
    void applyRights();
    void execute(const Command &command);
    void run(const Command &command);
    void runOwnCommand(const QString &name);
    void restoreStyle();
    void styleChosen(const QString &style);
    void showStyleInUse();
    QString tr2(const QString &key, const QString &french) const;

    StartupSequence &m_startup;
    DbPreparation *m_preparation = nullptr;
    Notifier &m_notifier;
    ui::Ribbon *m_ribbon = nullptr;
    ui::ChildWindowArea *m_area = nullptr;
    ui::LanguageController *m_language = nullptr;
    QHash<QString, QAction *> m_actions;
    QList<QMenu *> m_menus;
    QHash<QString, Command> m_commandByName;
    QLabel *m_postgres = nullptr;
    QLabel *m_database = nullptr;
    QLabel *m_databaseImage = nullptr;
    int m_databaseGlyph = -1;
    QComboBox *m_styles = nullptr;
    MainRights m_rights;
    UpdateCheck::Outcome m_update;
    QToolButton *m_versionButton = nullptr;
    QString m_languageCode = QStringLiteral("fr");
    bool m_connectionOpen = false;
    bool m_shown = false;
    int m_exitStatus = 0;
    bool m_formShown = false;
    // Texts that are no object properties (tabs, groups, menus), set again at each change.
    struct OwnText
    {
        QString key;
        QString french;
        std::function<void(const QString &)> apply;
    };
    QList<OwnText> m_ownTexts;
};
