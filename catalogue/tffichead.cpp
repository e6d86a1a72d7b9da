/*
 * Edits one artist's record: a property grid for the single-line fields and a text box for the
 * notes, both working on the controller's dataset. The grid is bound to the dataset, while the
 * notes are carried by hand: loadNotes copies them to the box and the textChanged handler writes
 * them back. m_loading keeps those two directions apart. Closing goes through closeEvent, which
 * asks the controller for confirmation unless Valider or Annuler has already settled the matter.
 */
#include "catalogue/tffichead.h"

#include "catalogue/sheetdrop.h"

#include "platform/grid/propertygrid.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

#define RS(item, french) const ui::ResourceString item("@FFicheAD." #item, french)
RS(Tab_General, "Généralités");
RS(Row_Nom, "Nom");
RS(Row_Prenom, "Prénom");
RS(Row_Sommeil, "En sommeil");
RS(Cat_Unused, "Les champs ci-dessous ne sont pas utilisés");
RS(Row_Adresse, "Adresse");
RS(Row_Tel, "Tel");
RS(Row_Fax, "Fax");
RS(Row_Email, "Email");
RS(Row_Notes, "Notes");
RS(Row_Cloture, "Dernière clôture");
RS(Button_Save, "Enregistrer sans fermer");
RS(Button_Cancel, "Annuler");
RS(Button_Val, "Valider");
#undef RS

} // namespace

// The environment's connection and notifier are dereferenced at once, so neither may be null. The
// sheet deletes itself when a close is accepted, so it has to be created with new.
TFFicheAD::TFFicheAD(const SheetEnvironment &environment, int idad, QWidget *parent)
    : QWidget(parent)
    , m_controller(new FicheArtistController(*environment.connection, *environment.notifier, this))
{
    setObjectName(QStringLiteral("FFicheAD"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_controller->caption());
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    auto *page = new QWidget(m_tabs);
    auto *pageLayout = new QVBoxLayout(page);
    m_properties = new grid::PropertyGrid(page);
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
    m_properties->addRow(row(QStringLiteral("nom"), Row_Nom));
    m_properties->addRow(row(QStringLiteral("prenom"), Row_Prenom));
    m_properties->addRow(row(QStringLiteral("ensommeil"), Row_Sommeil, EditorKind::CheckBox));
    m_properties->addRow(row(QStringLiteral("adr1"), Row_Adresse, EditorKind::Text, Cat_Unused));
    // The blank captions of adr2 and adr3 make them read as further lines of the address above.
    m_properties->addRow(row(QStringLiteral("adr2"), QStringLiteral(" "), EditorKind::Text,
                             Cat_Unused));
    m_properties->addRow(row(QStringLiteral("adr3"), QStringLiteral("  "), EditorKind::Text,
                             Cat_Unused));
    m_properties->addRow(row(QStringLiteral("tel"), Row_Tel, EditorKind::Text, Cat_Unused));
    m_properties->addRow(row(QStringLiteral("fax"), Row_Fax, EditorKind::Text, Cat_Unused));
    m_properties->addRow(row(QStringLiteral("email"), Row_Email, EditorKind::Text, Cat_Unused));
    m_properties->addRow(row(QStringLiteral("datedernierecloture"), Row_Cloture, EditorKind::Date,
                             Cat_Unused));
    pageLayout->addWidget(m_properties, 2);
    pageLayout->addWidget(new QLabel(Row_Notes, page));
    m_notes = new QPlainTextEdit(page);
    pageLayout->addWidget(m_notes, 1);
    m_tabs->addTab(page, Tab_General);
    layout->addWidget(m_tabs, 1);

    auto *buttons = new QHBoxLayout();
    m_save = new QPushButton(Button_Save, this);
    m_cancel = new QPushButton(Button_Cancel, this);
    m_val = new QPushButton(Button_Val, this);
    m_val->setDefault(true);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_val);
    layout->addLayout(buttons);

    connect(m_save, &QPushButton::clicked, this, [this] { m_controller->save(); });
    connect(m_val, &QPushButton::clicked, this, [this] {
        // A failed save leaves the sheet open with its edits. After a successful one the flag
        // spares the user the question in closeEvent.
        if (m_controller->save()) {
            m_closingByCommand = true;
            close();
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_controller->annuler();
        m_closingByCommand = true;
        close();
    });
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        db::Dataset &ad = m_controller->qAd();
        // Text set by loadNotes is not typing, and without a current row there is nowhere to store
        // it.
        if (m_loading || !ad.isOpen() || ad.currentRow() < 0)
            return;
        const QString value = m_notes->toPlainText();
        if (SheetDrop::text(ad.value(u"notes")) == value)
            return;
        // Only a dataset at rest is put into edit mode; one already editing or inserting keeps its
        // state.
        if (ad.state() == db::Dataset::State::Browse)
            ad.edit();
        // An emptied box is stored as null, not as an empty string.
        ad.setValue(u"notes", value.isEmpty() ? Variant() : Variant(value));
    });
    m_controller->sheet().showTab = [this](int tab) { m_tabs->setCurrentIndex(tab); };
    m_controller->sheet().bringToFront = [this] {
        raise();
        activateWindow();
    };
    db::Dataset &ad = m_controller->qAd();
    // Connected before open() so that the notes follow the dataset from its first load.
    connect(&ad, &db::Dataset::reset, this, &TFFicheAD::loadNotes);
    connect(&ad, &db::Dataset::rowInserted, this, &TFFicheAD::loadNotes);
    // A failed open is reported and construction goes on; if no row is there, loadNotes leaves the
    // fields disabled.
    try {
        m_controller->open(idad);
    } catch (const std::exception &e) {
        environment.notifier->showError(QString::fromUtf8(e.what()));
    }
    m_properties->bind(&ad);
    loadNotes();
    SheetDrop::keepPlacement(this, objectName());
}

TFFicheAD::~TFFicheAD() = default;

// Copies the notes from the current row to the box, or clears and disables the fields when there
// is none. The text is replaced only if it differs, because setPlainText resets the cursor and the
// undo history. It also emits textChanged, hence m_loading around it.
void TFFicheAD::loadNotes()
{
    db::Dataset &ad = m_controller->qAd();
    const bool hasRow = ad.isOpen() && ad.currentRow() >= 0;
    m_loading = true;
    const QString notes = hasRow ? SheetDrop::text(ad.value(u"notes")) : QString();
    if (m_notes->toPlainText() != notes)
        m_notes->setPlainText(notes);
    m_loading = false;
    m_notes->setEnabled(hasRow);
    m_properties->setEnabled(hasRow);
}

void TFFicheAD::closeEvent(QCloseEvent *event)
{
    // The flag is read and cleared first, so it serves for one close only and a later one asks
    // again.
    const bool byCommand = m_closingByCommand;
    m_closingByCommand = false;
    if (!byCommand && !m_controller->confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}
