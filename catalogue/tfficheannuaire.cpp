/*
 * Edits one directory entry on tabs for general data, bank details and, where the controller
 * allows them, linked actors and beneficiaries. The constructor opens the entry, builds the pages,
 * then binds every property grid collected in m_properties to the entry's dataset. From then on
 * the dataset's signals lead to updateState, which enables the fields, shows or hides the groups
 * that depend on the kind of person, and refreshes the IBAN box. Longer texts go through
 * SheetMemo, and the IBAN has its own masked box kept in step by hand.
 */
#include "catalogue/tfficheannuaire.h"

#include "catalogue/sheetdrop.h"
#include "catalogue/sheetlayout.h"
#include "catalogue/sheetmemo.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/datasetrowsource.h"
#include "platform/grid/propertygrid.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Each use defines a constant and builds its key from the same name: RS(Tab_General, ...) gives
// Tab_General the key "@FFicheAnnuaire.Tab_General". Renaming a constant therefore changes its key
// too.
#define RS(item, french) const ui::ResourceString item("@FFicheAnnuaire." #item, french)
RS(Tab_General, "Généralités");
RS(Tab_Bancaire, "Informations bancaires");
RS(Tab_Acteurs, "Acteurs liés");
RS(Tab_Benefs, "Bénéficiaires liés");
RS(Group_Noms, "Noms");
RS(Row_FullName, "Nom complet");
RS(Row_PostalRecipient, "Destinataire postal");
RS(Row_LastName, "Nom de famille");
RS(Row_FirstName, "Prénom");
RS(Group_Coordonnees, "Coordonnées");
RS(Row_Tel1, "Tél 1");
RS(Row_Tel2, "Tél 2");
RS(Row_Tel3, "Tél 3");
RS(Row_Email, "E-mail");
RS(Row_Adresse, "Adresse");
RS(Row_NoNotifications, "Notifications désactivées");
RS(Group_Calculs, "Calculs");
RS(Row_English, "Décomptes en anglais");
RS(Row_Foreign, "Réside à l'étranger");
RS(Row_Company, "Est une société");
RS(Row_Withholding, "Retenue à la source");
RS(Row_WithholdingPerf, "Retenue à la source DEP");
RS(Row_WithholdingMech, "Retenue à la source DRM");
RS(Row_Vat, "N° TVA intracommunautaire");
RS(Row_SocialSecurity, "N° sécurité sociale");
RS(Row_DispenseTva, "Dispense de retenue de TVA");
RS(Row_DispenseAgessa, "Dispense de précompte AGESSA");
RS(Row_TvaMaster, "Assujetti à la TVA sur droits Master");
RS(Label_Legal, "Description légale");
RS(Label_Notes, "Notes");
RS(Group_Banque, "Établissement bancaire");
RS(Row_BankName, "Nom");
RS(Row_Bic, "BIC / SWIFT");
RS(Row_Routing, "N° routage");
RS(Group_Compte, "Compte");
RS(Row_BankBeneficiary, "Bénéficiaire");
RS(Row_AccountNumber, "Numéro de compte");
RS(Col_Nom, "Nom");
RS(Col_Principal, "Principal");
RS(Button_Annuler, "Annuler");
RS(Button_Enregistrer, "Enregistrer");
#undef RS

// Two capitals, two digits, then up to 30 letters or digits in groups of four.
const QString IbanMask = QStringLiteral(">AA99 nnnn nnnn nnnn nnnn nnnn nnnn nnnn nn; ");

grid::PropertyRow row(const QString &name, const QString &caption,
                      grid::EditorKind kind = grid::EditorKind::Text)
{
    grid::PropertyRow r;
    r.name = name;
    r.caption = caption;
    r.editor = kind;
    return r;
}

// Puts a caption above a widget and returns the box holding both. Adding the content to the layout
// makes it a child of the box, so hiding the box hides caption and content together; m_legal
// relies on this.
QWidget *labelled(QWidget *parent, const QString &caption, QWidget *content)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(caption, box));
    layout->addWidget(content, 1);
    return box;
}

} // namespace

// The order matters here: the controller comes first because the pages are built on its datasets,
// then the pages, and only then the signals, since updateState touches widgets that buildGeneral
// and buildBancaire create. The sheet deletes itself when a close is accepted, so it has to be
// created with new.
TFFicheAnnuaire::TFFicheAnnuaire(QWidget *AOwner, int idannuaire, bool AIsBrondel, bool AIsMirvo,
                                 bool AIsPemtic, db::Connection &APgConnection, Notifier *notifier)
    : QWidget(AOwner)
    , m_notifier(notifier ? *notifier : Notifier::current())
    , m_controller(new FicheAnnuaireController(APgConnection, m_notifier, AIsBrondel, AIsMirvo,
                                               AIsPemtic, this))
{
    setObjectName(QStringLiteral("FFicheAnnuaire"));
    setAttribute(Qt::WA_DeleteOnClose);
    // An entry that cannot be opened is reported and the sheet is still built; without a current
    // row, updateState then leaves the property grids and the IBAN box disabled.
    try {
        m_controller->open(idannuaire);
    } catch (const std::exception &e) {
        m_notifier.showError(QString::fromUtf8(e.what()));
    }
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("lgPageControl"));
    m_tabs->addTab(buildGeneral(), Tab_General);
    m_tabs->addTab(buildBancaire(), Tab_Bancaire);

    // Both link grids show the same two columns, the name and a check box for the main link; only
    // the dataset and the object name differ. The row source is a child of its grid and goes with
    // it.
    auto linkGrid = [this](db::Dataset &dataset, const QString &name) {
        auto *grid = new grid::DataGrid(m_tabs);
        grid->setObjectName(name);
        grid->view().addColumn(SheetDrop::column(QStringLiteral("nom"), Col_Nom, true, 260));
        grid::GridColumn main = SheetDrop::column(QStringLiteral("ismain"), Col_Principal, true, 80);
        main.checkBox = true;
        grid->view().addColumn(main);
        grid->setSource(new grid::DatasetRowSource(&dataset, grid));
        return grid;
    };
    m_acteurs = linkGrid(m_controller->qLiensActeursAnnuaire(),
                         QStringLiteral("vLiensActeursAnnuaire"));
    m_acteurs->view().setKeyField(QStringLiteral("idlienacteurannuaire"));
    m_acteurs->navigator()->setVisibleButtons(
        {grid::GridNavigator::Delete, grid::GridNavigator::Refresh});
    // Buttons other than Delete leave done untouched, so Refresh stays with the grid.
    m_acteurs->setNavigatorHandler([this](int button, bool &done) {
        if (button == grid::GridNavigator::Delete) {
            // Asked and done here: the grid's own deletion must not follow.
            m_controller->deleteActeur();
            done = true;
        }
    });
    m_acteursPage = m_acteurs;
    m_benefs = linkGrid(m_controller->qLiensBeneficiairesAnnuaire(),
                        QStringLiteral("vLiensBeneficiairesAnnuaire"));
    m_benefs->view().setKeyField(QStringLiteral("idlienbenefannuaire"));
    m_benefs->setNavigatorVisible(false);
    m_benefsPage = m_benefs;
    // The tabs of the links the opening program keeps.
    if (m_controller->showsActeurs())
        m_tabs->addTab(m_acteursPage, Tab_Acteurs);
    else
        m_acteursPage->hide();
    // The grid was created as a child of m_tabs. If it does not become a tab it must be hidden, or
    // it would appear on top of the tab widget as soon as that is shown.
    if (m_controller->showsBeneficiaires())
        m_tabs->addTab(m_benefsPage, Tab_Benefs);
    else
        m_benefsPage->hide();
    layout->addWidget(m_tabs, 1);

    auto *bottom = new QHBoxLayout();
    m_id = new QLabel(this);
    m_id->setEnabled(false);
    bottom->addWidget(m_id);
    bottom->addStretch(1);
    m_validation = new QWidget(this);
    m_validation->setObjectName(QStringLiteral("lgValidationButtons"));
    auto *validation = new QHBoxLayout(m_validation);
    validation->setContentsMargins(0, 0, 0, 0);
    m_annuler = new QPushButton(Button_Annuler, m_validation);
    m_enregistrer = new QPushButton(Button_Enregistrer, m_validation);
    m_enregistrer->setDefault(true);
    validation->addWidget(m_annuler);
    validation->addWidget(m_enregistrer);
    bottom->addWidget(m_validation);
    layout->addLayout(bottom);

    connect(m_enregistrer, &QPushButton::clicked, this, [this] {
        // The sheet closes only after a successful save; otherwise it stays open with what was
        // typed. The flag makes closeEvent skip its question.
        if (m_controller->enregistrer()) {
            m_closingByCommand = true;
            close();
        }
    });
    connect(m_annuler, &QPushButton::clicked, this, [this] {
        // The edits are given up before the close, and the flag keeps closeEvent from asking about
        // them.
        m_controller->annuler();
        m_closingByCommand = true;
        close();
    });

    // A reload, a change of row, of state or of a value, and a new row can each alter what the
    // sheet should show, so all five signals lead to updateState. The entry is already open by
    // now, which is why the constructor also calls updateState itself further down.
    db::Dataset &entry = m_controller->qAnnuaire();
    connect(&entry, &db::Dataset::stateChanged, this, &TFFicheAnnuaire::updateState);
    connect(&entry, &db::Dataset::reset, this, &TFFicheAnnuaire::updateState);
    connect(&entry, &db::Dataset::currentRowChanged, this, &TFFicheAnnuaire::updateState);
    connect(&entry, &db::Dataset::rowChanged, this, &TFFicheAnnuaire::updateState);
    connect(&entry, &db::Dataset::rowInserted, this, &TFFicheAnnuaire::updateState);
    // The list was filled while the pages were built. A grid added to the sheet but not to
    // m_properties would be neither bound here nor enabled by updateState.
    for (grid::PropertyGrid *properties : m_properties) {
        properties->bind(&entry);
        connect(properties, &grid::PropertyGrid::errorOccurred, this,
                [this](const QString &message) { m_notifier.showError(message); });
    }
    connect(m_calculs, &grid::PropertyGrid::valueChanged, this,
            [this](const QString &name, const Variant &value) {
                // These two boxes can change which groups are visible, so the new value goes to
                // the controller at once. Ticking "iscompany" calls setFlag("iscompany", true),
                // and updateState then asks the controller again which groups to show. A null
                // value counts as false.
                if (name == QLatin1String("isforeign") || name == QLatin1String("iscompany")) {
                    m_controller->setFlag(name, !value.isNullOrEmpty() && value.toBool());
                    updateState();
                }
            });
    m_tabs->setCurrentIndex(0);
    updateState();
    // The placement is kept under the object name, so setObjectName must come before this call.
    SheetDrop::keepPlacement(this, objectName());
}

TFFicheAnnuaire::~TFFicheAnnuaire() = default;

// Builds the scrollable general page: names, contact details and notes on the left, calculation
// data and the legal description on the right. Besides returning the page it sets the members that
// updateState shows and hides, and adds its grids to m_properties, so it must run once and before
// the binding loop.
QWidget *TFFicheAnnuaire::buildGeneral()
{
    using grid::EditorKind;
    auto *scroll = new QScrollArea(m_tabs);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    auto *columns = new QHBoxLayout(page);
    auto *left = new QVBoxLayout();
    auto group = [page](const QString &caption, QWidget *content) {
        auto *box = new QGroupBox(caption, page);
        auto *layout = new QVBoxLayout(box);
        layout->addWidget(content);
        return box;
    };
    // Creates a grid from its rows and records it in m_properties, which is what gets it bound and
    // enabled later. The header width of 230 is the same on the bank page, so the values line up
    // from one grid to the next.
    auto properties = [this, page](std::initializer_list<grid::PropertyRow> rows) {
        auto *grid = new grid::PropertyGrid(page);
        grid->setHeaderWidth(230);
        for (const grid::PropertyRow &r : rows)
            grid->addRow(r);
        SheetLayout::fitRows(grid);
        m_properties.append(grid);
        return grid;
    };
    left->addWidget(group(Group_Noms, properties({row(QStringLiteral("fullname"), Row_FullName),
                                                  row(QStringLiteral("postalrecipient"),
                                                      Row_PostalRecipient),
                                                  row(QStringLiteral("lastname"), Row_LastName),
                                                  row(QStringLiteral("firstname"), Row_FirstName)})));
    auto *contact = new QWidget(page);
    auto *contactLayout = new QVBoxLayout(contact);
    contactLayout->setContentsMargins(0, 0, 0, 0);
    contactLayout->addWidget(properties({row(QStringLiteral("tel1"), Row_Tel1),
                                         row(QStringLiteral("tel2"), Row_Tel2),
                                         row(QStringLiteral("tel3"), Row_Tel3),
                                         row(QStringLiteral("email"), Row_Email)}));
    auto *address = new QPlainTextEdit(contact);
    address->setMaximumHeight(70);
    // Memos are tied to the dataset and a field name here and are not in m_properties, so the
    // loops over the property grids pass them by.
    new SheetMemo(address, &m_controller->qAnnuaire(), QStringLiteral("address"));
    contactLayout->addWidget(labelled(contact, Row_Adresse, address));
    contactLayout->addWidget(
        properties({row(QStringLiteral("disablenotifications"), Row_NoNotifications,
                        EditorKind::CheckBox)}));
    left->addWidget(group(Group_Coordonnees, contact));
    auto *notes = new QPlainTextEdit(page);
    new SheetMemo(notes, &m_controller->qAnnuaire(), QStringLiteral("notes"));
    left->addWidget(labelled(page, Label_Notes, notes), 1);
    columns->addLayout(left, 1);

    auto *calculs = new QWidget(page);
    auto *calculsLayout = new QVBoxLayout(calculs);
    calculsLayout->setContentsMargins(0, 0, 0, 0);
    // Kept in a member because the constructor listens to this grid for the foreign and company
    // flags.
    m_calculs = properties({row(QStringLiteral("wantsenglish"), Row_English, EditorKind::CheckBox),
                            row(QStringLiteral("isforeign"), Row_Foreign, EditorKind::CheckBox),
                            row(QStringLiteral("iscompany"), Row_Company, EditorKind::CheckBox)});
    calculsLayout->addWidget(m_calculs);
    // The line is a member so that updateState can hide it with the rates below it; otherwise it
    // would be left standing alone.
    m_withholdingLine = new QFrame(calculs);
    m_withholdingLine->setObjectName(QStringLiteral("siWithholdingTax"));
    m_withholdingLine->setFrameShape(QFrame::HLine);
    calculsLayout->addWidget(m_withholdingLine);
    grid::PropertyRow withholding = row(QStringLiteral("withholdingtax"), Row_Withholding,
                                        EditorKind::Percent);
    grid::PropertyRow perf = row(QStringLiteral("withholdingtaxperf"), Row_WithholdingPerf,
                                 EditorKind::Percent);
    grid::PropertyRow mech = row(QStringLiteral("withholdingtaxmechperf"), Row_WithholdingMech,
                                 EditorKind::Percent);
    // The format has to be set before the call below, because the braced list copies the three
    // rows and a later change would not reach the grid.
    for (grid::PropertyRow *r : {&withholding, &perf, &mech})
        r->format = QStringLiteral("0.00 %");
    m_withholding = properties({withholding, perf, mech});
    m_withholding->setObjectName(QStringLiteral("lgWithholdingTax"));
    calculsLayout->addWidget(m_withholding);
    // The VAT number and the natural person's rows have grids of their own, since updateState
    // shows or hides whole grids, not single rows.
    m_vat = properties({row(QStringLiteral("intracommunityvatnumber"), Row_Vat)});
    m_vat->setObjectName(QStringLiteral("liIntraCommunityVATNumber"));
    calculsLayout->addWidget(m_vat);
    m_personne = properties(
        {row(QStringLiteral("socialsecuritynumber"), Row_SocialSecurity),
         row(QStringLiteral("dispenseretenuetva"), Row_DispenseTva, EditorKind::CheckBox),
         row(QStringLiteral("dispenseprecompteagessa"), Row_DispenseAgessa, EditorKind::CheckBox),
         row(QStringLiteral("assujettitvamaster"), Row_TvaMaster, EditorKind::CheckBox)});
    m_personne->setObjectName(QStringLiteral("lgPersonnePhysique"));
    calculsLayout->addWidget(m_personne);
    auto *right = new QVBoxLayout();
    right->addWidget(group(Group_Calculs, calculs));
    auto *legal = new QPlainTextEdit(page);
    new SheetMemo(legal, &m_controller->qAnnuaire(), QStringLiteral("legaldescription"));
    // Holds the labelled box, not the text field, so that the caption disappears with it.
    m_legal = labelled(page, Label_Legal, legal);
    m_legal->setObjectName(QStringLiteral("liDescriptionLegale"));
    right->addWidget(m_legal, 1);
    right->addStretch(0);
    columns->addLayout(right, 1);
    scroll->setWidget(page);
    return scroll;
}

// Builds the bank page, with one group for the bank and one for the account. The account rows are
// split over two grids because the IBAN, which needs an input mask, stands between them as a
// separate line. These grids are created without the helper of buildGeneral, so each one must be
// added to m_properties here.
QWidget *TFFicheAnnuaire::buildBancaire()
{
    auto *outer = new QWidget(m_tabs);
    auto *outerLayout = new QHBoxLayout(outer);
    auto *page = new QWidget(outer);
    page->setMaximumWidth(760);
    // The page takes the width up to its maximum of 760 and the stretch gets the rest. In a tab
    // 1000 wide, that leaves about 240, less the margins, empty on the right.
    outerLayout->addWidget(page, 1);
    outerLayout->addStretch(0);
    auto *layout = new QVBoxLayout(page);
    auto *bank = new QGroupBox(Group_Banque, page);
    auto *bankLayout = new QVBoxLayout(bank);
    auto *bankRows = new grid::PropertyGrid(bank);
    bankRows->setHeaderWidth(230);
    bankRows->addRow(row(QStringLiteral("bank_name"), Row_BankName));
    bankRows->addRow(row(QStringLiteral("bic"), Row_Bic));
    bankRows->addRow(row(QStringLiteral("bank_routingnumber"), Row_Routing));
    SheetLayout::fitRows(bankRows);
    m_properties.append(bankRows);
    bankLayout->addWidget(bankRows);
    auto *bankAddress = new QPlainTextEdit(bank);
    bankAddress->setMaximumHeight(80);
    new SheetMemo(bankAddress, &m_controller->qAnnuaire(), QStringLiteral("bank_address"));
    bankLayout->addWidget(labelled(bank, Row_Adresse, bankAddress));
    layout->addWidget(bank);

    auto *account = new QGroupBox(Group_Compte, page);
    auto *accountLayout = new QVBoxLayout(account);
    auto *beneficiary = new grid::PropertyGrid(account);
    beneficiary->setHeaderWidth(230);
    beneficiary->addRow(row(QStringLiteral("bank_beneficiary"), Row_BankBeneficiary));
    SheetLayout::fitRows(beneficiary);
    m_properties.append(beneficiary);
    accountLayout->addWidget(beneficiary);
    auto *ibanLine = new QHBoxLayout();
    auto *ibanLabel = new QLabel(QStringLiteral("IBAN"), account);
    // The same 230 as the grids' headers, so the box starts where their values do.
    ibanLabel->setMinimumWidth(230);
    ibanLine->addWidget(ibanLabel);
    m_iban = new QLineEdit(account);
    m_iban->setObjectName(QStringLiteral("iban"));
    // The mask turns letters into capitals and puts in the spaces between groups: typing "fr7612"
    // shows "FR76 12". Its 4 required and 30 optional characters allow 34 in all.
    m_iban->setInputMask(IbanMask);
    QFont fixed = m_iban->font();
    fixed.setFamily(QStringLiteral("DejaVu Sans Mono"));
    m_iban->setFont(fixed);
    ibanLine->addWidget(m_iban, 1);
    accountLayout->addLayout(ibanLine);
    // textEdited is emitted for the user's typing and not for setText, so a value loaded by
    // loadIban does not come back through here.
    connect(m_iban, &QLineEdit::textEdited, this, [this](const QString &typed) {
        if (m_loading)
            return;
        // The box keeps what is being typed while the entry follows it.
        m_loading = true;
        // A change of the entry emits signals that lead to updateState and on to loadIban. With
        // m_loading set, loadIban returns at once; otherwise it could replace the text and move
        // the cursor in the middle of typing.
        m_controller->setIban(typed);
        m_loading = false;
    });
    auto *number = new grid::PropertyGrid(account);
    number->setHeaderWidth(230);
    number->addRow(row(QStringLiteral("bank_accountnumber"), Row_AccountNumber));
    SheetLayout::fitRows(number);
    m_properties.append(number);
    accountLayout->addWidget(number);
    layout->addWidget(account);
    layout->addStretch(1);
    return outer;
}

// Copies the entry's IBAN to the box, or empties the box when there is no current row. It runs at
// every updateState, so it has to leave the box alone when nothing has changed.
void TFFicheAnnuaire::loadIban()
{
    if (m_loading)
        return;
    db::Dataset &entry = m_controller->qAnnuaire();
    const bool hasRow = entry.isOpen() && entry.currentRow() >= 0;
    const QString stored = hasRow ? SheetDrop::text(entry.value(u"iban")) : QString();
    // The text of a masked box includes the spaces between the groups, so it is put through
    // ibanToStore before it is compared with the stored value.
    if (FicheAnnuaireController::ibanToStore(m_iban->text()) == stored)
        return;
    m_loading = true;
    m_iban->setText(stored);
    m_loading = false;
}

// Brings the widgets in line with the entry and the controller. It can be called at any time after
// the pages are built and as often as needed, because it only reads the dataset and nothing it
// sets writes back to it.
void TFFicheAnnuaire::updateState()
{
    const bool hasRow =
        m_controller->qAnnuaire().isOpen() && m_controller->qAnnuaire().currentRow() >= 0;
    for (grid::PropertyGrid *properties : m_properties)
        properties->setEnabled(hasRow);
    m_iban->setEnabled(hasRow);
    loadIban();
    // The controller decides on visibility, and the rates and their line ask the same question so
    // that they appear together.
    m_withholding->setVisible(m_controller->withholdingTaxVisible());
    m_withholdingLine->setVisible(m_controller->withholdingTaxVisible());
    m_vat->setVisible(m_controller->companyFieldsVisible());
    m_legal->setVisible(m_controller->companyFieldsVisible());
    m_personne->setVisible(m_controller->naturalPersonVisible());
    // Hides both buttons at once through their common parent; the sheet can then still be closed
    // by its window, by way of closeEvent.
    m_validation->setVisible(m_controller->validationVisible());
    const int id = m_controller->idannuaire();
    // A negative id shows nothing: 42 gives "42", 0 gives "0" and -1 leaves the label blank.
    m_id->setText(id >= 0 ? QString::number(id) : QString());
    setWindowTitle(m_controller->caption());
}

// A close by command passes without a question; any other has to be confirmed by the controller.
// Ignoring the event keeps the sheet open and also keeps WA_DeleteOnClose from deleting it.
void TFFicheAnnuaire::closeEvent(QCloseEvent *event)
{
    // Cleared before anything else, so that the exemption holds for this one close and cannot
    // carry over to a later one.
    const bool byCommand = m_closingByCommand;
    m_closingByCommand = false;
    if (!byCommand && !m_controller->confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}
