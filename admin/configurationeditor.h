#pragma once

#include "core/recordsheetcontroller.h"
#include "core/storedsecret.h"
#include "core/tdmtesmaro.h"

#include "platform/db/dataset.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class GlobalTables;
class Notifier;
class TDM;

namespace grid {
struct RowsPayload;
}

// The configuration window without its widgets: the configuration row and the reference
// tables as datasets on the shared connection, the pages and when they open their tables,
// "Valider", "Annuler" and the questions asked at closing, the values kept outside the
// database (user folder, issue-tracker token, mail overrides, platform credentials), the
// statement-version list, the distributor copy, the price-category exchange with workbooks and
// the drop of titles and supports on a tag.
//
// Secrets: the company and override SMTP passwords and the tracker token are kept sealed
// (StoredSecret); the platform password in the stored-text cipher that the platform client
// reads. Each value kept outside the database is written only when it changed, never after
// "Annuler", and an unreadable stored secret is left as it was unless a new one is typed.
class ConfigurationEditor : public QObject
{
    Q_OBJECT

public:
    // The pages by their link's tag.
    enum Page {
        General = 0,
        Societes = 1,
        TypesSupports = 2,
        Decomptes = 3,
        Distributeurs = 4,
        CategoriesSupports = 5,
        GroupesDePays = 6,
        CategoriesPrix = 7,
        Devises = 8,
        Translations = 9,
        Pays = 10,
        Permissions = 11,
        TypesDistributeurs = 12,
        Tags = 13,
        TaskScheduler = 14,
        Tesmaro = 15,
        Labels = 16,
        PageCount = 17,
    };

    struct Environment
    {
        QString loginRole;       // the connection's login role (platform credentials)
        QString ownerRole;       // members of this role may get permissions
        QString machinePrefix;   // prefix of the per-machine settings (user folder)
        QString sqlFolder;       // where the statement scripts are
        QString passphrase;      // of the stored-text cipher
        GlobalTables *globals = nullptr; // the data module's lists refreshed after a save
        TDMTesmaro *realms = nullptr;    // the platform's realms; none: platform unavailable
    };

    // The five overrides of the task scheduler, by their short keys in row order.
    static const QStringList &overrideKeys();

    ConfigurationEditor(TDM &dm, Notifier &notifier, const Environment &environment,
                        QObject *parent = nullptr);
    ~ConfigurationEditor() override;

    // The link captions in the bar's order, with each link's page.
    static QList<QPair<QString, int>> links();
    static QString pageCaption(int page);

    // Opening: the tables of the first pages, the stored values, the version list.
    void open();
    // Opens what a page needs when it is shown (once per page).
    void openPage(int page);
    int currentPage() const { return m_page; }
    bool isPageOpen(int page) const { return m_opened.contains(page); }

    // The "Permissions" link shows for a superuser or a role that may change `permissions`.
    bool permissionsVisible() const { return m_permissionsVisible; }
    static bool mayEditPermissions(db::Connection &connection);

    // --- Datasets
    db::Dataset &config() { return *m_config; }
    db::Dataset &typesSupports() { return *m_typesSupports; }
    db::Dataset &categoriesSupports() { return *m_categoriesSupports; }
    db::Dataset &societes() { return *m_societes; }
    db::Dataset &beneficiaires() { return *m_beneficiaires; }
    db::Dataset &distributeurs() { return *m_distributeurs; }
    // The lookups: the data module's lists when there are, the window's own otherwise.
    db::Dataset &typesDistributeursLookup();
    db::Dataset &groupesDePays() { return *m_groupes; }
    db::Dataset &paysInGroupe() { return *m_paysInGroupe; }
    db::Dataset &paysLookup();
    db::Dataset &categoriesPrix() { return *m_categoriesPrix; }
    db::Dataset &translations() { return *m_translations; }
    db::Dataset &currencies() { return *m_currencies; }
    db::Dataset &pays() { return *m_pays; }
    db::Dataset &permissions() { return *m_permissions; }
    db::Dataset &permissionUsers() { return *m_permissionUsers; }
    db::Dataset &typesDistributeurs() { return *m_typesDistributeurs; }
    db::Dataset &tags() { return *m_tags; }
    db::Dataset &tagLinks() { return *m_tagLinks; }
    db::Dataset &labels() { return *m_labels; }
    RecordSheetController &sheet() { return m_sheet; }
    // The datasets in the order "Valider" saves them.
    QList<db::Dataset *> saveOrder() const;

    // --- Values kept outside the database
    QString userDir() const { return m_userDir; }
    void setUserDir(const QString &value) { m_userDir = value; }
    QString mantisToken() const { return m_token; }
    void setMantisToken(const QString &value) { m_token = value; }
    QString platformEmail() const { return m_email; }
    void setPlatformEmail(const QString &value) { m_email = value; }
    QString platformPassword() const { return m_password; }
    void setPlatformPassword(const QString &value) { m_password = value; }
    QString override(const QString &key) const { return m_overrides.value(key); }
    void setOverride(const QString &key, const QString &value) { m_overrides[key] = value; }

    // The company SMTP password of the current company, opened (empty when it does not open).
    QString companyPassword() const;
    // Seals and sets the current company's password (editing the row).
    void setCompanyPassword(const QString &secret);

    // --- Statement versions
    QStringList statementVersions() const { return m_versions; }
    int selectedVersion() const { return m_selectedVersion; }
    void setSelectedVersion(int index) { m_selectedVersion = index; }
    // The scripts of a folder that may be chosen, sorted.
    static QStringList versionFiles(const QString &folder);

    // --- Companies and the platform
    bool realmRowsVisible() const;
    // The solo-realm beneficiary row shows for a company whose realm is a solo realm.
    bool soloRealmRowVisible() const;
    // The platform's realms (empty when it is not available).
    QList<TDMTesmaro::Realm> realms() const;
    // The import filters a distributor may use: their names and files.
    QList<QPair<QString, QString>> filterChoices() const;
    static bool isSoloRealm(const QList<TDMTesmaro::Realm> &realms, const Variant &idrealm);
    // Reads a picture file into the current company's field, in the file's own format.
    bool loadPicture(const QString &field, const QString &fileName);
    // Sets a company's attachment field to a chosen file.
    void setAttachment(const QString &field, const QString &fileName);

    // --- Buttons
    // "Valider": saves in order and stores the values; true when the window may close.
    bool validate();
    // "Annuler": cancels the pending edits but the tags' and drops what was typed outside the
    // database; the window then closes (and asks about a pending tag).
    void cancel();
    // Closing: the questions, then the values that changed; true when the window may close.
    bool closeQuery();

    void deleteDistributor();
    void deleteCompany();
    // Copies the focused distributor; the copy's key, or -1 when there was none to copy.
    int copyDistributor();
    void refreshFilters();

    // Price categories: writes the grid's rows to a workbook; reads one, all rows or none.
    void exportPriceCategories(const QString &fileName);
    // The number of categories added; 0 with the reason shown when the file is refused.
    int importPriceCategories(const QString &fileName);

    // Tags: true when the payload has a column a link can be made from.
    static bool acceptsDrop(const grid::RowsPayload &payload);
    // The number of links added (0 with a message when there is no saved tag).
    int dropOnTagLinks(const grid::RowsPayload &payload);
    // The focused tag's key for the exports window; -1 when there is none.
    int focusedTag() const;

signals:
    // Page shown before a question, and the window brought to the front.
    void pageRequested(int page);
    void frontRequested();
    // The outside values or version selection changed under the widgets (after "Annuler").
    void valuesReset();
    // The company rows to show changed (another company, another realm).
    void companyRowsChanged();

private:
    db::Dataset *make(const QString &sql, const QString &table, const QStringList &key,
                      const QString &schema = QString());
    void openOnce(db::Dataset &dataset);
    void loadValues();
    void storeValues();
    void sealClearPasswords();
    void refreshGlobal(db::Dataset *global);
    void setUpOrder();
    void postConfig();

    TDM &m_dm;
    Notifier &m_notifier;
    Environment m_env;
    StoredSecret m_secret;
    RecordSheetController m_sheet;
    std::vector<std::unique_ptr<db::Dataset>> m_datasets;

    db::Dataset *m_config = nullptr;
    db::Dataset *m_typesSupports = nullptr;
    db::Dataset *m_categoriesSupports = nullptr;
    db::Dataset *m_societes = nullptr;
    db::Dataset *m_beneficiaires = nullptr;
    db::Dataset *m_distributeurs = nullptr;
    db::Dataset *m_typesDistributeursLookup = nullptr;
    db::Dataset *m_groupes = nullptr;
    db::Dataset *m_paysInGroupe = nullptr;
    db::Dataset *m_paysLookup = nullptr;
    db::Dataset *m_categoriesPrix = nullptr;
    db::Dataset *m_translations = nullptr;
    db::Dataset *m_currencies = nullptr;
    db::Dataset *m_pays = nullptr;
    db::Dataset *m_permissions = nullptr;
    db::Dataset *m_permissionUsers = nullptr;
    db::Dataset *m_typesDistributeurs = nullptr;
    db::Dataset *m_tags = nullptr;
    db::Dataset *m_tagLinks = nullptr;
    db::Dataset *m_labels = nullptr;

    int m_page = General;
    QList<int> m_opened;
    bool m_permissionsVisible = false;

    // What was read, to tell what changed.
    struct Stored
    {
        QString userDir;
        QString token;
        bool tokenReadable = true;
        QString email;
        QString password;
        bool passwordReadable = true;
        QMap<QString, QString> overrides;
        bool overridePasswordReadable = true;
    } m_read;
    QString m_userDir;
    QString m_token;
    QString m_email;
    QString m_password;
    QMap<QString, QString> m_overrides;

    QStringList m_versions;
    int m_selectedVersion = -1;
    QSet<db::Dataset *> m_rereadAfterPost;
};
