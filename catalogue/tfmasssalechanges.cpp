/*
 * Builds a dialog whose property grid takes one new value per sales column, with a separate check
 * box for setting one of them to NULL. The database is read only while the dialog is constructed,
 * to fill the lookup lists; nothing is written from here. Once the dialog is accepted, its user
 * reads `values()` and `isTorsNull()` together and applies the changes itself. The row names given
 * in the constructor are the keys of the returned values, so renaming a row also affects the code
 * that reads them.
 */
#include "catalogue/tfmasssalechanges.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/grid/propertygrid.h"
#include "platform/grid/resultrowsource.h"
#include "platform/ui/languagemanager.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The resource key is the prefix followed by the constant's name, as in
// "@MassSalesChanges.rsPays".
#define MASS_STRING(item, french) const ui::ResourceString item("@MassSalesChanges." #item, french)

MASS_STRING(rsCaption, "Modification de ventes");
MASS_STRING(rsDateVente, "Date de vente");
MASS_STRING(rsSupport, "Support");
MASS_STRING(rsTitre, "Titre");
MASS_STRING(rsPays, "Pays");
MASS_STRING(rsDistributeur, "Distributeur");
MASS_STRING(rsQte, "Quantité");
MASS_STRING(rsStream, "Streaming");
MASS_STRING(rsSynchro, "Synchronization");
MASS_STRING(rsIsPub, "Publicité");
MASS_STRING(rsSource, "Provenance");
MASS_STRING(rsPGHT, "Prix de gros HT");
MASS_STRING(rsTypeDistributeur, "Type de distributeur");
MASS_STRING(rsCodeClient, "Code client");
MASS_STRING(rsTorS, "Titre ou Support");
MASS_STRING(rsNullSeparator, "Null : ");
MASS_STRING(rsCancel, "Annuler");
MASS_STRING(rsValidate, "Valider");

#undef MASS_STRING

} // namespace

// The lookup queries run one after the other in here, so the dialog cannot appear before they have
// all returned or failed. The connection is not kept afterwards.
TFMassSaleChanges::TFMassSaleChanges(db::Connection &connection, QWidget *parent)
    : QDialog(parent)
    , m_vg(new grid::PropertyGrid(this))
    , m_label(new QLabel(this))
    , m_torsNull(new QCheckBox(QStringLiteral("NULL"), this))
{
    setObjectName(QStringLiteral("FMassSaleChanges"));
    setWindowTitle(rsCaption);
    m_vg->setHeaderWidth(150);
    using grid::EditorKind;
    // Makes a row without a value. The caption is passed as plain text, so it stays in the
    // language in force when the dialog was built.
    auto row = [this](const char *name, const QString &caption, EditorKind editor) {
        grid::PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.caption = caption;
        r.editor = editor;
        return r;
    };
    // `key` names the result column whose value the row takes, while `shown` lists the columns the
    // user sees. Picking a country thus displays its name but yields its `idpays`.
    auto lookupRow = [&](const char *name, const QString &caption, grid::ResultRowSource *source,
                         const char *key, QStringList shown) {
        grid::PropertyRow r = row(name, caption, EditorKind::Lookup);
        r.lookupSource = source;
        r.lookupKey = QString::fromLatin1(key);
        r.lookupFields = std::move(shown);
        return r;
    };
    m_vg->addRow(row("vgDateVente", rsDateVente, EditorKind::Date));
    // The outer joins keep supports that have no project or no type; inner joins would drop them
    // from the list. A missing project name is turned into an empty text.
    m_vg->addRow(lookupRow("vgSupport", rsSupport,
                           lookup(connection,
                                  "SELECT s.idsupport, s.nom, s.ref, s.iscoffret, "
                                  "COALESCE(p.nom,'') AS nomprojet, ts.nom AS typesupport "
                                  "FROM supports s LEFT JOIN projets p ON p.idprojet=s.idprojet "
                                  "LEFT JOIN typessupports ts ON ts.idtypesupport=s.idtypesupport "
                                  "ORDER BY s.nom"),
                           "idsupport", {"nom", "ref", "iscoffret", "nomprojet", "typesupport"}));
    // Titles can share a name, so the list also shows the id, ISRC, performer and version to tell
    // them apart. Here `idtitre` is both the value taken and a visible column.
    m_vg->addRow(lookupRow("vgTitre", rsTitre,
                           lookup(connection,
                                  "SELECT t.idtitre, t.isrc, t.nom, t.interprete, t.version, "
                                  "p.nom AS nomprojet FROM titres t "
                                  "LEFT JOIN projets p ON p.idprojet=t.idprojet "
                                  "ORDER BY t.nom, t.isrc"),
                           "idtitre", {"nom", "idtitre", "isrc", "interprete", "version",
                                       "nomprojet"}));
    m_vg->addRow(lookupRow("vgPays", rsPays,
                           lookup(connection, "SELECT idpays, pays FROM pays ORDER BY pays"),
                           "idpays", {"pays"}));
    m_vg->addRow(lookupRow("vgDistributeur", rsDistributeur,
                           lookup(connection, "SELECT iddistributeur, nom FROM distributeurs "
                                              "ORDER BY nom"),
                           "iddistributeur", {"nom"}));
    m_vg->addRow(row("vgQte", rsQte, EditorKind::Integer));
    m_vg->addRow(row("vgStream", rsStream, EditorKind::CheckBox));
    m_vg->addRow(row("vgSynchro", rsSynchro, EditorKind::CheckBox));
    m_vg->addRow(row("vgIsPub", rsIsPub, EditorKind::CheckBox));
    m_vg->addRow(row("vgSource", rsSource, EditorKind::Text));
    grid::PropertyRow pght = row("vgPGHT", rsPGHT, EditorKind::Float);
    // Groups thousands and keeps two decimals: 1234.5 reads as 1,234.50 where the comma groups and
    // the point separates decimals.
    pght.format = QStringLiteral("#,##0.00");
    m_vg->addRow(pght);
    m_vg->addRow(lookupRow("vgTypeDistributeur", rsTypeDistributeur,
                           lookup(connection, "SELECT idtypedistributeur, libelle "
                                              "FROM typesdistributeurs ORDER BY libelle"),
                           "idtypedistributeur", {"libelle"}));
    m_vg->addRow(row("vgCodeClient", rsCodeClient, EditorKind::Text));
    grid::PropertyRow tors = row("vgTorS", rsTorS, EditorKind::Choice);
    // Each choice pairs the caption on screen with the value handed back: picking the title
    // caption yields "T", the support caption "S". The letters do not change with the language.
    tors.choices = {{rsTitre.text(), Variant(QStringLiteral("T"))},
                    {rsSupport.text(), Variant(QStringLiteral("S"))}};
    m_vg->addRow(tors);

    // An empty row already means that the column is left alone, so it cannot also ask for NULL.
    // This box outside the grid carries that second meaning.
    auto *torsLine = new QHBoxLayout;
    torsLine->addStretch();
    torsLine->addWidget(new QLabel(rsNullSeparator, this));
    torsLine->addWidget(m_torsNull);
    m_torsNull->setObjectName(QStringLiteral("vgTorSNull"));

    auto *buttons = new QDialogButtonBox(this);
    // The roles, not the captions, tie the buttons to the `accepted` and `rejected` signals, and
    // the platform's style decides their order on screen.
    QPushButton *cancel = buttons->addButton(rsCancel, QDialogButtonBox::RejectRole);
    QPushButton *ok = buttons->addButton(rsValidate, QDialogButtonBox::AcceptRole);
    cancel->setShortcut(Qt::Key_Escape);
    ok->setObjectName(QStringLiteral("bValider"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // No text is set here; whoever opens the dialog can fill the label through `Label1()`, and a
    // long text wraps instead of widening the window.
    m_label->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    // The stretch of 1 gives the grid the extra height when the dialog grows.
    layout->addWidget(m_vg, 1);
    layout->addLayout(torsLine);
    layout->addWidget(m_label);
    layout->addWidget(buttons);
    resize(620, 580);
}

TFMassSaleChanges::~TFMassSaleChanges() = default;

// The source belongs to the dialog and is deleted with it, so it outlives each use the grid makes
// of it while the dialog is open.
grid::ResultRowSource *TFMassSaleChanges::lookup(db::Connection &connection, const char *sql)
{
    auto *source = new grid::ResultRowSource(this);
    // A list that does not read stays empty; the other rows still work.
    try {
        // If the query throws, `setResult` is not reached and the source is returned without a
        // result. The return value is never null, so it can go straight into a row.
        source->setResult(connection.exec(QString::fromUtf8(sql)));
    } catch (const db::DbError &) {
    }
    return source;
}

// The NULL box is not part of this map; it has to be asked for separately.
QHash<QString, Variant> TFMassSaleChanges::values() const
{
    return m_vg->values();
}

// Independent of the "vgTorS" row: the box can be ticked while that row holds "T" or "S", so the
// code using both must decide which one wins.
bool TFMassSaleChanges::isTorsNull() const
{
    return m_torsNull->isChecked();
}
