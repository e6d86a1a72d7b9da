/*
 * Builds the configuration window: a list of links on the left, a stack of pages on the right, and
 * two buttons to confirm or cancel. ConfigurationEditor supplies the datasets and the rules; the
 * window binds grids, property rows and memos to them and passes user actions on through run(),
 * which shows errors. The constructor opens the editor, builds the pages, then connects the
 * signals and fills the fields. Grids, property grids and line edits are registered by name in
 * m_grids, m_properties and m_edits, where later steps look them up. Closing asks the editor
 * first.
 */
#include "admin/tfconfiguration.h"

#include "core/tdmglyphs.h"
#include "core/windowregistry.h"

#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/datasetrowsource.h"
#include "platform/grid/gridnavigator.h"
#include "platform/grid/propertygrid.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using grid::EditorKind;
using grid::GridNavigator;
using grid::PropertyRow;

namespace {

// The prefix and the key are joined by literal concatenation, so the key must be a string literal.
// BValider, for example, is looked up as "@FicheConfiguration.BOk" with "Valider" as its French
// text. The constant's name and the key are independent: renaming the constant leaves the
// translation in place, changing the key does not.
#define CONFIG_TEXT(name, key, french)                                                             \
    const ui::ResourceString name("@FicheConfiguration." key, french)

CONFIG_TEXT(Caption, "Caption", "Configuration");
CONFIG_TEXT(BAnnuler, "BAnnuler", "Annuler");
CONFIG_TEXT(BValider, "BOk", "Valider");

// General page.
CONFIG_TEXT(GrpBiem, "grpBiem", "Taux BIEM");
CONFIG_TEXT(CapTauxGsdrm, "tauxgsdrm",
            "Taux utilisé pour passer du prix de gros HT au prix de gros SDRM (parfois appelé "
            "taux BIEM)");
CONFIG_TEXT(CapTauxPDetail, "tauxpdetail",
            "Taux utilisé pour passer du prix de gros HT au prix de détail");
CONFIG_TEXT(GrpSysteme, "grpSysteme", "Système");
CONFIG_TEXT(CapPrefixBackup, "prefixbackup", "Préfixe sauvegarde");
CONFIG_TEXT(CapCheckAutoUpdate, "checkautoupdate", "Vérifier les mises à jour");
CONFIG_TEXT(CapListMulti, "listmultiinstances", "Pouvoir ouvrir plusieurs fois les listes");
CONFIG_TEXT(GrpCotisations, "grpCotisations", "Cotisations et TVA");
CONFIG_TEXT(GrpFrEtranger, "grpFrEtranger", "Français résidant à l'étranger");
CONFIG_TEXT(CapCotisSal, "cotissalarialefretranger", "Cotisations salariales");
CONFIG_TEXT(CapCotisPat, "cotispatronalefretranger", "Cotisations patronales");
CONFIG_TEXT(HintLfss, "hintLfss", "Voir l’article 19 de la LFSS pour 2012");
CONFIG_TEXT(CapCsgi, "deccsgi", "Taux CSG imposable");
CONFIG_TEXT(CapCsgni, "deccsgni", "Taux CSG non imposable");
CONFIG_TEXT(CapRds, "decrds", "Taux RDS");
CONFIG_TEXT(CapPrelSoc, "decprelsoc", "Prélèvement social");
CONFIG_TEXT(CapCapsSol, "deccapssolidarite", "CAPS - Solidarité");
CONFIG_TEXT(HintCapsSol, "hintCapsSolidarite",
            "Contribution additionnelle au prélèvement social - Solidarité");
CONFIG_TEXT(CapCapsRsa, "deccapsrsa", "CAPS - RSA");
CONFIG_TEXT(HintCapsRsa, "hintCapsRsa", "Contribution additionnelle au prélèvement social - RSA");
CONFIG_TEXT(CapAssiette, "assiette", "Assiette");
CONFIG_TEXT(CapTva, "tauxtva", "TVA payée");
CONFIG_TEXT(CapPrelUnique, "decpreluniquesolidarite", "Prélèvement unique de solidarité");
CONFIG_TEXT(CapReverse, "stmt_reverseorderforprojects", "Trier les projets dans l'ordre inverse");
CONFIG_TEXT(GrpUtilisateur, "grpUtilisateur", "Utilisateur");
CONFIG_TEXT(CapUserDir, "EUserDir", "Dossier utilisateur");
CONFIG_TEXT(CapMantisToken, "EMantisToken", "Mantis token");
CONFIG_TEXT(HintBrowse, "hintBrowse", "Parcourir...");

// Statements page.
CONFIG_TEXT(CapVoirNet, "voirnetimposable", "Voir le net imposable");
CONFIG_TEXT(CapHidePpr, "hidepprsummary", "Masquer la synthèse PPR/SDRM");
CONFIG_TEXT(CapHideDate, "hidedateonstatement", "Masquer les dates sur les décomptes");
CONFIG_TEXT(CapVersions, "statementsversion", "Versions de l'ancien calcul");
CONFIG_TEXT(GrpMessages, "grpMessages",
            "Ces messages sont imprimés au bas des arrêtés de compte en fonction du statut de "
            "chaque bénéficiaire.");
CONFIG_TEXT(GrpFrench, "grpFrench", "Messages en français");
CONFIG_TEXT(GrpEnglish, "grpEnglish", "Messages en anglais");
CONFIG_TEXT(MsgEtrangers, "msgdecetrangers", "Le bénéficiaire réside à l'étranger");
CONFIG_TEXT(MsgAutres, "msgdecautres", "Autres bénéficiaires");
CONFIG_TEXT(MsgSocietes, "msgdecsocietes", "Le bénéficiaire est une société");
CONFIG_TEXT(MsgSeuil, "msgseuil", "Le seuil de règlement n'est pas atteint");
CONFIG_TEXT(MsgPolitesse, "msgpolitesse", "Message de politesse imprimé sur tous les décomptes");

// Grids.
CONFIG_TEXT(ColId, "colId", "Id");
CONFIG_TEXT(ColNom, "colNom", "Nom");
CONFIG_TEXT(ColSupportCourt, "colSupportCourt", "Support court");
CONFIG_TEXT(ColLibelle, "colLibelle", "Libellé");
CONFIG_TEXT(ColTypeDistributeur, "colTypeDistributeur", "Type de distributeur");
CONFIG_TEXT(ColFiltre, "colFiltre", "Filtre");
CONFIG_TEXT(ColPaye, "colPaye", "% payé");
CONFIG_TEXT(ColSignature, "colSignature", "Signature");
CONFIG_TEXT(ColProvenance, "colProvenance", "Modèle provenance");
CONFIG_TEXT(ColDigital, "colDigital", "Digital");
CONFIG_TEXT(HintDigital, "hintDigital",
            "Les ventes de ce distributeur sont considérées comme numériques dans les "
            "déclarations de droits voisins");
CONFIG_TEXT(HintForceStream, "hintForceStream",
            "Forcer STREAM pour toutes les ventes de ce distributeur");
CONFIG_TEXT(HintUpcUniversal, "hintUpcUniversal",
            "L'UPC et la REF sont indépendants du distributeur");
CONFIG_TEXT(BtnDuplicate, "btnDuplicate", "Dupliquer le distributeur");
CONFIG_TEXT(BtnRefreshFilters, "btnRefreshFilters", "Actualiser la liste des filtres");
CONFIG_TEXT(ColGroupe, "colGroupe", "Nom du groupe de pays");
CONFIG_TEXT(ColPays, "colPays", "Pays");
CONFIG_TEXT(HintNewGroup, "hintNewGroup", "Créer un groupe de pays");
CONFIG_TEXT(HintDeleteGroup, "hintDeleteGroup", "Supprimer ce groupe de pays");
CONFIG_TEXT(HintAddCountry, "hintAddCountry", "Ajouter un pays à ce groupe");
CONFIG_TEXT(HintRemoveCountry, "hintRemoveCountry", "Retirer ce pays de ce groupe");
CONFIG_TEXT(HintPost, "hintPost", "Enregistrer");
CONFIG_TEXT(HintCancel, "hintCancel", "Annuler");
CONFIG_TEXT(ColPrix, "colPrix", "Prix");
CONFIG_TEXT(BtnExportPrix, "btnExportPrix", "Exporter la liste des catégories de prix");
CONFIG_TEXT(BtnImportPrix, "btnImportPrix", "Importer une liste de catégories de pix");
CONFIG_TEXT(TitleExportPrix, "dlgExportPrix", "Enregistrer les catégories de prix");
CONFIG_TEXT(TitleImportPrix, "dlgImportPrix", "Importer des catégories de prix");
CONFIG_TEXT(FilterXlsx, "filterXlsx", "Classeurs Excel (*.xlsx)");
CONFIG_TEXT(ColCode, "colCode", "Code");
CONFIG_TEXT(ColImportance, "colImportance", "Importance");
CONFIG_TEXT(ColUtilisateur, "colUtilisateur", "Utilisateur");
CONFIG_TEXT(ColBackup, "colBackup", "Backup");
CONFIG_TEXT(ColSql, "colSql", "SQL");
CONFIG_TEXT(ColVider, "colVider", "Vider base");
CONFIG_TEXT(ColPhysique, "colPhysique", "Physique");
CONFIG_TEXT(ColNumerique, "colNumerique", "Numérique");
CONFIG_TEXT(ColCategorie, "colCategorie", "Catégorie analytique");
CONFIG_TEXT(ColIgnorer, "colIgnorer", "Ignorer quantités");
CONFIG_TEXT(GrpSpecial, "grpSpecial", "Catégories analytiques spéciales");
CONFIG_TEXT(CapStream, "idcategorieanalytique_stream", "Catégorie pour le streaming");
CONFIG_TEXT(CapSynchro, "idcategorieanalytique_synchro", "Catégorie pour les synchros");
CONFIG_TEXT(Categorie, "categorieN", "Categorie %1");
CONFIG_TEXT(BtnExportScpp, "btnExportScpp", "Export SCPP");
CONFIG_TEXT(HintExportScppMissing, "hintExportScppMissing",
            "La fenêtre des exports n'est pas disponible dans cette installation.");
CONFIG_TEXT(ColType, "colType", "Type");
CONFIG_TEXT(GrpSurcharges, "grpSurcharges", "Surcharges");
CONFIG_TEXT(CapEmail, "EEMail", "Adresse email de votre compte Zandorel/Tesmaro");
CONFIG_TEXT(CapPassword, "EPassword", "Mot de passe");
CONFIG_TEXT(ColLabelId, "colLabelId", "SCPP Label ID");

// Companies.
CONFIG_TEXT(NotePictures, "notePictures", "Dimensions des images : 1292 x 281 pixels");
CONFIG_TEXT(CapNumero, "soc_idsociete", "N°");
CONFIG_TEXT(CapImgTop, "soc_imgtop", "Image en-tête");
CONFIG_TEXT(CapImgBottom, "soc_imgbottom", "Image bas de page");
CONFIG_TEXT(CapCp, "soc_cp", "CP");
CONFIG_TEXT(CapVille, "soc_ville", "Ville");
CONFIG_TEXT(CapPartyId, "soc_scpp_partyid", "Party ID");
CONFIG_TEXT(CapPartyName, "soc_scpp_partyname", "Party name");
CONFIG_TEXT(CapLicensed, "soc_scpp_islicensed", "Licensed");
CONFIG_TEXT(GrpSeuils, "grpSeuils", "Seuils de règlement");
CONFIG_TEXT(CapSeuilLocal, "soc_seuillocal", "Bénéficiaires locaux");
CONFIG_TEXT(CapSeuilEtranger, "soc_seuiletranger", "Bénéficiaires étrangers");
CONFIG_TEXT(CapSeuilBrut, "soc_seuilsurbrut", "Apprécier les seuils sur les montants bruts");
CONFIG_TEXT(CapRoyaume, "soc_idrealm", "Royaume");
CONFIG_TEXT(CapSolo, "soc_idbenefsolorealm", "Bénéficiaire pour royaume solo");
CONFIG_TEXT(GrpMail, "grpMail", "Serveur Mail");
CONFIG_TEXT(CapHote, "soc_smtphost", "Hôte");
CONFIG_TEXT(CapPort, "soc_smtpport", "Port");
CONFIG_TEXT(CapIdentifiant, "soc_smtpusername", "Identifiant");
CONFIG_TEXT(CapTestTo, "soc_smtpdebug", "Destinataire de test");
CONFIG_TEXT(CapBcc, "soc_smtpbcc", "Destinataire CCI");
CONFIG_TEXT(CapFrom, "soc_smtpfrom", "Envoyer en tant que... nom <adresse>");
CONFIG_TEXT(CapAttachFr, "soc_attachfr", "Fichier à joindre (FR)");
CONFIG_TEXT(CapTemplateFr, "soc_templatefr", "Modèle FR");
CONFIG_TEXT(CapAttachEn, "soc_attachen", "Fichier à joindre (EN)");
CONFIG_TEXT(CapTemplateEn, "soc_templateen", "Modèle EN");
CONFIG_TEXT(TitleAttachment, "dlgAttachment", "Fichier à joindre");
CONFIG_TEXT(FilterPictures, "filterPictures",
            "Tous (*.jpg *.jpeg *.png);;Portable Network Graphics (*.png);;Fichier image JPEG "
            "(*.jpg);;Fichier image JPEG (*.jpeg);;Bitmaps (*.bmp)");
CONFIG_TEXT(PictureNone, "pictureNone", "(aucune image)");
// Width, height and size in bytes, in that order; refreshCompanyRows() fills them in.
CONFIG_TEXT(PictureInfo, "pictureInfo", "%1 x %2 pixels, %3 octets");
CONFIG_TEXT(BtnLoadPicture, "btnLoadPicture", "Charger une image...");

// Width of the narrow columns, and the least width of a check box column.
constexpr int SmallGrid = 90;

// The field name must be one that the grid's dataset delivers. A read-only column keeps the cell
// from being edited in the grid; some such values, the country of a group for example, are chosen
// in a property row under the list instead.
grid::GridColumn column(const QString &field, const QString &caption, int width = 120,
                        bool readOnly = false)
{
    grid::GridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.width = width;
    c.readOnly = readOnly;
    return c;
}

grid::GridColumn boolColumn(const QString &field, const QString &caption,
                            const QString &hint = QString())
{
    // Eight pixels a character plus 16, but at least SmallGrid: "Digital", seven characters, would
    // need 72 and gets 90, while "Ignorer quantités", 17 characters, gets 152. The cast to int
    // keeps both arguments of std::max() of one type.
    grid::GridColumn c = column(field, caption, std::max(SmallGrid, int(caption.size()) * 8 + 16));
    c.kind = grid::ColumnKind::Boolean;
    c.checkBox = true;
    c.hint = hint;
    return c;
}

// The name does double duty: it is the dataset field that bind() connects the row to, and the key
// by which editor(), setValue() and captionLabel() find the row later. Rows that the binding does
// not fill, such as imgtop_info, get their value from the window.
PropertyRow row(const QString &name, const QString &caption, const QString &category,
                EditorKind kind = EditorKind::Text, const QString &format = QString())
{
    PropertyRow r;
    r.name = name;
    r.caption = caption;
    r.category = category;
    r.editor = kind;
    r.format = format;
    return r;
}

// A property grid under a list takes the height of its lines, without scrolling.
void fitLines(grid::PropertyGrid *props, int lines)
{
    // A throwaway QLineEdit gives the line height of the current style. With a size hint of 22
    // pixels a line takes 30, and three lines come to 106. The caller passes the count and must
    // raise it when it adds a row, or the last one no longer fits.
    const int line = QLineEdit().sizeHint().height() + 8;
    props->setFixedHeight(lines * line + 16);
}

QList<grid::PropertyChoice> categories()
{
    // The stored value is the number itself and the caption is built from it, so the third choice
    // reads "Categorie 3" and writes 3. The list is fixed here and not read from a table.
    QList<grid::PropertyChoice> list;
    for (int n = 1; n <= 4; ++n)
        list.append({QString(Categorie).arg(n), Variant(n)});
    return list;
}

} // namespace

// Takes the editor over and builds the whole window in one pass. The order matters: the datasets
// are opened before the page builders read them, the pages exist before their columns are set, and
// the signals are connected before the first link is selected. A failed open is reported by run()
// and building goes on, so the builders have to cope with closed datasets.
TFConfiguration::TFConfiguration(std::unique_ptr<ConfigurationEditor> editor,
                                 const QString &startFolder, QWidget *parent)
    : QWidget(parent)
    , m_editor(std::move(editor))
    , m_startFolder(startFolder)
{
    setObjectName(QStringLiteral("FConfiguration"));
    setWindowTitle(Caption);
    setAttribute(Qt::WA_DeleteOnClose);
    // The unique_ptr must be the sole owner of the editor. A QObject parent would delete it a
    // second time.
    m_editor->setParent(nullptr);

    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);
    m_nb = new QListWidget(this);
    m_nb->setObjectName(QStringLiteral("NB"));
    m_nb->setFixedWidth(190);
    body->addWidget(m_nb);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("lgPageControl"));
    body->addWidget(m_pages, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(BAnnuler, this);
    m_ok = new QPushButton(BValider, this);
    m_ok->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    outer->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &TFConfiguration::BOkClick);
    connect(m_cancel, &QPushButton::clicked, this, &TFConfiguration::BAnnulerClick);

    ConfigurationEditor &e = *m_editor;
    run([&e] { e.open(); });

    // One slot for each page number. The stack gets the pages in this order further down, so that
    // its index equals the page number which showPage() and pageRequested use. A new page constant
    // therefore needs its page here, as a slot left null would reach addWidget().
    QList<QWidget *> pages(ConfigurationEditor::PageCount, nullptr);
    pages[ConfigurationEditor::General] = buildGeneral();
    pages[ConfigurationEditor::Societes] = buildSocietes();
    pages[ConfigurationEditor::TypesSupports] = simpleGrid(
        QStringLiteral("vTypesSupports"), e.typesSupports(),
        {GridNavigator::Insert, GridNavigator::Delete, GridNavigator::Post, GridNavigator::Cancel});
    pages[ConfigurationEditor::Decomptes] = buildDecomptes();
    pages[ConfigurationEditor::Distributeurs] = buildDistributeurs();
    pages[ConfigurationEditor::CategoriesSupports] = simpleGrid(
        QStringLiteral("vCategoriesSupports"), e.categoriesSupports(),
        {GridNavigator::Insert, GridNavigator::Delete, GridNavigator::Post, GridNavigator::Cancel});
    pages[ConfigurationEditor::GroupesDePays] = buildGroupesDePays();
    pages[ConfigurationEditor::CategoriesPrix] = buildCategoriesPrix();
    pages[ConfigurationEditor::Devises] = simpleGrid(
        QStringLiteral("vCurrencies"), e.currencies(),
        {GridNavigator::Insert, GridNavigator::Delete, GridNavigator::Post, GridNavigator::Cancel});
    {
        // The keys of a translation are read-only in the list; a new row takes them in the
        // editor shown under the list while it is being inserted.
        QWidget *page = simpleGrid(QStringLiteral("vTranslations"), e.translations(),
                                   {GridNavigator::Insert, GridNavigator::Delete,
                                    GridNavigator::Post, GridNavigator::Cancel});
        auto *keys = new grid::PropertyGrid(page);
        keys->setObjectName(QStringLiteral("pgNewTranslation"));
        keys->addRow(row("language", QStringLiteral("Lang"), QString()));
        keys->addRow(row("context", QStringLiteral("Context"), QString()));
        keys->addRow(row("token", QStringLiteral("Token"), QString()));
        keys->bind(&e.translations());
        fitLines(keys, 3);
        // Hidden by hand at first, because stateChanged tells of changes and not of the present
        // state. From then on the editor shows in state Insert and hides again once the dataset
        // leaves that state.
        keys->setVisible(false);
        connect(&e.translations(), &db::Dataset::stateChanged, keys,
                [keys](db::Dataset::State state) {
                    keys->setVisible(state == db::Dataset::State::Insert);
                });
        m_properties.insert(QStringLiteral("pgNewTranslation"), keys);
        page->layout()->addWidget(keys);
        pages[ConfigurationEditor::Translations] = page;
    }
    pages[ConfigurationEditor::Pays] = simpleGrid(QStringLiteral("vPays"), e.pays(),
                                                  {GridNavigator::Post, GridNavigator::Cancel});
    {
        QWidget *page = simpleGrid(QStringLiteral("vPermissions"), e.permissions(),
                                   {GridNavigator::Insert, GridNavigator::Delete,
                                    GridNavigator::Post, GridNavigator::Cancel});
        auto *users = new grid::PropertyGrid(page);
        users->setObjectName(QStringLiteral("pgPermissionUser"));
        // The grid shows username read-only, so the user is picked in this row. The value of
        // usename in the chosen line of permissionUsers is what goes into username; key and
        // displayed text are the same field here.
        PropertyRow user = row(QStringLiteral("username"), ColUtilisateur, QString(),
                               EditorKind::Lookup);
        user.lookupSource = new grid::DatasetRowSource(&e.permissionUsers(), users);
        user.lookupKey = QStringLiteral("usename");
        user.lookupFields = {QStringLiteral("usename")};
        users->addRow(user);
        users->bind(&e.permissions());
        fitLines(users, 1);
        m_properties.insert(QStringLiteral("pgPermissionUser"), users);
        page->layout()->addWidget(users);
        pages[ConfigurationEditor::Permissions] = page;
    }
    pages[ConfigurationEditor::TypesDistributeurs] = buildTypesDistributeurs();
    pages[ConfigurationEditor::Tags] = buildTags();
    pages[ConfigurationEditor::TaskScheduler] = buildTaskScheduler();
    pages[ConfigurationEditor::Tesmaro] = buildTesmaro();
    pages[ConfigurationEditor::Labels] = simpleGrid(
        QStringLiteral("vLabels"), e.labels(),
        {GridNavigator::Insert, GridNavigator::Delete, GridNavigator::Post, GridNavigator::Cancel});
    for (QWidget *page : pages)
        m_pages->addWidget(page);

    // Column captions of the plain grids.
    auto columns = [this](const QString &grid, const QList<grid::GridColumn> &list,
                          const QString &key) {
        grid::DataGrid *g = m_grids.value(grid);
        g->view().clearColumns();
        for (const grid::GridColumn &c : list)
            g->view().addColumn(c);
        g->view().setKeyField(key);
    };
    columns(QStringLiteral("vTypesSupports"),
            {column("nom", ColNom, 220), boolColumn("supportcourt", ColSupportCourt)},
            QStringLiteral("idtypesupport"));
    columns(QStringLiteral("vCategoriesSupports"), {column("libelle", ColLibelle, 260)},
            QStringLiteral("id_categoriesupport"));
    {
        grid::GridColumn rate = column("rate", QStringLiteral("Rate"), 100);
        rate.kind = grid::ColumnKind::Float;
        columns(QStringLiteral("vCurrencies"),
                {column("idcurrencyrate", QStringLiteral("idCurrencyRate"), SmallGrid, true),
                 column("currency", QStringLiteral("Currency"), 100),
                 column("description", QStringLiteral("Description"), 260), rate},
                QStringLiteral("idcurrencyrate"));
    }
    columns(QStringLiteral("vTranslations"),
            {column("language", QStringLiteral("Lang"), 50, true),
             column("context", QStringLiteral("Context"), 160, true),
             column("token", QStringLiteral("Token"), 220, true),
             column("translation", QStringLiteral("Translation"), 320)},
            QStringLiteral("idtrad"));
    columns(QStringLiteral("vPays"),
            {column("idpays", QStringLiteral("IdPays"), SmallGrid, true),
             column("pays", ColPays, 220, true), column("code2l", ColCode, 60, true),
             column("highlightweight", ColImportance, 90)},
            QStringLiteral("idpays"));
    columns(QStringLiteral("vPermissions"),
            {column("idpermission", QStringLiteral("N°"), 60, true),
             column("username", ColUtilisateur, 220, true), boolColumn("candobackups", ColBackup),
             boolColumn("candosql", ColSql), boolColumn("canemptydb", ColVider)},
            QStringLiteral("idpermission"));
    columns(QStringLiteral("vLabels"),
            {column("idlabel", ColId, 60, true), column("name", ColNom, 260),
             column("scpp_labelid", ColLabelId, 140)},
            QStringLiteral("idlabel"));
    m_grids.value(QStringLiteral("vLabels"))->navigator()->setInfoFormat(
        QStringLiteral("[RecordIndex] / [RecordCount]"));

    // The order of the links is the editor's and need not be that of the page numbers, hence the
    // page number stored with the item.
    for (const auto &[caption, page] : ConfigurationEditor::links()) {
        auto *item = new QListWidgetItem(caption, m_nb);
        item->setData(Qt::UserRole, page);
        // Hidden, not left out, so a request for this page still finds its item.
        if (page == ConfigurationEditor::Permissions)
            item->setHidden(!e.permissionsVisible());
    }
    // Choosing a link goes through showPage(), which lets the editor open the page's data. The
    // item is null when the list loses its current item, and the page on screen stays then.
    connect(m_nb, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *item) {
                if (item)
                    showPage(item->data(Qt::UserRole).toInt());
            });
    // Here the request comes from the editor, so the link is selected with the list's signals
    // blocked; otherwise currentItemChanged would call showPage() and through it openPage() once
    // more. Because the signal is blocked, the page has to be switched by hand after the loop.
    connect(&e, &ConfigurationEditor::pageRequested, this, [this](int page) {
        for (int i = 0; i < m_nb->count(); ++i) {
            if (m_nb->item(i)->data(Qt::UserRole).toInt() == page) {
                const QSignalBlocker block(m_nb);
                m_nb->setCurrentRow(i);
            }
        }
        m_pages->setCurrentIndex(page);
    });
    connect(&e, &ConfigurationEditor::frontRequested, this, [this] {
        raise();
        activateWindow();
    });
    connect(&e, &ConfigurationEditor::valuesReset, this, &TFConfiguration::refreshValues);
    connect(&e, &ConfigurationEditor::companyRowsChanged, this,
            &TFConfiguration::refreshCompanyRows);
    connect(&WindowRegistry::instance(), &WindowRegistry::registrationsChanged, this,
            &TFConfiguration::updateExportScpp);
    // Selects the first link, which runs showPage() through the connection made above. Placed
    // before that connection, it would leave the page's data unopened.
    m_nb->setCurrentRow(0);
    refreshValues();
    refreshCompanyRows();
    updateExportScpp();
    // These are the defaults for a first use: restoreGeometry() leaves them alone when the
    // settings hold no saved value and the byte array is empty.
    resize(1180, 760);
    setMinimumSize(900, 560);
    // Its size and place as the user left them.
    restoreGeometry(QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"))
                        .value(QStringLiteral("TFConfiguration/geometry"))
                        .toByteArray());
}

// Members are destroyed before the QWidget base deletes the children, so without this the editor
// and its datasets would be gone while grids and row sources still refer to them. Direct children
// are enough, as each of them takes its own children along.
TFConfiguration::~TFConfiguration()
{
    // The widgets go first: their sources refer to the datasets.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
}

// The common guard around calls into the editor: an exception should not travel through Qt's event
// handling, so it ends here as a message. The rest of the action is skipped, but the caller goes
// on after run() as usual. A result set inside the action must therefore be preset to the failure
// case, as closeEvent() does with mayClose.
void TFConfiguration::run(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &error) {
        const auto *db = dynamic_cast<const db::DbError *>(&error);
        Notifier::current().showError(db ? db->message() : QString::fromUtf8(error.what()));
    }
}

// Makes an editable grid on a dataset, registers it under its name and leaves the columns to the
// caller. The connections capture the dataset by reference, so it has to outlive the grid; the
// destructor sees to that. A second grid under the same name would replace the first in m_grids.
grid::DataGrid *TFConfiguration::makeGrid(const QString &name, db::Dataset &dataset,
                                          const QList<int> &buttons, QWidget *parent)
{
    auto *g = new grid::DataGrid(parent);
    g->setObjectName(name);
    g->setSource(new grid::DatasetRowSource(&dataset, g));
    g->view().clearColumns(); // each page names its own columns
    g->setEditable(true);
    g->setColumnsFillWidth(true);
    g->setNavigatorVisible(true);
    g->navigator()->setVisibleButtons(buttons);
    g->navigator()->setButtonHint(GridNavigator::Post, HintPost);
    g->navigator()->setButtonHint(GridNavigator::Cancel, HintCancel);
    // The grid's focus and the dataset's current row follow each other.
    connect(g, &grid::DataGrid::focusedRowChanged, &dataset, [&dataset](int row) {
        // The two connections would call each other back and forth without their comparisons. When
        // the user clicks row 5, the dataset moves to 5 and announces it, the grid already has row
        // 5 focused, and the circle ends. A negative row, no row in focus, is not passed on.
        if (row >= 0 && row != dataset.currentRow() && dataset.isOpen()) {
            try {
                dataset.setCurrentRow(row);
            } catch (const db::DbError &error) {
                Notifier::current().showError(error.message());
            }
        }
    });
    connect(&dataset, &db::Dataset::currentRowChanged, g, [g](int row) {
        if (row >= 0 && g->focusedRow() != row)
            g->setFocusedRow(row);
    });
    connect(g, &grid::DataGrid::errorOccurred, this,
            [](const QString &message) { Notifier::current().showError(message); });
    m_grids.insert(name, g);
    return g;
}

// The page's layout is created here and found again through page->layout(): some callers add a
// property grid under the list that way. The grid itself is not returned; m_grids has it under the
// same name.
QWidget *TFConfiguration::simpleGrid(const QString &name, db::Dataset &dataset,
                                     const QList<int> &buttons)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeGrid(name, dataset, buttons, page), 1);
    return page;
}

// Ties a multi-line text to one field in both directions: load() copies the field into the editor,
// and typing copies the editor into the field. The field name is captured by value and may be a
// temporary; the dataset is captured by reference.
QPlainTextEdit *TFConfiguration::memo(db::Dataset &dataset, const QString &field, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(field);
    edit->setMinimumHeight(54);
    auto load = [edit, &dataset, field] {
        // Without the block, setPlainText() would emit textChanged, and merely showing a record
        // would put the dataset into edit mode.
        const QSignalBlocker block(edit);
        const QString text = dataset.isOpen() && dataset.currentRow() >= 0
                                     && !dataset.isNull(field)
                                 ? dataset.value(field).toString()
                                 : QString();
        // Setting the same text again would move the cursor to the start and drop the undo
        // history.
        if (edit->toPlainText() != text)
            edit->setPlainText(text);
    };
    load();
    connect(&dataset, &db::Dataset::reset, edit, load);
    connect(&dataset, &db::Dataset::currentRowChanged, edit, load);
    // Back in Browse, the field may differ from what was typed, after a cancel for example. The
    // other states must not reload: the first keystroke calls edit(), which changes the state
    // before the text has reached the field, and a reload at that moment would replace the typed
    // character with the old text.
    connect(&dataset, &db::Dataset::stateChanged, edit, [load](db::Dataset::State state) {
        if (state == db::Dataset::State::Browse)
            load();
    });
    connect(edit, &QPlainTextEdit::textChanged, edit, [this, edit, &dataset, field] {
        run([&] {
            if (!dataset.isOpen() || dataset.currentRow() < 0)
                return;
            if (dataset.state() == db::Dataset::State::Browse)
                dataset.edit();
            dataset.setValue(field, Variant(edit->toPlainText()));
        });
    });
    return edit;
}

// Two halves with different ways of storing: the property rows above are bound to the config
// dataset, while the user's folder and token below are plain line edits that call the editor's
// setters and are filled by refreshValues().
QWidget *TFConfiguration::buildGeneral()
{
    ConfigurationEditor &e = *m_editor;
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *props = new grid::PropertyGrid(page);
    props->setObjectName(QStringLiteral("pgGeneral"));
    props->setHeaderWidth(fontMetrics().horizontalAdvance(CapTauxGsdrm) + 24);
    const QString percent = QStringLiteral("0.00 %");
    props->addRow(row("tauxgsdrm", CapTauxGsdrm, GrpBiem, EditorKind::Float, "##0.###"));
    props->addRow(row("tauxpdetail", CapTauxPDetail, GrpBiem, EditorKind::Float, "##0.###"));
    props->addRow(row("prefixbackup", CapPrefixBackup, GrpSysteme));
    props->addRow(row("checkautoupdate", CapCheckAutoUpdate, GrpSysteme, EditorKind::CheckBox));
    props->addRow(row("listmultiinstances", CapListMulti, GrpSysteme, EditorKind::CheckBox));
    const QString foreign = QString(GrpCotisations) + QStringLiteral(" / ") + GrpFrEtranger;
    PropertyRow salariale =
        row("cotissalarialefretranger", CapCotisSal, foreign, EditorKind::Percent, percent);
    salariale.hint = HintLfss;
    props->addRow(salariale);
    PropertyRow patronale =
        row("cotispatronalefretranger", CapCotisPat, foreign, EditorKind::Percent, percent);
    patronale.hint = HintLfss;
    props->addRow(patronale);
    // One line of the table below makes two rows, the rate and its base, with the rate naming the
    // base in pairedWith. The captions are references to the constants above; the hint is a
    // pointer because four of the six levies have none.
    struct Levy
    {
        const char *rate;
        const ui::ResourceString &caption;
        const char *base;
        const ui::ResourceString *hint;
    };
    const Levy levies[] = {{"deccsgi", CapCsgi, "decasscsgi", nullptr},
                           {"deccsgni", CapCsgni, "decasscsgni", nullptr},
                           {"decrds", CapRds, "decassrds", nullptr},
                           {"decprelsoc", CapPrelSoc, "decassprelsoc", nullptr},
                           {"deccapssolidarite", CapCapsSol, "decasscapssolidarite", &HintCapsSol},
                           {"deccapsrsa", CapCapsRsa, "decasscapsrsa", &HintCapsRsa}};
    for (const Levy &levy : levies) {
        PropertyRow rate = row(levy.rate, levy.caption, GrpCotisations, EditorKind::Percent, percent);
        rate.pairedWith = QString::fromLatin1(levy.base);
        if (levy.hint)
            rate.hint = *levy.hint;
        props->addRow(rate);
        props->addRow(row(levy.base, CapAssiette, GrpCotisations, EditorKind::Percent, percent));
    }
    props->addRow(row("tauxtva", CapTva, GrpCotisations, EditorKind::Percent, percent));
    props->addRow(row("decpreluniquesolidarite", CapPrelUnique, GrpCotisations,
                      EditorKind::Percent, percent));
    props->addRow(row("stmt_reverseorderforprojects", CapReverse, GrpCotisations,
                      EditorKind::CheckBox));
    props->bind(&e.config());
    m_properties.insert(QStringLiteral("pgGeneral"), props);
    layout->addWidget(props, 1);

    auto *user = new QGroupBox(GrpUtilisateur, page);
    auto *form = new QFormLayout(user);
    auto *userDir = new QLineEdit(user);
    userDir->setObjectName(QStringLiteral("EUserDir"));
    QAction *browse = userDir->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                         QLineEdit::TrailingPosition);
    browse->setToolTip(HintBrowse);
    // setText() does not emit textEdited, so the chosen folder is handed to the editor explicitly.
    // An empty answer means that nothing was chosen, and the present folder stays.
    connect(browse, &QAction::triggered, this, [this, userDir] {
        FileRequest request;
        request.folder = true;
        request.title = CapUserDir;
        request.start = userDir->text();
        const QString chosen = chooseFile(request);
        if (!chosen.isEmpty()) {
            userDir->setText(chosen);
            m_editor->setUserDir(chosen);
        }
    });
    connect(userDir, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editor->setUserDir(text); });
    form->addRow(CapUserDir, userDir);
    auto *token = new QLineEdit(user);
    token->setObjectName(QStringLiteral("EMantisToken"));
    token->setEchoMode(QLineEdit::Password);
    connect(token, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editor->setMantisToken(text); });
    form->addRow(CapMantisToken, token);
    // refreshValues() looks up four line edits by name without a check, these two and the pair in
    // buildTesmaro(), so they must be registered before it runs.
    m_edits.insert(QStringLiteral("EUserDir"), userDir);
    m_edits.insert(QStringLiteral("EMantisToken"), token);
    layout->addWidget(user);
    return page;
}

// The scroll area is what goes into the stack; the page lies inside it, since ten memos and the
// rows above them can be taller than the window.
QWidget *TFConfiguration::buildDecomptes()
{
    ConfigurationEditor &e = *m_editor;
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *page = new QWidget(scroll);
    auto *layout = new QVBoxLayout(page);
    auto *props = new grid::PropertyGrid(page);
    props->setObjectName(QStringLiteral("pgDecomptes"));
    props->setHeaderWidth(300);
    props->addRow(row("voirnetimposable", CapVoirNet, QString(), EditorKind::CheckBox));
    props->addRow(row("hidepprsummary", CapHidePpr, QString(), EditorKind::CheckBox));
    props->addRow(row("hidedateonstatement", CapHideDate, QString(), EditorKind::CheckBox));
    props->bind(&e.config());
    m_properties.insert(QStringLiteral("pgDecomptes"), props);
    layout->addWidget(props);

    auto *versions = new QFormLayout;
    m_versions = new QComboBox(page);
    m_versions->setObjectName(QStringLiteral("cbVersions"));
    // Filled before the connection is made: adding the first item to an empty box selects it,
    // which would send index 0 to the editor as if the user had chosen it.
    m_versions->addItems(e.statementVersions());
    connect(m_versions, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_editor->setSelectedVersion(index); });
    versions->addRow(CapVersions, m_versions);
    layout->addLayout(versions);

    auto *messages = new QGroupBox(GrpMessages, page);
    auto *columns = new QHBoxLayout(messages);
    // fields and captions run in parallel, so a new message has to be added to both at the same
    // place, and to the count of five in the loop.
    const char *fields[] = {"msgdecetrangers", "msgdecautres", "msgdecsocietes", "msgseuil",
                            "msgpolitesse"};
    const ui::ResourceString *captions[] = {&MsgEtrangers, &MsgAutres, &MsgSocietes, &MsgSeuil,
                                            &MsgPolitesse};
    // The French box comes first, then the English one with the same messages. The English field
    // is the French name with _en added: index 3 gives msgseuil and then msgseuil_en. Both must
    // exist in the config dataset.
    for (const bool english : {false, true}) {
        auto *group = new QGroupBox(english ? GrpEnglish : GrpFrench, messages);
        auto *form = new QFormLayout(group);
        form->setRowWrapPolicy(QFormLayout::WrapAllRows);
        for (int i = 0; i < 5; ++i) {
            const QString field =
                QString::fromLatin1(fields[i]) + (english ? QStringLiteral("_en") : QString());
            form->addRow(*captions[i], memo(e.config(), field, group));
        }
        columns->addWidget(group);
    }
    layout->addWidget(messages);
    layout->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

// The company list stands on the left; on the right are the rows of the current company above its
// two mail templates. The rows are bound to the societes dataset, but the clear password and the
// two picture lines are filled by refreshCompanyRows() whenever the dataset reports a change.
QWidget *TFConfiguration::buildSocietes()
{
    ConfigurationEditor &e = *m_editor;
    auto *page = new QSplitter(this);
    auto *left = new QWidget(page);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    grid::DataGrid *list =
        makeGrid(QStringLiteral("vSocietes"), e.societes(),
                 {GridNavigator::Insert, GridNavigator::Delete, GridNavigator::Post,
                  GridNavigator::Cancel},
                 left);
    list->view().addColumn(column("idsociete", ColId, 50, true));
    list->view().addColumn(column("nom", ColNom, 180));
    list->view().setKeyField(QStringLiteral("idsociete"));
    // Takes the delete button over from the navigator by setting done, so that the editor's
    // deleteCompany() does the work. For the other buttons done stays as it is and the navigator
    // handles them.
    list->setNavigatorHandler([this](int button, bool &done) {
        if (button == GridNavigator::Delete) {
            done = true;
            run([this] { m_editor->deleteCompany(); });
        }
    });
    leftLayout->addWidget(list, 1);
    leftLayout->addWidget(new QLabel(NotePictures, left));

    auto *right = new QSplitter(Qt::Vertical, page);
    auto *props = new grid::PropertyGrid(right);
    props->setObjectName(QStringLiteral("pgSociete"));
    props->setHeaderWidth(std::max(fontMetrics().horizontalAdvance(CapSeuilBrut),
                                   fontMetrics().horizontalAdvance(CapFrom)) + 24);
    PropertyRow id = row("idsociete", CapNumero, QString(), EditorKind::Integer);
    id.readOnly = true;
    props->addRow(id);
    props->addRow(row("nom", ColNom, QString()));
    // Shows a description of the picture, not the picture itself. The row's name is the field's
    // name with _info added, and refreshCompanyRows() relies on that.
    PropertyRow top = row("imgtop_info", CapImgTop, QString());
    top.readOnly = true;
    props->addRow(top);
    PropertyRow bottom = row("imgbottom_info", CapImgBottom, QString());
    bottom.readOnly = true;
    props->addRow(bottom);
    props->addRow(row("adr1", QStringLiteral("Adr1"), QString()));
    props->addRow(row("adr2", QStringLiteral("Adr2"), QString()));
    props->addRow(row("cp", CapCp, QString()));
    props->addRow(row("ville", CapVille, QString()));
    props->addRow(row("scpp_partyid", CapPartyId, QStringLiteral("SCPP"), EditorKind::Integer));
    props->addRow(row("scpp_partyname", CapPartyName, QStringLiteral("SCPP")));
    props->addRow(row("scpp_islicensed", CapLicensed, QStringLiteral("SCPP"), EditorKind::CheckBox));
    props->addRow(row("seuildereglementlocal", CapSeuilLocal, GrpSeuils, EditorKind::Money));
    props->addRow(row("seuildereglementetranger", CapSeuilEtranger, GrpSeuils, EditorKind::Money));
    props->addRow(row("seuilsurbrut", CapSeuilBrut, GrpSeuils, EditorKind::CheckBox));
    // Both rows are left out altogether when the editor says so, so later code has to expect that
    // idbenefsolorealm has no editor.
    if (e.realmRowsVisible()) {
        // The realms are few: they are offered as choices.
        PropertyRow realm = row("idrealm", CapRoyaume, QStringLiteral("Tesmaro"), EditorKind::Choice);
        // The choices are copied while the page is built; a realm added afterwards shows up in the
        // next configuration window.
        for (const TDMTesmaro::Realm &entry : e.realms())
            realm.choices.append({entry.Name, Variant(entry.idRealm)});
        props->addRow(realm);
        PropertyRow solo = row("idbenefsolorealm", CapSolo, QStringLiteral("Tesmaro"),
                               EditorKind::Lookup);
        solo.lookupSource = new grid::DatasetRowSource(&e.beneficiaires(), props);
        solo.lookupKey = QStringLiteral("idbeneficiaire");
        solo.lookupFields = {QStringLiteral("nom")};
        props->addRow(solo);
    }
    props->addRow(row("smtphost", CapHote, GrpMail));
    props->addRow(row("smtpport", CapPort, GrpMail, EditorKind::Integer));
    props->addRow(row("smtpusername", CapIdentifiant, GrpMail));
    props->addRow(row("smtppassword_clear", CapPassword, GrpMail));
    props->addRow(row("smtpdebugemailaddress", CapTestTo, GrpMail));
    props->addRow(row("smtpbccemailaddress", CapBcc, GrpMail));
    props->addRow(row("smtpfromemailaddress", CapFrom, GrpMail));
    props->addRow(row("smtpattachmentfile", CapAttachFr, GrpMail));
    props->addRow(row("smtpattachmentfileen", CapAttachEn, GrpMail));
    props->bind(&e.societes());
    m_properties.insert(QStringLiteral("pgSociete"), props);

    if (auto *password = qobject_cast<QLineEdit *>(props->editor(QStringLiteral("smtppassword_clear"))))
        password->setEchoMode(QLineEdit::Password);
    // This handler is for the password, which goes to the editor's setCompanyPassword() and not
    // through the binding. Changes of other rows arrive here too and fail the name test. A null or
    // empty value is sent on as an empty text.
    connect(props, &grid::PropertyGrid::valueChanged, this,
            [this](const QString &name, const Variant &value) {
                if (name == QLatin1String("smtppassword_clear"))
                    run([&] { m_editor->setCompanyPassword(value.isNullOrEmpty() ? QString()
                                                                                : value.toString()); });
            });
    for (const auto &[rowName, field] :
         {std::pair<QString, QString>{"smtpattachmentfile", "smtpattachmentfile"},
          std::pair<QString, QString>{"smtpattachmentfileen", "smtpattachmentfileen"}}) {
        if (auto *edit = qobject_cast<QLineEdit *>(props->editor(rowName))) {
            QAction *browse = edit->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                              QLineEdit::TrailingPosition);
            browse->setToolTip(HintBrowse);
            // A copy is needed: the pair lives no longer than the loop, while the action can be
            // triggered much later.
            const QString target = field;
            connect(browse, &QAction::triggered, this, [this, target] { browseAttachment(target); });
        }
    }
    for (const auto &[rowName, field] :
         {std::pair<QString, QString>{"imgtop_info", "imgtop"},
          std::pair<QString, QString>{"imgbottom_info", "imgbottom"}}) {
        // The row is read-only, so its open button is the way to replace the picture.
        if (auto *edit = qobject_cast<QLineEdit *>(props->editor(rowName))) {
            QAction *load = edit->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton),
                                            QLineEdit::TrailingPosition);
            load->setToolTip(BtnLoadPicture);
            const QString target = field;
            connect(load, &QAction::triggered, this, [this, target] { loadPicture(target); });
        }
    }

    // The mail templates, ten lines each, side by side under the company's rows.
    auto *templates = new QWidget(right);
    auto *templatesLayout = new QHBoxLayout(templates);
    templatesLayout->setContentsMargins(0, 0, 0, 0);
    for (const auto &[field, caption] :
         {std::pair<QString, const ui::ResourceString *>{"smtptemplatefr", &CapTemplateFr},
          std::pair<QString, const ui::ResourceString *>{"smtptemplateen", &CapTemplateEn}}) {
        auto *box = new QGroupBox(*caption, templates);
        auto *boxLayout = new QVBoxLayout(box);
        QPlainTextEdit *edit = memo(e.societes(), field, box);
        // memo() asks for 54 pixels; ten text lines raise that, for example to 170 with a line
        // spacing of 17.
        edit->setMinimumHeight(10 * edit->fontMetrics().lineSpacing());
        boxLayout->addWidget(edit);
        templatesLayout->addWidget(box);
    }
    right->addWidget(props);
    right->addWidget(templates);
    right->setStretchFactor(0, 1);
    right->setSizes({560, 180});

    page->addWidget(left);
    page->addWidget(right);
    page->setStretchFactor(1, 1);
    page->setSizes({280, 820});
    // After the property grid has shown the row (it connected first): the rows it does not
    // hold itself.
    auto refresh = [this] { refreshCompanyRows(); };
    // Four signals, because each can change what the computed rows show: another value in the
    // record, a change of state, another company, or a reset of the whole dataset.
    connect(&e.societes(), &db::Dataset::rowChanged, this, refresh);
    connect(&e.societes(), &db::Dataset::stateChanged, this, refresh);
    connect(&e.societes(), &db::Dataset::currentRowChanged, this, refresh);
    connect(&e.societes(), &db::Dataset::reset, this, refresh);
    return page;
}

// Fills what the binding does not: the clear password, the two picture descriptions and the
// visibility of the solo realm row. It is called from dataset signals, on showing the page and
// after the picture dialog, so it may run often and with no company at hand. Without the property
// grid it does nothing.
void TFConfiguration::refreshCompanyRows()
{
    grid::PropertyGrid *props = m_properties.value(QStringLiteral("pgSociete"));
    if (!props)
        return;
    ConfigurationEditor &e = *m_editor;
    db::Dataset &companies = e.societes();
    props->setValue(QStringLiteral("smtppassword_clear"), Variant(e.companyPassword()));
    for (const char *field : {"imgtop", "imgbottom"}) {
        QString info = PictureNone;
        if (companies.isOpen() && companies.currentRow() >= 0 && !companies.isNull(QString::fromLatin1(field))) {
            const QString text = companies.value(QString::fromLatin1(field)).toString();
            // PostgreSQL writes binary data as text in hex form, marked by a leading \x. The text
            // "\x89504e47" loses its first two characters and becomes the four bytes 89 50 4E 47.
            // Text without the mark is taken character by character as Latin-1.
            const QByteArray bytes = text.startsWith(QLatin1String("\\x"))
                                         ? QByteArray::fromHex(text.mid(2).toLatin1())
                                         : text.toLatin1();
            // Data that is no readable image gives a null QImage, and the line then says 0 x 0
            // pixels with the byte count.
            const QImage image = QImage::fromData(bytes);
            info = QString(PictureInfo).arg(image.width()).arg(image.height()).arg(bytes.size());
        }
        props->setValue(QString::fromLatin1(field) + QStringLiteral("_info"), Variant(info));
    }
    // The answer is asked for anew at each refresh, so the row is hidden and not removed. Editor
    // and caption are separate widgets and have to be switched together. When the realm rows were
    // not built, there is no editor and the step is skipped.
    const bool solo = e.soloRealmRowVisible();
    for (const QString &name : {QStringLiteral("idbenefsolorealm")}) {
        if (QWidget *editor = props->editor(name)) {
            editor->setVisible(solo);
            if (QLabel *label = props->captionLabel(name))
                label->setVisible(solo);
        }
    }
}

void TFConfiguration::browseAttachment(const QString &field)
{
    db::Dataset &companies = m_editor->societes();
    FileRequest request;
    request.title = TitleAttachment;
    if (companies.isOpen() && companies.currentRow() >= 0 && !companies.isNull(field))
        request.start = QFileInfo(companies.value(field).toString()).absolutePath();
    const QString chosen = chooseFile(request);
    if (!chosen.isEmpty())
        run([&] { m_editor->setAttachment(field, QFileInfo(chosen).absoluteFilePath()); });
}

// The field is imgtop or imgbottom; anything but imgtop gets the title of the bottom picture. The
// file name goes to the editor, and an error there is shown by run(). The refresh follows in every
// case and shows whatever picture the company then has.
void TFConfiguration::loadPicture(const QString &field)
{
    FileRequest request;
    request.title = field == QLatin1String("imgtop") ? QString(CapImgTop) : QString(CapImgBottom);
    request.filter = FilterPictures;
    const QString chosen = chooseFile(request);
    if (!chosen.isEmpty())
        run([&] { m_editor->loadPicture(field, chosen); });
    refreshCompanyRows();
}

// The list with its two extra buttons, and under it the editors for the type and the filter, which
// are read-only in the grid. Deleting, copying and refreshing go to the editor; the remaining
// buttons keep the navigator's own handling.
QWidget *TFConfiguration::buildDistributeurs()
{
    ConfigurationEditor &e = *m_editor;
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    grid::DataGrid *g = makeGrid(QStringLiteral("vDistributeurs"), e.distributeurs(),
                                 {GridNavigator::Insert, GridNavigator::Delete,
                                  GridNavigator::Post, GridNavigator::Cancel},
                                 page);
    grid::GridColumn taux = column("tauxagarder", ColPaye, 80);
    taux.kind = grid::ColumnKind::Float;
    taux.displayFormat = QStringLiteral("###0.00 %");
    grid::GridColumn category = column("idcategorieanalytique", ColCategorie, 80);
    category.visible = false;
    for (const grid::GridColumn &c :
         {column("iddistributeur", ColId, 50, true),
          column("lu_typedistributeur", ColTypeDistributeur, 150, true),
          column("nom", ColNom, 200), column("filterfilename", ColFiltre, 160, true), taux,
          column("signature", ColSignature, 90), column("modeleprovenance", ColProvenance, 140),
          boolColumn("isrcisunique", QStringLiteral("IsrcIsUnique")),
          boolColumn("isdigital", ColDigital, HintDigital),
          boolColumn("forcestream", QStringLiteral("ForceStream"), HintForceStream),
          boolColumn("upcisuniversal", QStringLiteral("UPCisUniversal"), HintUpcUniversal),
          category})
        g->view().addColumn(c);
    g->view().setKeyField(QStringLiteral("iddistributeur"));
    g->navigator()->setInfoFormat(QStringLiteral("[RecordIndex] / [RecordCount]"));
    // addButton() returns the number of the added button, and the handler receives it shifted by
    // StandardCount: if that were 10, number 1 would arrive as 11. This keeps added buttons apart
    // from the standard ones.
    const int duplicate = g->navigator()->addButton(BtnDuplicate,
                                                    style()->standardIcon(QStyle::SP_FileIcon));
    const int filters = g->navigator()->addButton(BtnRefreshFilters,
                                                  style()->standardIcon(QStyle::SP_BrowserReload));
    g->setNavigatorHandler([this, duplicate, filters](int button, bool &done) {
        if (button == GridNavigator::Delete) {
            done = true;
            run([this] { m_editor->deleteDistributor(); });
        } else if (button == GridNavigator::StandardCount + duplicate) {
            done = true;
            run([this] { m_editor->copyDistributor(); });
        } else if (button == GridNavigator::StandardCount + filters) {
            done = true;
            run([this] { m_editor->refreshFilters(); });
            // The choices are copied into the row, so the rows have to be rebuilt for the new
            // filters to appear.
            fillDistributorEditors();
        }
    });
    layout->addWidget(g, 1);

    // The two lookups of the focused distributor.
    auto *props = new grid::PropertyGrid(page);
    props->setObjectName(QStringLiteral("pgDistributeur"));
    props->setHeaderWidth(200);
    // Registered before fillDistributorEditors(), which finds the property grid under this name
    // and uses it without a check.
    m_properties.insert(QStringLiteral("pgDistributeur"), props);
    fillDistributorEditors();
    props->bind(&e.distributeurs());
    fitLines(props, 2);
    layout->addWidget(props);
    return page;
}

// Runs while the page is built and again after the filters have been refreshed, so it starts by
// clearing the rows. The later runs happen with the property grid already bound.
void TFConfiguration::fillDistributorEditors()
{
    grid::PropertyGrid *props = m_properties.value(QStringLiteral("pgDistributeur"));
    ConfigurationEditor &e = *m_editor;
    props->clearRows();
    PropertyRow type = row("idtypedistributeur", ColTypeDistributeur, QString(), EditorKind::Lookup);
    // Made once and kept in m_typesSource: its parent is the property grid, so a new one at each
    // refresh would pile up until the window closes.
    type.lookupSource = m_typesSource ? m_typesSource
                                      : (m_typesSource = new grid::DatasetRowSource(
                                             &e.typesDistributeursLookup(), props));
    type.lookupKey = QStringLiteral("idtypedistributeur");
    type.lookupFields = {QStringLiteral("libelle")};
    props->addRow(type);
    // The import filters as the data module lists them now.
    PropertyRow filter = row("filterfilename", ColFiltre, QString(), EditorKind::Choice);
    // The user sees the name, and the field receives the file name.
    for (const auto &[name, fileName] : e.filterChoices())
        filter.choices.append({name, Variant(fileName)});
    props->addRow(filter);
}

// Groups on the left, the countries of a group on the right. Both are datasets of the editor, and
// nothing here links them, so following the current group is left to the editor.
QWidget *TFConfiguration::buildGroupesDePays()
{
    ConfigurationEditor &e = *m_editor;
    auto *page = new QSplitter(this);
    grid::DataGrid *groups = makeGrid(QStringLiteral("vGroupesDePays"), e.groupesDePays(),
                                      {GridNavigator::Insert, GridNavigator::Delete,
                                       GridNavigator::Post, GridNavigator::Cancel},
                                      page);
    groups->view().addColumn(column("nom", ColGroupe, 260));
    groups->view().setKeyField(QStringLiteral("idgroupedepays"));
    groups->navigator()->setButtonHint(GridNavigator::Insert, HintNewGroup);
    groups->navigator()->setButtonHint(GridNavigator::Delete, HintDeleteGroup);

    auto *right = new QWidget(page);
    auto *layout = new QVBoxLayout(right);
    layout->setContentsMargins(0, 0, 0, 0);
    grid::DataGrid *members = makeGrid(QStringLiteral("vPaysInGDP"), e.paysInGroupe(),
                                       {GridNavigator::Insert, GridNavigator::Delete,
                                        GridNavigator::Post, GridNavigator::Cancel},
                                       right);
    // The list shows the country's name, but the lookup below sets idpays; that is why the column
    // is read-only and the country is chosen there.
    members->view().addColumn(column("pays", ColPays, 260, true));
    members->view().setKeyField(QStringLiteral("idpaysingdp"));
    members->navigator()->setButtonHint(GridNavigator::Insert, HintAddCountry);
    members->navigator()->setButtonHint(GridNavigator::Delete, HintRemoveCountry);
    layout->addWidget(members, 1);
    auto *props = new grid::PropertyGrid(right);
    props->setObjectName(QStringLiteral("pgPaysInGDP"));
    PropertyRow country = row("idpays", ColPays, QString(), EditorKind::Lookup);
    country.lookupSource = new grid::DatasetRowSource(&e.paysLookup(), props);
    country.lookupKey = QStringLiteral("idpays");
    country.lookupFields = {QStringLiteral("pays")};
    props->addRow(country);
    props->bind(&e.paysInGroupe());
    fitLines(props, 1);
    m_properties.insert(QStringLiteral("pgPaysInGDP"), props);
    layout->addWidget(props);
    page->addWidget(groups);
    page->addWidget(right);
    return page;
}

QWidget *TFConfiguration::buildCategoriesPrix()
{
    ConfigurationEditor &e = *m_editor;
    QWidget *page = simpleGrid(QStringLiteral("VCategoriesDePrix"), e.categoriesPrix(),
                               {GridNavigator::Insert, GridNavigator::Delete,
                                GridNavigator::Post, GridNavigator::Cancel});
    grid::DataGrid *g = m_grids.value(QStringLiteral("VCategoriesDePrix"));
    grid::GridColumn price = column("prix", ColPrix, 100);
    price.kind = grid::ColumnKind::Float;
    g->view().addColumn(column("idcatprix", QStringLiteral("id"), 60, true));
    g->view().addColumn(column("nom", ColNom, 260));
    g->view().addColumn(price);
    g->view().setKeyField(QStringLiteral("idcatprix"));
    const int exportButton = g->navigator()->addButton(
        BtnExportPrix, style()->standardIcon(QStyle::SP_DialogSaveButton));
    const int importButton = g->navigator()->addButton(
        BtnImportPrix, style()->standardIcon(QStyle::SP_DialogOpenButton));
    g->setNavigatorHandler([this, exportButton, importButton](int button, bool &done) {
        // The request is prepared for both added buttons; for a standard button it goes unused and
        // done stays untouched, which leaves the click to the navigator.
        FileRequest request;
        request.suffix = QStringLiteral("xlsx");
        request.filter = FilterXlsx;
        request.start = m_startFolder;
        if (button == GridNavigator::StandardCount + exportButton) {
            done = true;
            request.save = true;
            request.title = TitleExportPrix;
            const QString chosen = chooseFile(request);
            if (!chosen.isEmpty())
                run([&] { m_editor->exportPriceCategories(chosen); });
        } else if (button == GridNavigator::StandardCount + importButton) {
            done = true;
            request.title = TitleImportPrix;
            const QString chosen = chooseFile(request);
            if (!chosen.isEmpty())
                run([&] { m_editor->importPriceCategories(chosen); });
        }
    });
    return page;
}

// The types can be edited but not added or removed, as the navigator has post and cancel alone.
// The rows below belong to the config dataset and not to the type in focus, so they stay the same
// whichever type is selected.
QWidget *TFConfiguration::buildTypesDistributeurs()
{
    ConfigurationEditor &e = *m_editor;
    QWidget *page = simpleGrid(QStringLiteral("vTypesDistributeurs"), e.typesDistributeurs(),
                               {GridNavigator::Post, GridNavigator::Cancel});
    grid::DataGrid *g = m_grids.value(QStringLiteral("vTypesDistributeurs"));
    for (const grid::GridColumn &c :
         {column("idtypedistributeur", ColId, 50, true), column("libelle", ColLibelle, 200, true),
          boolColumn("isphysical", ColPhysique), boolColumn("isdigital", ColNumerique),
          column("idcategorieanalytique", ColCategorie, 140),
          boolColumn("ignorequantities", ColIgnorer)})
        g->view().addColumn(c);
    g->view().setKeyField(QStringLiteral("idtypedistributeur"));
    auto *props = new grid::PropertyGrid(page);
    props->setObjectName(QStringLiteral("pgCategoriesSpeciales"));
    props->setHeaderWidth(260);
    PropertyRow stream =
        row("idcategorieanalytique_stream", CapStream, GrpSpecial, EditorKind::Choice);
    stream.choices = categories();
    props->addRow(stream);
    PropertyRow synchro =
        row("idcategorieanalytique_synchro", CapSynchro, GrpSpecial, EditorKind::Choice);
    synchro.choices = categories();
    props->addRow(synchro);
    props->bind(&e.config());
    fitLines(props, 3);
    m_properties.insert(QStringLiteral("pgCategoriesSpeciales"), props);
    page->layout()->addWidget(props);
    return page;
}

// Tags with the export button on the left, the tag links on the right. The button depends on the
// focused tag, the state of the dataset and the registration of the exports window, so it is
// checked again on three dataset signals and on registrationsChanged.
QWidget *TFConfiguration::buildTags()
{
    ConfigurationEditor &e = *m_editor;
    auto *page = new QSplitter(this);
    auto *left = new QWidget(page);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    grid::DataGrid *tags = makeGrid(QStringLiteral("vTags"), e.tags(),
                                    {GridNavigator::Insert, GridNavigator::Delete,
                                     GridNavigator::Post, GridNavigator::Cancel},
                                    left);
    tags->view().addColumn(column("idtag", QStringLiteral("idTag"), 60, true));
    tags->view().addColumn(column("name", QStringLiteral("Name"), 220));
    tags->view().setKeyField(QStringLiteral("idtag"));
    leftLayout->addWidget(tags, 1);
    m_exportScpp = new QPushButton(BtnExportScpp, left);
    m_exportScpp->setObjectName(QStringLiteral("bExportScpp"));
    connect(m_exportScpp, &QPushButton::clicked, this, [this] {
        const int tag = m_editor->focusedTag();
        if (tag < 0)
            return;
        WindowContext context;
        context.values.insert(QStringLiteral("idtag"), tag);
        // The window is made by its registered name, so this code needs no knowledge of its class,
        // and the tag travels in the context. The result can be a dialog or another widget; null
        // matches neither branch and nothing opens.
        QWidget *window = WindowRegistry::instance().create(QStringLiteral("TFExports"), context);
        if (auto *dialog = qobject_cast<QDialog *>(window)) {
            // A plain setParent() would turn the dialog into an embedded child, so its window
            // flags are passed along with Qt::Dialog. exec() returns when the dialog is closed,
            // which is why it can be deleted right after.
            dialog->setParent(this, dialog->windowFlags() | Qt::Dialog);
            dialog->exec();
            delete dialog;
        } else if (window) {
            // show() returns at once, so this kind of window has to delete itself on closing, and
            // the modality keeps the configuration from being used meanwhile.
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->setWindowModality(Qt::ApplicationModal);
            window->show();
        }
    });
    connect(&e.tags(), &db::Dataset::currentRowChanged, this, &TFConfiguration::updateExportScpp);
    connect(&e.tags(), &db::Dataset::stateChanged, this, &TFConfiguration::updateExportScpp);
    connect(&e.tags(), &db::Dataset::reset, this, &TFConfiguration::updateExportScpp);
    leftLayout->addWidget(m_exportScpp);

    grid::DataGrid *links =
        makeGrid(QStringLiteral("vTagLinks"), e.tagLinks(),
                 {GridNavigator::Delete, GridNavigator::Refresh}, page);
    // Undoes what makeGrid() switched on: links are made by dropping rows and removed with the
    // delete button.
    links->setEditable(false);
    links->view().addColumn(column("idtitre", QStringLiteral("idTitre"), 70, true));
    links->view().addColumn(column("idsupport", QStringLiteral("idSupport"), 70, true));
    links->view().addColumn(column("assetname", ColNom, 260, true));
    links->view().addColumn(column("assettype", ColType, 50, true));
    links->view().setKeyField(QStringLiteral("idtaglink"));
    links->setDropHandler([this](const grid::RowsPayload &payload, bool, int) {
        if (ConfigurationEditor::acceptsDrop(payload))
            run([&] { m_editor->dropOnTagLinks(payload); });
    });
    page->addWidget(left);
    page->addWidget(links);
    return page;
}

// The button works under three conditions: the exports window is registered, a tag is in focus,
// and the tags are in state Browse. During an insert or edit the tag on screen may differ from the
// stored one. The tooltip explains the first condition alone and is emptied when it holds.
void TFConfiguration::updateExportScpp()
{
    if (!m_exportScpp)
        return;
    const bool registered = WindowRegistry::instance().isRegistered(QStringLiteral("TFExports"));
    m_exportScpp->setEnabled(registered && m_editor->focusedTag() >= 0
                             && m_editor->tags().state() == db::Dataset::State::Browse);
    m_exportScpp->setToolTip(registered ? QString() : QString(HintExportScppMissing));
}

// These rows have no dataset. Values go out through setOverride() as they change and come in
// through refreshValues(), both under the keys of overrideKeys().
QWidget *TFConfiguration::buildTaskScheduler()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *group = new QGroupBox(GrpSurcharges, page);
    auto *groupLayout = new QVBoxLayout(group);
    auto *props = new grid::PropertyGrid(group);
    props->setObjectName(QStringLiteral("pgOverloads"));
    // In the order of overrideKeys(): caption i labels key i, so the key list needs at least these
    // five entries, and a new one belongs at the same place in both.
    const QStringList captions = {"SMTP.Host", "SMTP.login", "SMTP.password", "SMTP.from",
                                  "SMTP.replyto"};
    for (int i = 0; i < captions.size(); ++i)
        props->addRow(row(ConfigurationEditor::overrideKeys().at(i), captions.at(i), QString()));
    if (auto *password = qobject_cast<QLineEdit *>(props->editor(QStringLiteral("smtppassword"))))
        password->setEchoMode(QLineEdit::Password);
    connect(props, &grid::PropertyGrid::valueChanged, this,
            [this](const QString &name, const Variant &value) {
                m_editor->setOverride(name, value.isNullOrEmpty() ? QString() : value.toString());
            });
    fitLines(props, 5);
    m_properties.insert(QStringLiteral("pgOverloads"), props);
    groupLayout->addWidget(props);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

// Two plain line edits outside the datasets, like the ones on the general page: typing goes
// straight to the editor, and refreshValues() finds them in m_edits by their names.
QWidget *TFConfiguration::buildTesmaro()
{
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    auto *email = new QLineEdit(page);
    email->setObjectName(QStringLiteral("EEMail"));
    connect(email, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editor->setPlatformEmail(text); });
    auto *password = new QLineEdit(page);
    password->setObjectName(QStringLiteral("EPassword"));
    password->setEchoMode(QLineEdit::Password);
    connect(password, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editor->setPlatformPassword(text); });
    form->addRow(CapEmail, email);
    form->addRow(CapPassword, password);
    m_edits.insert(QStringLiteral("EEMail"), email);
    m_edits.insert(QStringLiteral("EPassword"), password);
    return page;
}

// Copies the editor's values into the fields that no dataset feeds. The widgets are used without a
// null check, so the pages that hold them must be built before; the constructor calls this after
// building.
void TFConfiguration::refreshValues()
{
    ConfigurationEditor &e = *m_editor;
    m_edits.value(QStringLiteral("EUserDir"))->setText(e.userDir());
    m_edits.value(QStringLiteral("EMantisToken"))->setText(e.mantisToken());
    m_edits.value(QStringLiteral("EEMail"))->setText(e.platformEmail());
    m_edits.value(QStringLiteral("EPassword"))->setText(e.platformPassword());
    grid::PropertyGrid *overrides = m_properties.value(QStringLiteral("pgOverloads"));
    for (const QString &key : ConfigurationEditor::overrideKeys())
        overrides->setValue(key, Variant(e.override(key)));
    // The box reports a changed index whether the user or the program changed it, so it is
    // silenced here. The line edits need no such step, because textEdited follows typing and not
    // setText().
    const QSignalBlocker block(m_versions);
    m_versions->setCurrentIndex(e.selectedVersion());
}

// The editor opens the page's data first. If that fails, the error is shown and the page still
// comes up, possibly without rows.
void TFConfiguration::showPage(int page)
{
    run([&] { m_editor->openPage(page); });
    m_pages->setCurrentIndex(page);
    if (page == ConfigurationEditor::Societes)
        refreshCompanyRows();
}

// One entry for folders, files to open and files to save. A set m_chooseFile replaces the dialogs
// entirely and gets the same request. An empty result means that nothing was chosen, and the
// callers then leave the stored value alone.
QString TFConfiguration::chooseFile(const FileRequest &request)
{
    if (m_chooseFile)
        return m_chooseFile(this, request);
    if (request.folder)
        return QFileDialog::getExistingDirectory(this, request.title, request.start);
    QFileDialog dialog(this, request.title, request.start, request.filter);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // With the suffix xlsx, a typed name of prices becomes prices.xlsx; a name with a suffix of
    // its own is kept.
    if (!request.suffix.isEmpty())
        dialog.setDefaultSuffix(request.suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

// Confirms in two steps: validate() has to agree, and close() then goes through closeEvent(),
// where closeQuery() can still refuse.
void TFConfiguration::BOkClick()
{
    // Pending typing in the editors reaches the datasets first.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    if (!m_editor->validate())
        return; // the window stays with every pending edit
    close();
}

// If cancel() fails, the error is shown and the close is tried all the same; closeQuery() then
// decides whether the window goes.
void TFConfiguration::BAnnulerClick()
{
    run([this] { m_editor->cancel(); });
    close();
}

// Covers closing by the window frame as well as by the two buttons, so the focus is cleared here
// again for an edit not yet handed over. An exception in closeQuery() leaves mayClose false and
// the window open. The geometry is saved when the close is accepted, under the key that the
// constructor reads.
void TFConfiguration::closeEvent(QCloseEvent *event)
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    bool mayClose = false;
    run([&] { mayClose = m_editor->closeQuery(); });
    event->setAccepted(mayClose);
    if (mayClose)
        QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"))
            .setValue(QStringLiteral("TFConfiguration/geometry"), saveGeometry());
}

void TFConfiguration::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
}
