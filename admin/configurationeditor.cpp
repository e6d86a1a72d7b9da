/*
 * Holds the data behind the configuration window, without any widgets. The constructor builds one
 * dataset per table or lookup and links them by signals; open() and openPage() then run the
 * queries, a page's own ones at its first visit. Edited rows go through the record sheet m_sheet,
 * which posts and cancels them in the order set by setUpOrder(). Values kept as settings, such as
 * the token and the mail overrides, exist twice: as last read or stored in m_read and as edited in
 * the other members, and only differences are written. validate() saves both kinds, cancel() drops
 * both, and closeQuery() decides whether the window may close.
 */
#include "admin/configurationeditor.h"

#include "core/dbpreparation.h"
#include "core/globaltables.h"
#include "core/qorvexporter.h"
#include "core/settingskeys.h"
#include "core/storedtextcipher.h"
#include "core/tdm.h"
#include "core/tdmtesmaro.h"
#include "core/userconfig.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/grid/rowspayload.h"
#include "platform/notifier/notifier.h"
#include "platform/value/numbertext.h"
#include "platform/ui/languagemanager.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/workbookerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace {

// The key is joined to its prefix by the compiler, so it must be a string literal: "nbiGeneral"
// becomes "@FicheConfiguration.nbiGeneral".
#define CONFIG_TEXT(name, key, french)                                                             \
    const ui::ResourceString name("@FicheConfiguration." key, french)

CONFIG_TEXT(LinkGeneral, "nbiGeneral", "Général");
CONFIG_TEXT(LinkSocietes, "nbiSocietes", "Sociétés");
CONFIG_TEXT(LinkTypesSupports, "nbiTypesSupports", "Types de supports");
CONFIG_TEXT(LinkDecomptes, "nbiDecomptes", "Décomptes");
CONFIG_TEXT(LinkDistributeurs, "nbiDistributeurs", "Distributeurs");
CONFIG_TEXT(LinkCategoriesSupports, "nbiCategoriesSupports", "Catégories de supports");
CONFIG_TEXT(LinkGroupesDePays, "nbiGroupesDePays", "Groupes de pays");
CONFIG_TEXT(LinkCategoriesPrix, "nbiCategoriesPrix", "Catégories de prix");
CONFIG_TEXT(LinkDevises, "nbiDevises", "Devises");
CONFIG_TEXT(LinkTranslations, "nbiTranslations", "Translations");
CONFIG_TEXT(LinkPays, "nbiPays", "Pays");
CONFIG_TEXT(LinkPermissions, "nbiPermissions", "Permissions");
CONFIG_TEXT(LinkTypesDistributeurs, "nbiTypesDistributeurs", "Types de distributeurs");
CONFIG_TEXT(LinkTags, "nbiTags", "Tags");
CONFIG_TEXT(LinkTaskScheduler, "nbiTaskScheduler", "Task scheduler");
CONFIG_TEXT(LinkTesmaro, "nbiTesmaro", "Tesmaro");
CONFIG_TEXT(LinkLabels, "nbiLabels", "Labels");

CONFIG_TEXT(AskConfig, "Ask_Config", "Voulez-vous enregistrer les paramètres de configuration ?");
CONFIG_TEXT(AskTypeSupport, "Ask_TypeSupport", "Voulez-vous enregistrer ce type de support ?");
CONFIG_TEXT(AskSociete, "Ask_Societe", "Voulez-vous enregistrer cette société ?");
CONFIG_TEXT(AskCategorieSupport, "Ask_CategorieSupport",
            "Voulez-vous enregistrer cette catégorie de support ?");
CONFIG_TEXT(AskDistributeur, "Ask_Distributeur", "Voulez-vous enregistrer ce distributeur ?");
CONFIG_TEXT(AskGroupe, "Ask_GroupeDePays", "Voulez-vous enregistrer ce groupe de pays ?");
CONFIG_TEXT(AskPaysInGroupe, "Ask_PaysInGDP",
            "Voulez-vous enregistrer le pays dans ce groupe de pays ?");
CONFIG_TEXT(AskCategoriePrix, "Ask_CategoriePrix", "Voulez-vous enregistrer la catégorie de prix ?");
CONFIG_TEXT(AskTraduction, "Ask_Traduction", "Voulez-vous enregistrer la traduction ?");
CONFIG_TEXT(AskDevises, "Ask_Devises",
            "Voulez-vous enregistrer les modification apportées aux parités ?");
CONFIG_TEXT(AskPays, "Ask_Pays", "Voulez-vous enregistrer les modification apportées au pays ?");
CONFIG_TEXT(AskPermissions, "Ask_Permissions",
            "Voulez-vous enregistrer les modification apportées aux permissions ?");
CONFIG_TEXT(AskTypeDistributeur, "Ask_TypeDistributeur",
            "Voulez-vous enregistrer les modification apportées à ce type de distributeur ?");
CONFIG_TEXT(AskTag, "Ask_Tag", "Voulez-vous enregistrer les modification apportées à ce tag ?");
CONFIG_TEXT(AskLabel, "Ask_Label", "Voulez-vous enregistrer le label ?");

CONFIG_TEXT(DeleteDistributeur, "Ask_DeleteDistributeur", "Supprimer ce distributeur?");
CONFIG_TEXT(DeleteSociete, "Ask_DeleteSociete", "Supprimer cette société ?");
// Its length is taken off the 40 characters of a distributor's name in copyDistributor(), so a
// longer translation leaves less of the original name.
CONFIG_TEXT(CopySuffix, "CopySuffix", " (copie)");
CONFIG_TEXT(ExportDone, "ExportDone", "Export terminé");
CONFIG_TEXT(ImportDone, "ImportDone", "Import terminé");
CONFIG_TEXT(ImportCount, "ImportCount", "%1 catégorie(s) importée(s)");
CONFIG_TEXT(ImportBadHeader, "Err_ImportHeader",
            "La cellule %1 doit contenir \"%2\" : aucune catégorie n'a été importée.");
CONFIG_TEXT(ImportBadPrice, "Err_ImportPrice",
            "La ligne %1 n'a pas de prix valable en C%1 (\"%2\") : aucune catégorie n'a été "
            "importée.");
CONFIG_TEXT(ImportUnreadable, "Err_ImportUnreadable",
            "Le fichier ne peut pas être lu : %1");
CONFIG_TEXT(NoTag, "Err_NoTag", "Vous devriez d'abord créer un tag...");
CONFIG_TEXT(UnsavedTag, "Err_UnsavedTag", "Vous devez d'abord enregistrer le tag");
CONFIG_TEXT(PictureUnreadable, "Err_PictureUnreadable",
            "L'image \"%1\" ne peut pas être lue.");
CONFIG_TEXT(BaseOutOfRange, "Err_BaseOutOfRange",
            "Une assiette doit être comprise entre 1 et 100 (%1).");
CONFIG_TEXT(SaveFailed, "Err_SaveFailed",
            "L'enregistrement a échoué ; les modifications restent en attente.\n%1");

// Stands in for an empty statementsversion in both open() and cancel(), which must agree or a
// cancel would change the version selected.
const QString DefaultVersion = QStringLiteral("decomptes-1.0.sql");

// Database errors carry a text of their own; for other exceptions what() is read as UTF-8, which
// matches the toStdString() used when postConfig() throws.
QString errorText(const std::exception &error)
{
    if (const auto *db = dynamic_cast<const db::DbError *>(&error))
        return db->message();
    return QString::fromUtf8(error.what());
}

} // namespace

// Reading and storing both walk this list, so a key added here is loaded, compared and written
// without further code. Only "smtppassword" is treated as a secret by those loops.
const QStringList &ConfigurationEditor::overrideKeys()
{
    static const QStringList keys = {QStringLiteral("smtphost"), QStringLiteral("smtplogin"),
                                     QStringLiteral("smtppassword"), QStringLiteral("smtpfrom"),
                                     QStringLiteral("smtpreplyto")};
    return keys;
}

// Builds and connects the datasets but opens none of them. The caller must run open() before it
// uses the values.
ConfigurationEditor::ConfigurationEditor(TDM &dm, Notifier &notifier,
                                         const Environment &environment, QObject *parent)
    : QObject(parent)
    , m_dm(dm)
    , m_notifier(notifier)
    , m_env(environment)
    , m_secret(environment.passphrase)
    , m_sheet(notifier)
{
    m_config = make(QStringLiteral("SELECT *\nFROM config"), QStringLiteral("config"),
                    {QStringLiteral("idconfig")});
    m_typesSupports = make(QStringLiteral("SELECT *\nFROM typessupports\nORDER BY nom"),
                           QStringLiteral("typessupports"), {QStringLiteral("idtypesupport")});
    m_categoriesSupports =
        make(QStringLiteral("SELECT id_categoriesupport, libelle\nFROM categoriessupports\n"
                            "ORDER BY libelle"),
             QStringLiteral("categoriessupports"), {QStringLiteral("id_categoriesupport")});
    m_societes = make(QStringLiteral("SELECT *\nFROM societes\nORDER BY nom"),
                      QStringLiteral("societes"), {QStringLiteral("idsociete")});
    // An empty table name makes make() skip the update table. This is how the lookups are
    // declared: they are read to offer choices and are not edited.
    m_beneficiaires = make(QStringLiteral("SELECT b.idbeneficiaire, b.nom FROM beneficiaires b "
                                          "WHERE b.idannuaire_main IS NOT NULL ORDER BY nom"),
                           QString(), {});
    m_distributeurs = make(
        QStringLiteral("SELECT d.*, t.libelle AS lu_typedistributeur\nFROM distributeurs d\n"
                       "LEFT JOIN typesdistributeurs t ON t.idtypedistributeur = "
                       "d.idtypedistributeur\nORDER BY d.nom"),
        QStringLiteral("distributeurs"), {QStringLiteral("iddistributeur")});
    // The joined column doesn't belong to distributeurs, so it must be kept out of the statements
    // that write the row.
    m_distributeurs->setReadOnlyFields({QStringLiteral("lu_typedistributeur")});
    m_typesDistributeursLookup = make(
        QStringLiteral("SELECT idtypedistributeur, libelle\nFROM typesdistributeurs\n"
                       "ORDER BY libelle"),
        QString(), {});
    m_groupes = make(QStringLiteral("SELECT *\nFROM groupesdepays\nORDER BY nom"),
                     QStringLiteral("groupesdepays"), {QStringLiteral("idgroupedepays")});
    m_paysInGroupe = make(
        QStringLiteral("SELECT g.*, p.pays\nFROM paysingdp g\nLEFT JOIN pays p ON p.idpays = "
                       "g.idpays\nWHERE g.idgroupedepays = :idgroupedepays\nORDER BY p.pays"),
        QStringLiteral("paysingdp"), {QStringLiteral("idpaysingdp")});
    m_paysInGroupe->setReadOnlyFields({QStringLiteral("pays")});
    // The :idgroupedepays parameter takes its value from the current group, so the countries
    // listed are those of that group. The tag links below follow the current tag in the same way.
    m_paysInGroupe->setMaster(m_groupes, {{QStringLiteral("idgroupedepays"),
                                           QStringLiteral("idgroupedepays")}});
    m_paysLookup = make(QStringLiteral("SELECT idpays, pays\nFROM pays\nORDER BY pays"),
                        QString(), {});
    m_categoriesPrix = make(QStringLiteral("SELECT *\nFROM categoriesprix\nORDER BY idcatprix"),
                            QStringLiteral("categoriesprix"), {QStringLiteral("idcatprix")});
    m_translations = make(QStringLiteral("SELECT *\nFROM translations\n"
                                         "ORDER BY language, context, token"),
                          QStringLiteral("translations"), {QStringLiteral("idtrad")});
    m_currencies = make(QStringLiteral("SELECT *\nFROM currencyrates\nORDER BY currency"),
                        QStringLiteral("currencyrates"), {QStringLiteral("idcurrencyrate")});
    m_pays = make(QStringLiteral("SELECT idpays, pays, code2l, highlightweight\nFROM pays\n"
                                 "ORDER BY priorite"),
                  QStringLiteral("pays"), {QStringLiteral("idpays")});
    // Countries are maintained elsewhere than in this dataset's fields pays and code2l: of the
    // columns selected, only highlightweight is left to edit beside the key.
    m_pays->setReadOnlyFields({QStringLiteral("pays"), QStringLiteral("code2l")});
    m_permissions = make(QStringLiteral("SELECT *\nFROM permissions\nORDER BY username"),
                         QStringLiteral("permissions"), {QStringLiteral("idpermission")});
    // Lists the logins that are direct members of the owner role, as pg_auth_members has one row
    // per direct membership. The role's name is bound once, from the environment.
    m_permissionUsers = make(
        QStringLiteral("select usename from pg_user\n"
                       "join pg_auth_members on (pg_user.usesysid=pg_auth_members.member)\n"
                       "join pg_roles on (pg_roles.oid=pg_auth_members.roleid)\n"
                       "where pg_roles.rolname= :owner ;"),
        QString(), {});
    m_permissionUsers->bind(QStringLiteral("owner"), m_env.ownerRole);
    m_typesDistributeurs =
        make(QStringLiteral("SELECT *\nFROM typesdistributeurs\nORDER BY libelle"),
             QStringLiteral("typesdistributeurs"), {QStringLiteral("idtypedistributeur")});
    m_typesDistributeurs->setReadOnlyFields({QStringLiteral("libelle")});
    m_tags = make(QStringLiteral("SELECT *\nFROM tags\nORDER BY name"), QStringLiteral("tags"),
                  {QStringLiteral("idtag")});
    // A link points to a support or to a title. A row with a null idsupport gets type 'T' and the
    // title's name, any other gets 'S' and the support's name if it has one.
    m_tagLinks = make(
        QStringLiteral("SELECT tl.*, COALESCE(s.nom,t.nom) AS assetname, CASE WHEN tl.idsupport "
                       "IS NULL THEN 'T' ELSE 'S' END AS assettype\n"
                       "FROM taglinks tl\n"
                       "LEFT JOIN supports s ON s.idsupport=tl.idsupport\n"
                       "LEFT JOIN titres t ON t.idtitre=tl.idtitre\n"
                       "WHERE idtag=:idtag\n"
                       "ORDER BY assettype, assetname"),
        QStringLiteral("taglinks"), {QStringLiteral("idtaglink")});
    m_tagLinks->setReadOnlyFields({QStringLiteral("assetname"), QStringLiteral("assettype")});
    m_tagLinks->setMaster(m_tags, {{QStringLiteral("idtag"), QStringLiteral("idtag")}});
    // The only dataset that names its schema, both in its query and in its update table.
    m_labels = make(QStringLiteral("SELECT *\nFROM public.labels\nORDER BY name"),
                    QStringLiteral("labels"), {QStringLiteral("idlabel")},
                    QStringLiteral("public"));

    // Rows inserted take the defaults the window gives them.
    connect(m_distributeurs, &db::Dataset::stateChanged, this, [this](db::Dataset::State state) {
        // This signal comes for every change of state, so the other states are passed over;
        // otherwise an edit of an existing row would overwrite its values with these defaults.
        if (state != db::Dataset::State::Insert)
            return;
        m_distributeurs->setValue(u"modeleprovenance", Variant(QStringLiteral("*")));
        m_distributeurs->setValue(u"tauxagarder", Variant(100.0));
    });
    // The data module's lists follow what was saved.
    auto follow = [this](db::Dataset *edited, auto globalOf) {
        // globalOf is a pointer to a member function of GlobalTables, called only when the signal
        // arrives. The shared dataset is thus looked up at that moment, and nothing is done when
        // the editor runs without shared tables.
        auto refresh = [this, globalOf] {
            if (m_env.globals)
                refreshGlobal(&(m_env.globals->*globalOf)());
        };
        connect(edited, &db::Dataset::posted, this, refresh);
        connect(edited, &db::Dataset::rowRemoved, this, refresh);
    };
    follow(m_distributeurs, &GlobalTables::qDistributeurs);
    follow(m_typesSupports, &GlobalTables::qTypesSupports);
    follow(m_categoriesSupports, &GlobalTables::qCategoriesSupports);
    follow(m_societes, &GlobalTables::qSocietes);
    follow(m_typesDistributeurs, &GlobalTables::qTypeDistributeur);
    follow(m_tags, &GlobalTables::qTags);
    follow(m_labels, &GlobalTables::qLabels);
    // The reports read the translations from the data module's copy.
    auto reloadTranslations = [this] {
        // A copy that is closed stays closed and will read the new rows when it is first opened.
        // Errors are shown here because the translation itself has already been saved.
        if (!m_env.globals || !m_env.globals->qTranslations().isOpen())
            return;
        try {
            m_env.globals->qTranslations().open();
        } catch (const db::DbError &error) {
            m_notifier.showError(error.message());
        }
    };
    connect(m_translations, &db::Dataset::posted, this, reloadTranslations);
    connect(m_translations, &db::Dataset::rowRemoved, this, reloadTranslations);
    // Rows that come back from an insert with computed columns are read again.
    for (db::Dataset *reread :
         {m_societes, m_currencies, m_permissions, m_paysInGroupe, m_distributeurs}) {
        // Inserting is noted when the state changes, because by the time posted arrives the
        // dataset no longer tells whether the row was new.
        connect(reread, &db::Dataset::stateChanged, this, [this, reread](db::Dataset::State s) {
            if (s == db::Dataset::State::Insert)
                m_rereadAfterPost.insert(reread);
        });
        connect(reread, &db::Dataset::posted, this, [this, reread] {
            // The joined names of the country and the distributor type are read again too.
            if (m_rereadAfterPost.remove(reread) || reread == m_paysInGroupe
                || reread == m_distributeurs)
                QMetaObject::invokeMethod(
                    this, [reread] {
                        if (reread->isOpen() && reread->state() == db::Dataset::State::Browse)
                            reread->refresh();
                    },
                    Qt::QueuedConnection);
        });
    }
    // Forwards two dataset signals as one of the editor's own, since what depends on the current
    // company, such as the solo realm row, changes in both cases.
    connect(m_societes, &db::Dataset::currentRowChanged, this,
            &ConfigurationEditor::companyRowsChanged);
    connect(m_societes, &db::Dataset::reset, this, &ConfigurationEditor::companyRowsChanged);
    // Comes last because it hands the dataset pointers to the sheet, and they must all have been
    // assigned.
    setUpOrder();
}

ConfigurationEditor::~ConfigurationEditor() = default;

// The editor owns the datasets through m_datasets and the members are plain pointers into it. They
// stay valid while the vector grows, because only the owning pointers move, not the datasets.
db::Dataset *ConfigurationEditor::make(const QString &sql, const QString &table,
                                       const QStringList &key, const QString &schema)
{
    auto dataset = std::make_unique<db::Dataset>(m_dm.PgConnection1());
    dataset->setSql(sql);
    if (!table.isEmpty())
        dataset->setUpdateTable(table, key, schema);
    m_datasets.push_back(std::move(dataset));
    return m_datasets.back().get();
}

// The list gives the order in which the links are offered, which is not that of the enumeration's
// use in pageCaption(). A new page needs an entry in both.
QList<QPair<QString, int>> ConfigurationEditor::links()
{
    QList<QPair<QString, int>> list;
    for (int page : {General, Societes, TypesSupports, Decomptes, Distributeurs,
                     CategoriesSupports, GroupesDePays, CategoriesPrix, Translations, Labels,
                     Devises, Pays, Permissions, TypesDistributeurs, Tags, TaskScheduler, Tesmaro})
        list.append({pageCaption(page), page});
    return list;
}

// A page number without a caption gives an empty string rather than an error.
QString ConfigurationEditor::pageCaption(int page)
{
    switch (page) {
    case General: return LinkGeneral;
    case Societes: return LinkSocietes;
    case TypesSupports: return LinkTypesSupports;
    case Decomptes: return LinkDecomptes;
    case Distributeurs: return LinkDistributeurs;
    case CategoriesSupports: return LinkCategoriesSupports;
    case GroupesDePays: return LinkGroupesDePays;
    case CategoriesPrix: return LinkCategoriesPrix;
    case Devises: return LinkDevises;
    case Translations: return LinkTranslations;
    case Pays: return LinkPays;
    case Permissions: return LinkPermissions;
    case TypesDistributeurs: return LinkTypesDistributeurs;
    case Tags: return LinkTags;
    case TaskScheduler: return LinkTaskScheduler;
    case Tesmaro: return LinkTesmaro;
    case Labels: return LinkLabels;
    default: return QString();
    }
}

// Tells the sheet in which order to save and cancel, how to post the configuration row and what to
// ask for each dataset on closing.
void ConfigurationEditor::setUpOrder()
{
    m_sheet.setPostOrder(saveOrder());
    // A copy, so that leaving out the tags here doesn't change the save order.
    QList<db::Dataset *> cancelOrder = saveOrder();
    cancelOrder.removeAll(m_tags); // a pending tag is asked about when the window closes
    m_sheet.setCancelOrder(cancelOrder);
    // The configuration row needs more than a plain post: postConfig() checks its ranges first and
    // afterwards reopens the row the rest of the program reads.
    m_sheet.setPoster(m_config, [this] { postConfig(); });
    // Each entry ties a dataset to the page where it is edited and to its question. Master and
    // detail share a page, as groups and their countries do; the configuration row has -1 in place
    // of a page.
    m_sheet.setClosingQuestions({
        {m_config, -1, true, AskConfig},
        {m_typesSupports, TypesSupports, false, AskTypeSupport},
        {m_societes, Societes, false, AskSociete},
        {m_categoriesSupports, CategoriesSupports, false, AskCategorieSupport},
        {m_distributeurs, Distributeurs, false, AskDistributeur},
        {m_groupes, GroupesDePays, false, AskGroupe},
        {m_paysInGroupe, GroupesDePays, false, AskPaysInGroupe},
        {m_categoriesPrix, CategoriesPrix, false, AskCategoriePrix},
        {m_translations, Translations, false, AskTraduction},
        {m_currencies, Devises, false, AskDevises},
        {m_pays, Pays, false, AskPays},
        {m_permissions, Permissions, false, AskPermissions},
        {m_typesDistributeurs, TypesDistributeurs, false, AskTypeDistributeur},
        {m_tags, Tags, false, AskTag},
        {m_tagLinks, Tags, false, AskTag},
        {m_labels, Labels, false, AskLabel},
    });
    // m_page is set before the signal goes out, so a listener that asks for the current page
    // already gets the new one.
    m_sheet.showTab = [this](int page) {
        m_page = page;
        emit pageRequested(page);
    };
    m_sheet.bringToFront = [this] { emit frontRequested(); };
}

// A detail comes after its master, because its rows carry the master's key: countries in a group
// after the groups, tag links after the tags. Keep this when adding a dataset.
QList<db::Dataset *> ConfigurationEditor::saveOrder() const
{
    return {m_config,     m_categoriesSupports, m_typesSupports,   m_societes,
            m_distributeurs, m_groupes,         m_paysInGroupe,    m_categoriesPrix,
            m_translations, m_currencies,       m_pays,            m_permissions,
            m_typesDistributeurs, m_tags,       m_tagLinks,        m_labels};
}

// Prefers the program's shared table, which follows changes made here; the editor's own dataset
// serves only when there are no shared tables.
db::Dataset &ConfigurationEditor::typesDistributeursLookup()
{
    return m_env.globals ? m_env.globals->qTypeDistributeur() : *m_typesDistributeursLookup;
}

db::Dataset &ConfigurationEditor::paysLookup()
{
    return m_env.globals ? m_env.globals->qPays() : *m_paysLookup;
}

// Superusers pass at once. For others, PostgreSQL answers true for a comma-separated list as soon
// as one of the privileges is held, so the right to update alone is enough. No row counts as no.
bool ConfigurationEditor::mayEditPermissions(db::Connection &connection)
{
    const db::Result result = connection.exec(QStringLiteral(
        "SELECT rolsuper OR has_table_privilege(current_user, 'permissions', "
        "'INSERT, UPDATE, DELETE') FROM pg_roles WHERE rolname = current_user"));
    return result.rowCount() > 0 && result.toBool(0, 0);
}

// Opening again would read the rows anew, so an open dataset is left as it is, together with its
// current row and any edit under way.
void ConfigurationEditor::openOnce(db::Dataset &dataset)
{
    if (!dataset.isOpen())
        dataset.open();
}

// Prepares the window: opens the datasets that are not tied to a first visit, finds the statement
// versions and loads the settings. The configuration row must be open before the version is looked
// up in it.
void ConfigurationEditor::open()
{
    openOnce(*m_typesSupports);
    openOnce(*m_config);
    if (m_config->isEmpty()) {
        // The row is made at start-up; without it the window makes it when saving.
        m_config->insert();
    }
    // Goes through openPage() so that the realms are handled too and the page is marked as opened.
    // It also sets m_page, hence the return to General at the end.
    openPage(Societes);
    openOnce(*m_distributeurs);
    openOnce(*m_categoriesSupports);
    // The lookups of the pages' editors are small and read once.
    openOnce(typesDistributeursLookup());
    openOnce(paysLookup());
    openOnce(*m_permissionUsers);
    openOnce(*m_translations);
    openOnce(*m_typesDistributeurs);
    openOnce(*m_labels);
    // Asked once per opening; a privilege granted meanwhile is not noticed until open() runs
    // again.
    m_permissionsVisible = mayEditPermissions(m_dm.PgConnection1());

    // Statement versions from the folder the start-up loads them from.
    m_versions = versionFiles(m_env.sqlFolder);
    QString configured = m_config->isNull(u"statementsversion")
                             ? QString()
                             : m_config->value(u"statementsversion").toString();
    if (configured.isEmpty())
        configured = DefaultVersion;
    // Gives -1 when the configured file is not in the folder. validate() then leaves the stored
    // version untouched instead of replacing it with another.
    m_selectedVersion = int(m_versions.indexOf(configured));

    loadValues();
    m_page = General;
}

// The current page is recorded on every call, but the queries run only at the first visit.
void ConfigurationEditor::openPage(int page)
{
    m_page = page;
    if (m_opened.contains(page))
        return;
    switch (page) {
    case Societes:
        openOnce(*m_societes);
        // The realm list is refreshed before it is asked whether realms are available, and the
        // beneficiaries are read only if they are.
        if (m_env.realms) {
            m_env.realms->RefreshRealmsList();
            if (m_env.realms->realmsAvailable())
                openOnce(*m_beneficiaires);
        }
        emit companyRowsChanged();
        break;
    case GroupesDePays:
        // The master is opened before its detail, whose query needs the current group's id.
        openOnce(*m_groupes);
        openOnce(*m_paysInGroupe);
        openOnce(paysLookup());
        break;
    case CategoriesPrix:
        openOnce(*m_categoriesPrix);
        break;
    case Devises:
        openOnce(*m_currencies);
        break;
    case Pays:
        openOnce(*m_pays);
        break;
    case Permissions:
        openOnce(*m_permissions);
        openOnce(*m_permissionUsers);
        break;
    case Tags:
        openOnce(*m_tags);
        openOnce(*m_tagLinks);
        break;
    // The remaining pages show datasets that open() has already opened, or settings that
    // loadValues() has read.
    default:
        break;
    }
    // Marked only after the queries went through: if one throws, the page stays unmarked and the
    // next visit tries again, while openOnce() passes over those already open.
    m_opened.append(page);
}

// Reads each stored value into m_read and then copies it to the edited members. An unreadable
// secret doesn't stop the loading: it is shown as empty and its flag records that something is
// still stored.
void ConfigurationEditor::loadValues()
{
    // Starts from a fresh record because the readable flags are only ever lowered below; one left
    // from an earlier read would otherwise persist.
    m_read = Stored();
    m_read.userDir = m_dm.GetSetting(SettingsKeys::userDir(m_env.machinePrefix));
    const QString token = ReadUserConfigString(QStringLiteral("MantisToken"));
    try {
        m_read.token = m_secret.open(token);
    } catch (const StoredTextCipherError &) {
        m_read.tokenReadable = false;
    }
    m_read.email = m_dm.GetSetting(SettingsKeys::platformEmail(m_env.loginRole));
    // This password goes through StoredTextCipher directly, not through StoredSecret as the token
    // does, and storeValues() writes it the same way. The two sides must change together.
    const QString password = m_dm.GetSetting(SettingsKeys::platformPassword(m_env.loginRole));
    try {
        m_read.password =
            password.isEmpty() ? QString() : StoredTextCipher(m_env.passphrase).decipher(password);
    } catch (const StoredTextCipherError &) {
        m_read.passwordReadable = false;
    }
    for (const QString &key : overrideKeys()) {
        const QString value = m_dm.GetSetting(QStringLiteral("taskscheduler.overloads.") + key);
        if (key == QLatin1String("smtppassword")) {
            try {
                m_read.overrides.insert(key, m_secret.open(value));
            } catch (const StoredTextCipherError &) {
                // The entry is kept as an empty text beside the lowered flag. The edited value
                // then equals it, so storeValues() sees no change and leaves the stored secret
                // alone.
                m_read.overridePasswordReadable = false;
                m_read.overrides.insert(key, QString());
            }
        } else {
            m_read.overrides.insert(key, value);
        }
    }
    m_userDir = m_read.userDir;
    m_token = m_read.token;
    m_email = m_read.email;
    m_password = m_read.password;
    m_overrides = m_read.overrides;
}

// Can be called repeatedly: m_read is brought up to date after each write, so a second call writes
// nothing more, and after a failure the next call resumes with what is left.
void ConfigurationEditor::storeValues()
{
    // A value is written only when it changed; an unreadable secret stays as it was until a
    // new one is typed, and a clear one of an earlier version is sealed.
    if (m_token != m_read.token) {
        WriteUserConfigString(QStringLiteral("MantisToken"), m_secret.seal(m_token));
        m_read.token = m_token;
        m_read.tokenReadable = true;
    } else if (m_read.tokenReadable && !m_token.isEmpty()) {
        // Read again from storage because m_read holds the opened text, which no longer shows
        // whether it was sealed.
        const QString stored = ReadUserConfigString(QStringLiteral("MantisToken"));
        if (!StoredSecret::isSealed(stored))
            WriteUserConfigString(QStringLiteral("MantisToken"), m_secret.seal(m_token));
    }
    if (m_email != m_read.email) {
        m_dm.SetSetting(SettingsKeys::platformEmail(m_env.loginRole), m_email);
        m_read.email = m_email;
    }
    // Compared in the clear, since m_read holds the deciphered password; the enciphered form is
    // made only when something has changed.
    if (m_password != m_read.password) {
        m_dm.SetSetting(SettingsKeys::platformPassword(m_env.loginRole),
                        StoredTextCipher(m_env.passphrase).encipher(m_password));
        m_read.password = m_password;
        m_read.passwordReadable = true;
    }
    for (const QString &key : overrideKeys()) {
        const QString token = QStringLiteral("taskscheduler.overloads.") + key;
        // Absent keys read as empty on both sides, so a setting that was never given is not
        // written as an empty one.
        const QString value = m_overrides.value(key);
        const bool secret = key == QLatin1String("smtppassword");
        if (value != m_read.overrides.value(key)) {
            m_dm.SetSetting(token, secret ? m_secret.seal(value) : value);
            m_read.overrides.insert(key, value);
            if (secret)
                m_read.overridePasswordReadable = true;
        } else if (secret && m_read.overridePasswordReadable && !value.isEmpty()
                   && !StoredSecret::isSealed(m_dm.GetSetting(token))) {
            m_dm.SetSetting(token, m_secret.seal(value));
        }
    }
}

// Runs after the pending rows have been posted, so a password just saved is covered as well. The
// comparison with '' also leaves out null passwords.
void ConfigurationEditor::sealClearPasswords()
{
    // Companies whose password an earlier version left in the clear.
    const db::Result clear = m_dm.PgConnection1().exec(QStringLiteral(
        "SELECT idsociete, smtppassword FROM societes WHERE smtppassword <> '' AND "
        "smtppassword NOT LIKE 'enc:%'"));
    if (clear.rowCount() == 0)
        return;
    // All the companies found are changed in one transaction, which is committed only after the
    // last update.
    db::Transaction transaction(m_dm.PgConnection1());
    for (int row = 0; row < clear.rowCount(); ++row) {
        // The old text is part of the condition: if someone else has changed the password since it
        // was selected, the update matches no row and the newer one is kept.
        db::Query update(QStringLiteral(
            "UPDATE societes SET smtppassword = :sealed WHERE idsociete = :id AND "
            "smtppassword = :clear"));
        update.bind(QStringLiteral("sealed"), m_secret.seal(clear.text(row, 1)));
        update.bind(QStringLiteral("id"), clear.toInt(row, 0));
        update.bind(QStringLiteral("clear"), clear.text(row, 1));
        m_dm.PgConnection1().exec(update);
    }
    transaction.commit();
    // The refresh shows the sealed values in the open dataset. It is left out while a row is being
    // edited, because it would read over that edit.
    if (m_societes->isOpen() && m_societes->state() == db::Dataset::State::Browse)
        m_societes->refresh();
}

// A failure is shown and not thrown: the row behind the signal has already been saved, and only
// the shared copy is out of date. Closed tables are skipped, as they will read the change when
// opened.
void ConfigurationEditor::refreshGlobal(db::Dataset *global)
{
    if (!global->isOpen())
        return;
    try {
        global->refresh();
    } catch (const db::DbError &error) {
        m_notifier.showError(error.message());
    }
}

// Posts the configuration row for the sheet. A value out of range is reported by exception, before
// anything is posted, and validate() turns it into a message.
void ConfigurationEditor::postConfig()
{
    // The base of each levy is a share of the amount, from 1 to 100.
    for (const char *base : {"decasscsgi", "decasscsgni", "decassrds", "decassprelsoc",
                             "decasscapssolidarite", "decasscapsrsa"}) {
        const QString field = QString::fromLatin1(base);
        // An empty base is allowed and is not checked.
        if (m_config->isNull(field))
            continue;
        const double value = m_config->value(field).toDouble();
        // Both limits are accepted. The value is a percentage: 98.25 passes, whereas the same
        // share written as 0.9825 is refused and named in the message.
        if (value < 1 || value > 100)
            throw std::runtime_error(QString(BaseOutOfRange).arg(FloatToStr(value)).toStdString());
    }
    // The shared row is reopened only after the post, otherwise it would read the old values
    // again.
    m_config->post();
    m_dm.fCFG().open(); // readers take the row as it now stands
}

// Returns an empty text when there is no current company, no password or one that can't be
// deciphered; the caller can't tell these cases apart.
QString ConfigurationEditor::companyPassword() const
{
    if (!m_societes->isOpen() || m_societes->currentRow() < 0
        || m_societes->isNull(u"smtppassword"))
        return QString();
    try {
        return m_secret.open(m_societes->value(u"smtppassword").toString());
    } catch (const StoredTextCipherError &) {
        return QString();
    }
}

// Changes the current row only, which is written when the sheet posts it. An empty text is stored
// as null, so "no password" has a single form for companyPassword() to test.
void ConfigurationEditor::setCompanyPassword(const QString &secret)
{
    if (!m_societes->isOpen() || m_societes->currentRow() < 0)
        return;
    // A row already being edited or inserted accepts values as it is; only a browsed one must
    // first be put into edit state.
    if (m_societes->state() == db::Dataset::State::Browse)
        m_societes->edit();
    m_societes->setValue(u"smtppassword",
                         secret.isEmpty() ? Variant::null() : Variant(m_secret.seal(secret)));
}

// Gives the statement scripts found in the folder, ordered by minor version. open() looks up the
// configured name in this list, and validate() stores a name taken from it.
QStringList ConfigurationEditor::versionFiles(const QString &folder)
{
    // Anchored at both ends, so "decomptes-1.4.sql" is taken while "decomptes-2.0.sql" and
    // "decomptes-1.4.sql.bak" are not.
    static const QRegularExpression pattern(QStringLiteral("^decomptes-1\\.\\d+\\.sql$"));
    QStringList names;
    // Without this, QDir would take an empty path as the current directory and list the scripts of
    // an unrelated folder.
    if (folder.isEmpty())
        return names;
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        if (pattern.match(name).hasMatch() && DbPreparation::isAcceptedScriptName(name))
            names.append(name);
    }
    // Numeric order of the minor version: 1.2 before 1.10.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        // The section between the first and second dot is the minor version: "decomptes-1.10.sql"
        // gives 10 and "decomptes-1.2.sql" gives 2. By name alone, 1.10 would come first.
        const int na = a.section(QLatin1Char('.'), 1, 1).toInt();
        const int nb = b.section(QLatin1Char('.'), 1, 1).toInt();
        return na < nb;
    });
    return names;
}

bool ConfigurationEditor::realmRowsVisible() const
{
    return m_env.realms && m_env.realms->realmsAvailable();
}

// Depends on the current company, so views must ask again at each companyRowsChanged.
bool ConfigurationEditor::soloRealmRowVisible() const
{
    if (!realmRowsVisible() || !m_societes->isOpen() || m_societes->currentRow() < 0)
        return false;
    return isSoloRealm(m_env.realms->realms(), m_societes->value(u"idrealm"));
}

// Availability is tested first, so the realm module is not touched when there is none.
QList<TDMTesmaro::Realm> ConfigurationEditor::realms() const
{
    return realmRowsVisible() ? m_env.realms->realms() : QList<TDMTesmaro::Realm>();
}

QList<QPair<QString, QString>> ConfigurationEditor::filterChoices() const
{
    QList<QPair<QString, QString>> choices;
    if (m_env.globals) {
        for (const FilterList::Filter &filter : m_env.globals->filters().vtFiltres())
            choices.append({filter.Name, filter.Filename});
    }
    return choices;
}

// A company without a realm, or with one that is not in the list, counts as not solo.
bool ConfigurationEditor::isSoloRealm(const QList<TDMTesmaro::Realm> &realms,
                                      const Variant &idrealm)
{
    if (idrealm.isNullOrEmpty())
        return false;
    const int realm = idrealm.toInt();
    for (const TDMTesmaro::Realm &entry : realms) {
        if (entry.idRealm == realm)
            return entry.issolo;
    }
    return false;
}

// Puts the content of an image file into a field of the current company; it is saved later with
// the row. Returns false with a message if the file can't be opened, and without one if there is
// no current company.
bool ConfigurationEditor::loadPicture(const QString &field, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_notifier.showError(QString(PictureUnreadable).arg(QFileInfo(fileName).fileName()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (!m_societes->isOpen() || m_societes->currentRow() < 0)
        return false;
    if (m_societes->state() == db::Dataset::State::Browse)
        m_societes->edit();
    // The bytes as the server reads a bytea in text form.
    m_societes->setValue(field, Variant(QStringLiteral("\\x") + QString::fromLatin1(bytes.toHex())));
    return true;
}

// Unlike loadPicture(), this stores the file's name as given and doesn't read the file.
void ConfigurationEditor::setAttachment(const QString &field, const QString &fileName)
{
    if (!m_societes->isOpen() || m_societes->currentRow() < 0)
        return;
    if (m_societes->state() == db::Dataset::State::Browse)
        m_societes->edit();
    m_societes->setValue(field, Variant(fileName));
}

// Saves everything in steps: the chosen version goes into the configuration row, the sheet posts
// the rows, clear passwords are sealed, then the settings are written. The first exception ends
// the sequence, is shown, and makes the result false.
bool ConfigurationEditor::validate()
{
    try {
        if (m_config->isOpen()) {
            if (m_config->state() == db::Dataset::State::Browse)
                m_config->edit();
            // A selection of -1, when the configured script was not found, skips this and keeps
            // the stored name.
            if (m_selectedVersion >= 0 && m_selectedVersion < m_versions.size()) {
                const QString chosen = m_versions.at(m_selectedVersion);
                // The value is set only if it differs, so confirming the window without a new
                // choice doesn't count as a change of this field.
                if (m_config->isNull(u"statementsversion")
                    || m_config->value(u"statementsversion").toString() != chosen)
                    m_config->setValue(u"statementsversion", Variant(chosen));
            }
        }
        m_sheet.postAll();
        sealClearPasswords();
        storeValues();
        // The user folder is written here and not in storeValues(), so closing the window doesn't
        // store it.
        if (m_userDir != m_read.userDir) {
            m_dm.SetSetting(SettingsKeys::userDir(m_env.machinePrefix), m_userDir);
            m_read.userDir = m_userDir;
        }
    } catch (const std::exception &error) {
        m_notifier.showError(QString(SaveFailed).arg(errorText(error)));
        return false;
    }
    return true;
}

// The rows are cancelled first: the version selected is then derived from the restored
// configuration row and not from the edited one.
void ConfigurationEditor::cancel()
{
    m_sheet.cancelAll();
    // What was typed outside the database is dropped: nothing is stored when the window closes.
    m_userDir = m_read.userDir;
    m_token = m_read.token;
    m_email = m_read.email;
    m_password = m_read.password;
    m_overrides = m_read.overrides;
    int selected = -1;
    // There may be no current row, for instance when the row that open() inserted has just been
    // cancelled; the selection is then -1.
    if (m_config->isOpen() && m_config->currentRow() >= 0) {
        QString configured = m_config->isNull(u"statementsversion")
                                 ? QString()
                                 : m_config->value(u"statementsversion").toString();
        selected = int(m_versions.indexOf(configured.isEmpty() ? DefaultVersion : configured));
    }
    m_selectedVersion = selected;
    // Tells the views to read the members again, since none of the assignments above emits a
    // signal of its own.
    emit valuesReset();
}

// Lets the sheet ask about pending rows, then stores the changed settings. After validate() or
// cancel() the edited values equal m_read, so nothing is written. If storing fails, the window
// stays open with the values still in place.
bool ConfigurationEditor::closeQuery()
{
    bool mayClose = m_sheet.confirmClose();
    try {
        storeValues();
    } catch (const std::exception &error) {
        m_notifier.showError(QString(SaveFailed).arg(errorText(error)));
        mayClose = false;
    }
    return mayClose;
}

void ConfigurationEditor::deleteDistributor()
{
    if (!m_distributeurs->isOpen() || m_distributeurs->currentRow() < 0)
        return;
    if (m_notifier.confirm(DeleteDistributeur, ConfirmButtons::YesCancel) != ConfirmResult::Yes)
        return;
    // A row being inserted isn't in the database yet, so there is nothing to delete there:
    // cancelling the insert is enough.
    if (m_distributeurs->state() == db::Dataset::State::Insert) {
        m_distributeurs->cancel();
        return;
    }
    m_distributeurs->remove();
}

void ConfigurationEditor::deleteCompany()
{
    if (!m_societes->isOpen() || m_societes->currentRow() < 0)
        return;
    if (m_notifier.confirm(DeleteSociete, ConfirmButtons::YesCancel) != ConfirmResult::Yes)
        return;
    // As for distributors, a company not yet saved is only dropped from the dataset.
    if (m_societes->state() == db::Dataset::State::Insert) {
        m_societes->cancel();
        return;
    }
    m_societes->remove();
}

// Copies the current distributor on the server and makes the copy current. Returns its id, or -1
// if no row is current or the original no longer exists.
int ConfigurationEditor::copyDistributor()
{
    // The copy is made from the table, so edits still pending must be posted first or they would
    // be missing from it.
    if (RecordSheetController::isPending(m_distributeurs))
        m_distributeurs->post();
    if (!m_distributeurs->isOpen() || m_distributeurs->currentRow() < 0)
        return -1;
    // The name keeps room for its suffix within the column's 40 characters.
    const QString suffix = CopySuffix;
    db::Query insert(QStringLiteral(
        "INSERT INTO distributeurs (idtypedistributeur, nom, signature, modeleprovenance, "
        "tauxagarder, isrcisunique, isdigital, forcestream)\n"
        "SELECT idtypedistributeur, left(nom, :room) || :suffix, signature, modeleprovenance, "
        "tauxagarder, isrcisunique, isdigital, forcestream\n"
        "FROM distributeurs WHERE iddistributeur = :id\n"
        "RETURNING iddistributeur"));
    // With the suffix " (copie)", 8 characters long, 32 characters of the name are kept, so the
    // longest result is exactly 40.
    insert.bind(QStringLiteral("room"), int(40 - suffix.size()));
    insert.bind(QStringLiteral("suffix"), suffix);
    insert.bind(QStringLiteral("id"), m_distributeurs->value(u"iddistributeur").toInt());
    const db::Result result = m_dm.PgConnection1().exec(insert);
    // The select finds no row if the distributor was deleted in the meantime; nothing is inserted
    // then.
    if (result.rowCount() == 0)
        return -1;
    const int id = result.toInt(0, 0);
    // The insert went past the dataset, which must be read again before the new row can be located
    // in it.
    m_distributeurs->refresh();
    m_distributeurs->locate({QStringLiteral("iddistributeur")}, {Variant(id)});
    // For the same reason no posted signal was emitted, so the shared list has to be refreshed by
    // hand.
    if (m_env.globals)
        refreshGlobal(&m_env.globals->qDistributeurs());
    return id;
}

void ConfigurationEditor::refreshFilters()
{
    if (m_env.globals)
        m_env.globals->RefreshFilterList();
}

// Writes the price categories under the three headings that importPriceCategories() expects. The
// fields nom and prix go out as "name" and "price"; changing a heading here means changing it
// there too.
void ConfigurationEditor::exportPriceCategories(const QString &fileName)
{
    // Posts a pending category first, so that the file agrees with the table.
    if (RecordSheetController::isPending(m_categoriesPrix))
        m_categoriesPrix->post();
    TQorvExporter exporter;
    exporter.FWantExcel = true;
    exporter.FFileName = fileName;
    exporter.AddInteger(QStringLiteral("idcatprix"), QStringLiteral("idcatprix"));
    exporter.AddString(QStringLiteral("name"), QStringLiteral("name"));
    exporter.AddFloat(QStringLiteral("price"), QStringLiteral("price"));
    exporter.WriteHeader();
    for (int row = 0; row < m_categoriesPrix->rowCount(); ++row) {
        exporter.SetValue(QStringLiteral("idcatprix"),
                          m_categoriesPrix->value(row, m_categoriesPrix->fieldIndex(u"idcatprix")));
        exporter.SetValue(QStringLiteral("name"),
                          m_categoriesPrix->value(row, m_categoriesPrix->fieldIndex(u"nom")));
        exporter.SetValue(QStringLiteral("price"),
                          m_categoriesPrix->value(row, m_categoriesPrix->fieldIndex(u"prix")));
        exporter.NewLine();
    }
    exporter.SaveFile();
    m_notifier.alert(ExportDone, fileName);
}

// Works in two phases: the whole sheet is read and checked, and only then is anything written, so
// a bad line leaves the table unchanged. Returns the number of categories inserted, 0 for a
// refused file.
int ConfigurationEditor::importPriceCategories(const QString &fileName)
{
    struct Category
    {
        QString name;
        double price;
    };
    QList<Category> categories;
    try {
        wb::Workbook workbook = wb::Workbook::open(fileName);
        const wb::Sheet &sheet = workbook.sheet(0);
        const QStringList headers = {QStringLiteral("idcatprix"), QStringLiteral("name"),
                                     QStringLiteral("price")};
        // Each heading must be a text cell with exactly the expected word. Column 0 is reported as
        // A1, column 2 as C1.
        for (int column = 0; column < 3; ++column) {
            const wb::Cell cell = sheet.cellAt(0, column);
            if (cell.valueKind() != wb::CellKind::Text || cell.text() != headers[column]) {
                m_notifier.showError(QString(ImportBadHeader)
                                         .arg(QString(QChar(u'A' + column)) + QStringLiteral("1"),
                                              headers[column]));
                m_notifier.alert(ImportDone, QString(ImportCount).arg(0));
                return 0;
            }
        }
        // Rows count from 0 and row 0 holds the headings. The ids in the first column are not
        // read: each named line becomes a new category, without being matched to an existing one.
        for (int row = 1; row <= sheet.lastRow(); ++row) {
            const wb::Cell name = sheet.cellAt(row, 1);
            // Lines without a name are passed over before their price is looked at, so blank lines
            // and notes beside the table don't stop the import.
            if (name.isEmpty() || name.displayText().isEmpty())
                continue;
            const wb::Cell price = sheet.cellAt(row, 2);
            if (price.valueKind() != wb::CellKind::Number) {
                m_notifier.showError(
                    QString(ImportBadPrice).arg(row + 1).arg(price.displayText()));
                m_notifier.alert(ImportDone, QString(ImportCount).arg(0));
                return 0;
            }
            categories.append({name.displayText(), price.number()});
        }
    } catch (const wb::WorkbookError &error) {
        m_notifier.showError(QString(ImportUnreadable).arg(QString::fromUtf8(error.what())));
        return 0;
    }
    // The category being edited is saved before the import, because the refresh at the end reads
    // the dataset again.
    if (RecordSheetController::isPending(m_categoriesPrix))
        m_categoriesPrix->post();
    {
        // The block ends the transaction before the refresh. The commit follows the last insert,
        // so the categories are added together.
        db::Transaction transaction(m_dm.PgConnection1());
        for (const Category &category : categories) {
            db::Query insert(
                QStringLiteral("INSERT INTO categoriesprix (nom, prix) VALUES (:nom, :prix)"));
            insert.bind(QStringLiteral("nom"), category.name);
            insert.bind(QStringLiteral("prix"), category.price);
            m_dm.PgConnection1().exec(insert);
        }
        transaction.commit();
    }
    if (m_categoriesPrix->isOpen())
        m_categoriesPrix->refresh();
    m_notifier.alert(ImportDone, QString(ImportCount).arg(categories.size()));
    return int(categories.size());
}

// One of the two id columns is enough for a drop to be accepted.
bool ConfigurationEditor::acceptsDrop(const grid::RowsPayload &payload)
{
    return payload.column(u"idtitre") >= 0 || payload.column(u"idsupport") >= 0;
}

// Links the dropped titles and supports to the current tag and returns how many links are new,
// which can be fewer than the rows dropped.
int ConfigurationEditor::dropOnTagLinks(const grid::RowsPayload &payload)
{
    if (!acceptsDrop(payload))
        return 0;
    if (!m_tags->isOpen() || m_tags->currentRow() < 0) {
        m_notifier.showMessage(NoTag);
        return 0;
    }
    // A tag still being inserted can't be linked, because the links need its id.
    if (m_tags->state() == db::Dataset::State::Insert || m_tags->isNull(u"idtag")) {
        m_notifier.showMessage(UnsavedTag);
        return 0;
    }
    const int tag = m_tags->value(u"idtag").toInt();
    int added = 0;
    int ran = 0;
    {
        db::Transaction transaction(m_dm.PgConnection1());
        for (int row = 0; row < payload.rowCount(); ++row) {
            // Both columns are tried for each row, and each id found makes a link of its own: a
            // row with title 5 and support 9 gives two links.
            for (const QString &column : {QStringLiteral("idtitre"), QStringLiteral("idsupport")}) {
                if (payload.column(column) < 0)
                    continue;
                const Variant value = payload.value(row, column);
                if (value.isNullOrEmpty())
                    continue;
                // arg() puts the column's name in both places, as column and as parameter. It
                // comes only from the two names listed above, never from the payload, while the
                // ids are bound as values.
                db::Query insert(QStringLiteral("INSERT INTO taglinks (idtag, %1) VALUES (:idtag, "
                                                ":%1) ON CONFLICT DO NOTHING")
                                     .arg(column));
                insert.bind(QStringLiteral("idtag"), tag);
                insert.bind(column, value.toInt());
                // A link that already exists is skipped by the server and counts 0. Three titles
                // dropped, one of them already linked, give an added of 2 and a ran of 3.
                added += int(m_dm.PgConnection1().exec(insert).affectedRows());
                ++ran;
            }
        }
        transaction.commit();
    }
    // Depends on the statements run and not on the links added, so links that were already in the
    // table but not yet shown appear as well.
    if (ran > 0 && m_tagLinks->isOpen())
        m_tagLinks->refresh();
    return added;
}

// Gives -1 when no tag is current or when the current one has no id yet.
int ConfigurationEditor::focusedTag() const
{
    if (!m_tags->isOpen() || m_tags->currentRow() < 0 || m_tags->isNull(u"idtag"))
        return -1;
    return m_tags->value(u"idtag").toInt();
}
