/*
 * Shows one sale as a single scrolling list of property rows and saves or abandons the changes
 * through its controller. The constructor does nearly all the work: it opens the sale, adds the
 * main rows and then those of the import, connects the two buttons and binds the list to the sale
 * dataset. Edits go from the rows straight to that dataset. Closing by a button skips the
 * confirmation that any other close has to pass.
 */
#include "catalogue/tffichevente.h"

#include "catalogue/sheetdrop.h"

#include "core/globaltables.h"

#include "platform/grid/datasetrowsource.h"
#include "platform/grid/propertygrid.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The item name also becomes the end of the resource key, so RS(Caption, ...) is looked up as
// "@FFicheVente.Caption" and renaming the constant changes the key.
#define RS(item, french) const ui::ResourceString item("@FFicheVente." #item, french)
RS(Caption, "Fiche vente");
RS(Row_Date, "Date vente");
RS(Row_Support, "Support");
RS(Row_Titre, "Titre");
RS(Row_Pays, "Pays");
RS(Row_Distributeur, "Distributeur");
RS(Row_Qte, "Qté");
RS(Row_Montant, "Montant net");
RS(Row_Stream, "Stream");
RS(Row_Synchro, "Synchro");
RS(Row_Provenance, "Provenance");
RS(Row_Ppd, "Prix de Gros HT");
RS(Row_TypeDistributeur, "Type de distributeur");
RS(Row_CodeClient, "Code client");
RS(Row_Pub, "Pub");
RS(Cat_Import, "Données de l'import");
RS(Button_Cancel, "Annuler");
RS(Button_Val, "Valider");
#undef RS

} // namespace

// The connection and notifier of the environment must not be null, since both are dereferenced
// here. Its tables may be null; the rows that depend on them then get a simpler editor.
TFFicheVente::TFFicheVente(const SheetEnvironment &environment, int idvente, QWidget *parent)
    : QWidget(parent)
    , m_controller(new FicheSaleController(*environment.connection, *environment.notifier, this))
{
    setObjectName(QStringLiteral("FFicheVente"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    auto *layout = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    m_properties = new grid::PropertyGrid(scroll);
    scroll->setWidget(m_properties);
    layout->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = new QPushButton(Button_Cancel, this);
    m_val = new QPushButton(Button_Val, this);
    m_val->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_val);
    layout->addLayout(buttons);

    // The drop-downs' rows are read before the editors are made.
    try {
        // If opening fails, the error is shown and construction goes on, so the window still
        // appears and can be closed normally.
        m_controller->open(idvente);
    } catch (const std::exception &e) {
        environment.notifier->showError(QString::fromUtf8(e.what()));
    }
    using grid::EditorKind;
    auto row = [](const QString &name, const QString &caption, EditorKind kind = EditorKind::Text,
                  const QString &category = QString()) {
        grid::PropertyRow r;
        r.name = name;
        r.caption = caption;
        r.editor = kind;
        r.category = category;
        return r;
    };
    // One name serves as both the sale's column and the key in the list, so the two must be called
    // the same: idpays of the sale is matched with idpays of the countries. Several columns can be
    // shown, which helps tell apart entries with the same name. Without a dataset the row becomes
    // an integer editor for the bare identifier.
    auto lookup = [this, &row](const QString &name, const QString &caption, db::Dataset *dataset,
                               const QStringList &shown) {
        grid::PropertyRow r = row(name, caption);
        if (!dataset) {
            r.editor = EditorKind::Integer;
            return r;
        }
        r.editor = EditorKind::Lookup;
        r.lookupSource = new grid::DatasetRowSource(dataset, this);
        r.lookupKey = name;
        r.lookupFields = shown;
        return r;
    };
    GlobalTables *tables = environment.tables;
    m_properties->addRow(row(QStringLiteral("datevente"), Row_Date, EditorKind::Date));
    // Supports and titles come from the controller's own datasets, whereas countries, distributors
    // and their types come from the shared tables.
    m_properties->addRow(lookup(QStringLiteral("idsupport"), Row_Support, &m_controller->qSupports(),
                                {QStringLiteral("nom"), QStringLiteral("ref"),
                                 QStringLiteral("idsupport"), QStringLiteral("nomprojet")}));
    m_properties->addRow(lookup(QStringLiteral("idtitre"), Row_Titre, &m_controller->qTitres(),
                                {QStringLiteral("nom"), QStringLiteral("interprete"),
                                 QStringLiteral("idtitre"), QStringLiteral("version"),
                                 QStringLiteral("isrc"), QStringLiteral("nomprojet")}));
    m_properties->addRow(lookup(QStringLiteral("idpays"), Row_Pays,
                                tables ? &tables->qPays() : nullptr, {QStringLiteral("pays")}));
    m_properties->addRow(lookup(QStringLiteral("iddistributeur"), Row_Distributeur,
                                tables ? &tables->qDistributeurs() : nullptr,
                                {QStringLiteral("nom")}));
    m_properties->addRow(row(QStringLiteral("qte"), Row_Qte, EditorKind::Integer));
    m_properties->addRow(row(QStringLiteral("montant"), Row_Montant, EditorKind::Float));
    m_properties->addRow(row(QStringLiteral("isstream"), Row_Stream, EditorKind::CheckBox));
    m_properties->addRow(row(QStringLiteral("issynchro"), Row_Synchro, EditorKind::CheckBox));
    m_properties->addRow(row(QStringLiteral("source"), Row_Provenance));
    m_properties->addRow(row(QStringLiteral("ppd"), Row_Ppd, EditorKind::Float));
    m_properties->addRow(lookup(QStringLiteral("idtypedistributeur"), Row_TypeDistributeur,
                                tables ? &tables->qTypeDistributeur() : nullptr,
                                {QStringLiteral("libelle")}));
    m_properties->addRow(row(QStringLiteral("codeclient"), Row_CodeClient));
    m_properties->addRow(row(QStringLiteral("ispub"), Row_Pub, EditorKind::CheckBox));
    m_properties->addRow(row(QStringLiteral("drm"), QStringLiteral("drm"), EditorKind::Float));
    for (const char *field :
         {"country_text", "upc", "isrc", "ref", "tors", "originalamount", "rcode1", "rcode1type",
          "tcode1", "tcode1type", "title", "artists", "releasetitle", "releaseartists", "label",
          "tmpzoneid", "currency", "originalppd", "originalsource", "idcode", "rcode2",
          "rcode2type", "rcode3", "rcode3type", "date_saisie", "idvente", "idimport"}) {
        // These rows use the column name as their caption, untranslated, and are grouped under the
        // import category. The editor follows from the name: originalamount and originalppd start
        // with "original" and get a number editor, while originalsource is excluded by its ending
        // and stays text. A column added to the list is text unless a test here catches it.
        const QString name = QString::fromLatin1(field);
        EditorKind kind = EditorKind::Text;
        if (name.startsWith(QLatin1String("original")) && !name.endsWith(QLatin1String("source")))
            kind = EditorKind::Float;
        else if (name == QLatin1String("idcode") || name == QLatin1String("idvente") ||
                 name == QLatin1String("idimport"))
            kind = EditorKind::Integer;
        else if (name == QLatin1String("date_saisie"))
            kind = EditorKind::Date;
        grid::PropertyRow r = row(name, name, kind, Cat_Import);
        // Only the sale's own key is locked; the other import columns can be corrected by hand.
        r.readOnly = name == QLatin1String("idvente");
        m_properties->addRow(r);
    }
    // The headers of the main rows are bold, except the last four.
    for (const char *name : {"datevente", "idsupport", "idtitre", "idpays", "iddistributeur", "qte",
                             "montant", "isstream", "issynchro", "ppd", "idtypedistributeur"}) {
        // The caption labels are looked up by column name, so this has to follow the addRow calls;
        // a name without a label is skipped. The main rows source, codeclient, ispub and drm are
        // not listed and keep the normal weight.
        if (QLabel *caption = m_properties->captionLabel(QString::fromLatin1(name))) {
            QFont bold = caption->font();
            bold.setBold(true);
            caption->setFont(bold);
        }
    }

    // The window closes only if the controller reports success; otherwise it stays open with the
    // user's input.
    connect(m_val, &QPushButton::clicked, this, [this] {
        if (m_controller->valider()) {
            m_closingByCommand = true;
            close();
        }
    });
    // The changes are dropped before closing, and the flag then keeps closeEvent from asking about
    // them.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_controller->annuler();
        m_closingByCommand = true;
        close();
    });
    // Lets the controller bring this window forward without knowing its class.
    m_controller->bringToFront = [this] {
        raise();
        activateWindow();
    };
    m_properties->bind(&m_controller->qVEN());
    SheetDrop::keepPlacement(this, objectName());
}

TFFicheVente::~TFFicheVente() = default;

// Reads and clears the flag first, so that a button's permission to close covers this attempt
// only. Without it the controller is asked, and a refusal ignores the event, which keeps the
// window alive despite WA_DeleteOnClose.
void TFFicheVente::closeEvent(QCloseEvent *event)
{
    const bool byCommand = m_closingByCommand;
    m_closingByCommand = false;
    if (!byCommand && !m_controller->confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}
