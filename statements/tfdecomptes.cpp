/*
 * Builds the window of the royalty statement wizard and wires its pages to a DecomptesWizard,
 * which the window owns and which holds the values and does the work. Data goes both ways:
 * readEdits() copies the controls into the wizard, and refresh(), run on the wizard's changed
 * signal, copies the wizard back into the controls. The m_filling flag is up while refresh() runs,
 * so that the signals it provokes do not start a copy the other way. The pages must be built
 * before the views are attached and the first refresh runs, since those steps use their widgets.
 * Settings are loaded at the first show and saved at close, and a close requested while the
 * statement actions run waits until they end.
 */
#include "statements/tfdecomptes.h"

#include "statements/actionslogpage.h"
#include "statements/actionspage.h"

#include "core/tfaskdate.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/gridmodel.h"
#include "platform/grid/gridtreeview.h"
#include "platform/ui/buttonedit.h"
#include "platform/ui/languagemanager.h"
#include "platform/ui/wizardframe.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

using ui::ResourceString;

// Texts are declared as a key and a French text. The build methods read most of them once, when a
// page is created; those with a %1 and those of the postpone dialog are read again at each use.
const ResourceString Caption("@Decomptes.Caption", "Décomptes de royalties");
const ResourceString GMode("@Decomptes.GMode", "Mode de calcul");
const ResourceString RbLastClosure("@Decomptes.rbPrintFromLastClosure",
                                   "Calculer les décomptes depuis la dernière clôture");
const ResourceString RbRecalculate("@Decomptes.rbRecalculate",
                                   "Calculer un décompte sur une période quelconque");
const ResourceString BLoad("@Decomptes.BChargerResultats", "Charger les derniers résultats");
const ResourceString BLoadHint("@Decomptes.BChargerResultats_Hint",
                               "Affiche les résultats du dernier calcul sans recalculer");
const ResourceString GDates("@Decomptes.GDates", "Dates");
const ResourceString LDateMin("@Decomptes.EDateMin", "Début de période");
const ResourceString LDateMax("@Decomptes.EDateMax", "Fin de période");
const ResourceString BQuarter("@Decomptes.BLastQuarter", "Dernier trimestre");
const ResourceString BSemester("@Decomptes.BLastSemester", "Dernier semestre");
const ResourceString CkNewCalculator("@Decomptes.ckUseNewCalculator",
                                     "Utiliser le nouveau module de calcul");
const ResourceString ColSelection("@Decomptes.VPreBenefChecked", "Sélection");
const ResourceString ColNumero("@Decomptes.ColNumero", "N°");
const ResourceString ColEnAnglais("@Decomptes.ColEnAnglais", "En anglais");
const ResourceString ColNomBenef("@Decomptes.ColNomBenef", "Nom du bénéficiaire");
const ResourceString ColComment("@Decomptes.ColComment", "Commentaire (court)");
const ResourceString ColNomArtiste("@Decomptes.ColNomArtiste", "Nom artiste");
const ResourceString ColPrenomArtiste("@Decomptes.ColPrenomArtiste", "Prénom artiste");
const ResourceString ColPeriodicite("@Decomptes.ColPeriodicite", "Périodicité");
const ResourceString ColClotureMin("@Decomptes.ColClotureMin", "Dernière clôture (min)");
const ResourceString ColClotureMax("@Decomptes.ColClotureMax", "Dernière clôture (max)");
const ResourceString BAucun("@Decomptes.BNone", "Aucun");
const ResourceString BSelection("@Decomptes.BSelected", "Sélection");
const ResourceString BSelectionHint("@Decomptes.BSelected_Hint",
                                    "Coche la ligne sélectionnée");
const ResourceString BTous("@Decomptes.BAll", "Tous");
const ResourceString LBenef("@Decomptes.LAd", "Bénéficiaire");
const ResourceString LContrat("@Decomptes.LCtr", "Contrat");
const ResourceString LDuree("@Decomptes.LTime", "Durée");
const ResourceString LProgression("@Decomptes.ProgBar", "Progression");
const ResourceString LContrats("@Decomptes.pbCtr", "Contrats");
const ResourceString LProjets("@Decomptes.pbPrj", "Projets");
const ResourceString LVentes("@Decomptes.pbVentes", "Ventes");
const ResourceString BInterrompre("@Decomptes.BInterrupt", "Interrompre");
const ResourceString GDecompte("@Decomptes.GDecompte", "Décompte");
const ResourceString LSousTitre("@Decomptes.ESousTitre", "Sous-titre local");
const ResourceString LSousTitreEn("@Decomptes.ESousTitreEn", "Sous-titre anglais");
const ResourceString LDateDecompte("@Decomptes.EDateDecompte", "Date du décompte");
const ResourceString GOptions("@Decomptes.GOptions", "Options");
const ResourceString CkTauxZero("@Decomptes.ckMasquerLignesATauxZero",
                                "Masquer les lignes pour lesquelles le taux est nul");
const ResourceString CkRemNulle("@Decomptes.ckMasquerLignesARemunerationNulle",
                                "Masquer les lignes à rémunération nulle");
const ResourceString CkSynthese("@Decomptes.ckShowSummary", "Inclure la synthèse");
const ResourceString LMode("@Decomptes.cbMode", "Mode");
const ResourceString ModeCompact("@Decomptes.cbMode_Compact", "Compact");
const ResourceString ModeDetaille("@Decomptes.cbMode_Detaille", "Détaillé");
const ResourceString ModeBrouillon("@Decomptes.cbMode_Brouillon", "Brouillon");
const ResourceString CkPeriodes("@Decomptes.ckViewPeriods", "Voir les périodes incluses");
const ResourceString CkRealAddress("@Decomptes.ckSendEmailToRealAddress",
                                   "Envoyer les emails au(x) vrai(s) destinataire(s)");
const ResourceString ColSelect("@Decomptes.VResumechecked", "Sélect.");
const ResourceString ColBenefs("@Decomptes.ColBeneficiaires", "Bénéficiaires");
const ResourceString ColBonCommande("@Decomptes.VResumeNumBonDeCommande", "N° bon de commande");
const ResourceString ColBrutCtr("@Decomptes.ColBrutCtr", "Brut ctr");
const ResourceString ColPay("@Decomptes.VResumePaiement", "Pay ?");
const ResourceString ColPayButtons("@Decomptes.PayButtons", "Non / Seuil / Payer");
const ResourceString BtnNon("@Decomptes.PayNon", "Non");
const ResourceString BtnSeuil("@Decomptes.PaySeuil", "Seuil");
const ResourceString BtnPayer("@Decomptes.PayPayer", "Payer");
const ResourceString ColApercu("@Decomptes.BButtons", "Aperçu");
const ResourceString BtnApercu("@Decomptes.BButtons_Apercu", "Décompte");
const ResourceString BtnApercuMail("@Decomptes.BButtons_Mail", "PDF e-mail");
const ResourceString ColBrutP("@Decomptes.ColBrutP", "Brut +");
const ResourceString ColBrutN("@Decomptes.ColBrutN", "Brut -");
const ResourceString ColReserves("@Decomptes.ColReserves", "Réserves");
const ResourceString ColSolde("@Decomptes.ColSolde", "Solde");
const ResourceString ColBrutBenef("@Decomptes.ColBrutBenef", "Brut bénef");
const ResourceString ColSociete("@Decomptes.ColSociete", "Société");
const ResourceString ColEmail("@Decomptes.ColEmail", "E-mail");
// refresh() replaces %1 with the wizard's lTime2; a translation has to keep the placeholder or the
// duration is lost.
const ResourceString LDureeCalcul("@Decomptes.lTime2", "Durée du calcul : %1");
const ResourceString CheckedCount("@Decomptes.CheckedCount", "%1 ligne(s) cochée(s)");
const ResourceString AllDone("@Decomptes.AllDone", "Tous les traitements sont terminés");
const ResourceString ColSerial("@Decomptes.ColSerial", "Serial");
const ResourceString LFilter("@Decomptes.EDebugSearch", "Filter");
const ResourceString ColNoVente("@Decomptes.ColNoVente", "N°vte");
const ResourceString ColType("@Decomptes.ColType", "Type");
const ResourceString ColDistributeur("@Decomptes.ColDistributeur", "Distributeur");
const ResourceString ColTypeDistributeur("@Decomptes.ColTypeDistributeur", "Type distributeur");
const ResourceString ColPays("@Decomptes.ColPays", "Pays");
const ResourceString ColQte("@Decomptes.ColQte", "Qté");
const ResourceString ColMontant("@Decomptes.ColMontant", "Montant");
const ResourceString ColTitre("@Decomptes.ColTitre", "Titre");
const ResourceString ColSupport("@Decomptes.ColSupport", "Support");
const ResourceString ColMessage("@Decomptes.ColMessage", "Message");
const ResourceString ColNoCtr("@Decomptes.ColNoCtr", "N°Ctr");
const ResourceString ErrorsEmpty("@Decomptes.ErrorsEmpty", "Aucune erreur repérée");
const ResourceString APostpone("@Decomptes.aPostponeSales", "Reporter les ventes");
const ResourceString APostponeHint("@Decomptes.aPostponeSales_Hint",
                                   "Reporter les ventes sélectionnées à une autre date");
const ResourceString PostponeCaption("@Decomptes.PostponeCaption", "Report de ventes");
const ResourceString PostponePrompt(
    "@Decomptes.PostponePrompt",
    "Indiquez la date à laquelle vous souhaitez reporter ces ventes");

// Columns start out read-only, so a grid that allows editing still protects its cells unless the
// caller clears readOnly, as the order number column of the summary does. The field name is
// converted from Latin-1, so keep it to plain characters.
grid::GridColumn column(const char *field, const QString &caption, int width = 100,
                        bool visible = true)
{
    grid::GridColumn c;
    c.fieldName = QString::fromLatin1(field);
    c.caption = caption;
    c.width = width;
    c.visible = visible;
    c.readOnly = true;
    return c;
}

// A range of 0 to 0 is Qt's busy indicator. It does not last: the refresh() that ends the
// constructor gives the bars a real range before the window is shown.
QProgressBar *bar()
{
    auto *b = new QProgressBar;
    b->setRange(0, 0);
    b->setTextVisible(true);
    b->setFormat(QString());
    return b;
}

// Puts one progress counter on its bar, forcing it into a valid range. With maximum 0 and position
// 0 the range becomes 0 to 1 and the value 0; with maximum 50 and position 60 the value is held at
// 50.
void showBar(QProgressBar *target, const CalculationRun::Bar &bar)
{
    // A maximum of 0 would make the bar busy: show it empty instead.
    target->setRange(0, qMax(bar.maximum, 1));
    // The range has to be set first, and the value clamped to it, because QProgressBar ignores a
    // value outside its current range and would keep showing the old one.
    target->setValue(qBound(0, bar.position, qMax(bar.maximum, 1)));
    // QProgressBar expands %p, %v and %m in its format, so a text holding one of these shows the
    // percentage, the value or the maximum in its place.
    target->setFormat(bar.text);
}

QPushButton *button(const QString &text, QWidget *parent = nullptr)
{
    return new QPushButton(text, parent);
}

} // namespace

// Takes ownership of the wizard, which must not be null because it is used from the first lines
// on. The order matters: frame, pages, views, signals, then data. A changed signal raised by
// openPreBenef() or WizardPageChanged() runs refresh(), which touches controls of several pages
// and therefore needs them built.
TFDecomptes::TFDecomptes(std::unique_ptr<DecomptesWizard> wizard, QWidget *parent)
    : QWidget(parent)
    , m_wizard(std::move(wizard))
{
    setObjectName(QStringLiteral("TFDecomptes"));
    setWindowTitle(Caption);
    // An accepted close destroys the window. Qt defers that deletion to the event loop, so code
    // that calls close(), such as runActions(), can still return normally.
    setAttribute(Qt::WA_DeleteOnClose);
    m_frame = new ui::WizardFrame(m_wizard->wizard(), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    using W = DecomptesWizard;
    m_frame->setPageWidget(QLatin1String(W::pgWelcome), buildWelcome());
    m_frame->setPageWidget(QLatin1String(W::pgProgress), buildProgress());
    m_frame->setPageWidget(QLatin1String(W::pgSummary), buildSummary());
    // Creates both actionsPage and actionsLog, so it has to come before the two setPageWidget()
    // calls that hand them to the frame.
    buildActions();
    m_frame->setPageWidget(QLatin1String(W::pgActions), actionsPage);
    m_frame->setPageWidget(QLatin1String(W::pgProgress2), actionsLog);
    m_frame->setPageWidget(QLatin1String(W::pgAllDone), buildAllDone());
    m_frame->setPageWidget(QLatin1String(W::pgDebug), buildDebug());
    m_frame->setPageWidget(QLatin1String(W::pgCharts), new QWidget);
    m_frame->setPageWidget(QLatin1String(W::pgErrors), buildErrors());

    // The wizard and its review work on the views inside the grids, so the grids must exist here
    // and must not be replaced afterwards without attaching the new view.
    m_wizard->attachPreBenefView(GPreBenef->view());
    m_wizard->review().attachSummaryView(Gresume->view());
    m_wizard->review().attachErrorsView(gErrors->view());
    m_wizard->review().attachDebugView(gDebug->view());
    // Lets the review keep the window responsive during long work. Clicks and close requests can
    // therefore be handled in the middle of a review operation.
    m_wizard->review().processEvents = [] { QCoreApplication::processEvents(); };
    connect(&m_wizard->wizard(), &ui::WizardModel::closeRequested, this, &QWidget::close);
    connect(m_wizard.get(), &DecomptesWizard::changed, this, &TFDecomptes::refresh);
    m_wizard->openPreBenef();
    m_wizard->WizardPageChanged();
    // Fills the controls from the wizard even if the two calls above raised no changed signal.
    refresh();
}

// After a normal close this is the second FormCloseQuery(), closeEvent() having made the first;
// the call here covers a window destroyed without a close event. The frame is deleted by hand
// because C++ destroys the members, m_wizard among them, before QWidget deletes its children, so
// the grids would otherwise outlive the data they display.
TFDecomptes::~TFDecomptes()
{
    m_wizard->FormCloseQuery();
    // The grids go before the rows and rules they show.
    delete m_frame;
}

// Builds the first page: calculation mode, period and the grid of beneficiaries to choose from.
// The controls get no values here; refresh() supplies them once the pages exist.
QWidget *TFDecomptes::buildWelcome()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;

    auto *mode = new QGroupBox(GMode);
    auto *modeLayout = new QVBoxLayout(mode);
    rbPrintFromLastClosure = new QRadioButton(RbLastClosure);
    rbRecalculate = new QRadioButton(RbRecalculate);
    BChargerResultats = button(BLoad);
    BChargerResultats->setToolTip(BLoadHint);
    modeLayout->addWidget(rbPrintFromLastClosure);
    modeLayout->addWidget(rbRecalculate);
    modeLayout->addWidget(BChargerResultats, 0, Qt::AlignLeft);
    top->addWidget(mode);

    auto *dates = new QGroupBox(GDates);
    auto *datesLayout = new QGridLayout(dates);
    EDateMin = new QDateEdit;
    EDateMax = new QDateEdit;
    for (QDateEdit *edit : {EDateMin, EDateMax}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    BLastQuarter = button(BQuarter);
    BLastSemester = button(BSemester);
    datesLayout->addWidget(new QLabel(LDateMin), 0, 0);
    datesLayout->addWidget(EDateMin, 0, 1);
    datesLayout->addWidget(BLastQuarter, 0, 2);
    datesLayout->addWidget(new QLabel(LDateMax), 1, 0);
    datesLayout->addWidget(EDateMax, 1, 1);
    datesLayout->addWidget(BLastSemester, 1, 2);
    ckUseNewCalculator = new QCheckBox(CkNewCalculator);
    datesLayout->addWidget(ckUseNewCalculator, 2, 0, 1, 3);
    top->addWidget(dates);
    top->addStretch();
    layout->addLayout(top);

    GPreBenef = new grid::DataGrid;
    GPreBenef->setObjectName(QStringLiteral("GPreBenef"));
    grid::GridView &view = GPreBenef->view();
    view.addColumn(column("idbeneficiaire", ColNumero, 60));
    grid::GridColumn english = column("enanglais", ColEnAnglais, 70);
    // Shown as a check box but still read-only, because column() made it so.
    english.checkBox = true;
    view.addColumn(english);
    view.addColumn(column("nom", ColNomBenef, 200));
    view.addColumn(column("comment_short", ColComment, 150));
    view.addColumn(column("nomartiste", ColNomArtiste, 130));
    view.addColumn(column("prenomartiste", ColPrenomArtiste, 110));
    view.addColumn(column("periodicity", ColPeriodicite, 80));
    view.addColumn(column("cloturemin", ColClotureMin, 160));
    view.addColumn(column("cloturemax", ColClotureMax, 160));
    GPreBenef->setMultiSelect(true);
    GPreBenef->setIncrementalSearch(true);
    GPreBenef->setFilterRowVisible(true);
    GPreBenef->setNavigatorVisible(false);
    GPreBenef->setToolTip(ColSelection);
    layout->addWidget(GPreBenef, 1);

    auto *buttons = new QHBoxLayout;
    BPreNone = button(BAucun);
    BPreSelected = button(BSelection);
    BPreSelected->setToolTip(BSelectionHint);
    BPreAll = button(BTous);
    for (QPushButton *b : {BPreNone, BPreSelected, BPreAll})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);

    // One connection covers both radio buttons. They share a group box, so Qt keeps them
    // exclusive: choosing rbRecalculate unchecks this one and the handler receives false. The mode
    // is the one choice on this page that does not pass through readEdits().
    connect(rbPrintFromLastClosure, &QRadioButton::toggled, this, [this](bool on) {
        if (!m_filling)
            m_wizard->setPrintFromLastClosure(on);
    });
    connect(BChargerResultats, &QPushButton::clicked, this, [this] {
        // Brings the wizard up to date with the controls before the load starts.
        readEdits();
        m_wizard->ChargerResultatsClick();
    });
    connect(BLastQuarter, &QPushButton::clicked, this, [this] { m_wizard->BLastQuarterClick(); });
    connect(BLastSemester, &QPushButton::clicked, this,
            [this] { m_wizard->BLastSemesterClick(); });
    // dateChanged also fires when refresh() sets a date. The m_filling test in readEdits() is what
    // stops that from writing half-updated values back.
    for (QDateEdit *edit : {EDateMin, EDateMax})
        connect(edit, &QDateEdit::dateChanged, this, [this] { readEdits(); });
    connect(ckUseNewCalculator, &QCheckBox::toggled, this, [this] { readEdits(); });
    connect(BPreNone, &QPushButton::clicked, this, [this] { m_wizard->BPreNoneClick(); });
    connect(BPreSelected, &QPushButton::clicked, this, [this] { m_wizard->BPreSelectedClick(); });
    connect(BPreAll, &QPushButton::clicked, this, [this] { m_wizard->BPreAllClick(); });
    return page;
}

// Builds the page shown during a calculation. Its labels and bars are passive: refresh() writes
// them from run().progress(), so they move only when the wizard signals a change.
QWidget *TFDecomptes::buildProgress()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    LAd = new QLabel(QStringLiteral("-"));
    LCtr = new QLabel(QStringLiteral("-"));
    LStatus = new QLabel;
    LStatus->setWordWrap(true);
    QFont bold = LStatus->font();
    bold.setBold(true);
    LStatus->setFont(bold);
    lSubStatus = new QLabel;
    LTime = new QLabel;
    form->addRow(LBenef, LAd);
    form->addRow(LContrat, LCtr);
    form->addRow(LStatus);
    form->addRow(lSubStatus);
    form->addRow(LDuree, LTime);
    ProgBar = bar();
    pbCtr = bar();
    pbPrj = bar();
    pbVentes = bar();
    Jauge = bar();
    // The bars above carry a text from the calculation; this gauge has none, and hiding the text
    // prevents a percentage from appearing.
    Jauge->setTextVisible(false);
    form->addRow(LProgression, ProgBar);
    form->addRow(LContrats, pbCtr);
    form->addRow(LProjets, pbPrj);
    form->addRow(LVentes, pbVentes);
    form->addRow(QString(), Jauge);
    BInterrupt = button(BInterrompre);
    auto *interrupt = new QHBoxLayout;
    interrupt->addWidget(BInterrupt);
    interrupt->addStretch();
    form->addRow(QString(), interrupt);
    // Passes the request to the calculation run and changes nothing on the page. The button is
    // greyed by refresh() once isRunning() is false.
    connect(BInterrupt, &QPushButton::clicked, this, [this] { m_wizard->run().interrupt(); });
    return page;
}

// Builds the review page: titles, date and print options above the grid of calculated statements.
// It needs the review's previewStatement to be settled already, and it connects its signals last
// so that filling the controls does not trigger them.
QWidget *TFDecomptes::buildSummary()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    auto *decompte = new QGroupBox(GDecompte);
    auto *form = new QFormLayout(decompte);
    ESousTitre = new QLineEdit;
    ESousTitreEn = new QLineEdit;
    EDateDecompte = new QDateEdit;
    EDateDecompte->setCalendarPopup(true);
    EDateDecompte->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    form->addRow(LSousTitre, ESousTitre);
    form->addRow(LSousTitreEn, ESousTitreEn);
    form->addRow(LDateDecompte, EDateDecompte);
    top->addWidget(decompte, 1);

    auto *options = new QGroupBox(GOptions);
    auto *grid = new QGridLayout(options);
    ckMasquerLignesATauxZero = new QCheckBox(CkTauxZero);
    ckMasquerLignesARemunerationNulle = new QCheckBox(CkRemNulle);
    ckShowSummary = new QCheckBox(CkSynthese);
    ckViewPeriods = new QCheckBox(CkPeriodes);
    ckSendEmailToRealAddress = new QCheckBox(CkRealAddress);
    cbMode = new QComboBox;
    // The position in this list is the value stored in the wizard's cbMode: 0 for Compact, 1 for
    // Détaillé, 2 for Brouillon. Inserting or reordering entries changes the meaning of the stored
    // numbers.
    cbMode->addItems({ModeCompact, ModeDetaille, ModeBrouillon});
    grid->addWidget(ckMasquerLignesATauxZero, 0, 0, 1, 2);
    grid->addWidget(ckMasquerLignesARemunerationNulle, 1, 0, 1, 2);
    grid->addWidget(ckShowSummary, 2, 0, 1, 2);
    grid->addWidget(ckViewPeriods, 0, 2);
    grid->addWidget(ckSendEmailToRealAddress, 1, 2);
    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(LMode));
    modeRow->addWidget(cbMode);
    modeRow->addStretch();
    grid->addLayout(modeRow, 2, 2);
    top->addWidget(options, 2);
    layout->addLayout(top);

    Gresume = new grid::DataGrid;
    Gresume->setObjectName(QStringLiteral("Gresume"));
    grid::GridView &view = Gresume->view();
    view.addColumn(column("nom", ColBenefs, 180));
    view.addColumn(column("comment_short", ColComment, 130));
    grid::GridColumn english = column("enanglais", ColEnAnglais, 70);
    english.checkBox = true;
    view.addColumn(english);
    view.addColumn(column("email", ColEmail, 150));
    grid::GridColumn order = column(SummaryRowSource::NumBonDeCommande, ColBonCommande, 140);
    // This column opts out of the read-only default; together with setEditable(true) below, that
    // lets the user type an order number.
    order.readOnly = false;
    view.addColumn(order);
    grid::GridColumn brut = column("brut", ColBrutCtr, 80);
    brut.kind = grid::ColumnKind::Float;
    brut.displayFormat = QStringLiteral("#,##0.00");
    brut.footerTotal = grid::TotalKind::Sum;
    view.addColumn(brut);
    grid::GridColumn solde = column("solde", ColSolde, 80);
    solde.kind = grid::ColumnKind::Float;
    solde.displayFormat = QStringLiteral("#,##0.00");
    view.addColumn(solde);
    view.addColumn(column(SummaryRowSource::Paiement, ColPay, 90));
    grid::GridColumn pay = column(SummaryRowSource::DoWePay, ColPayButtons, 170);
    pay.kind = grid::ColumnKind::Buttons;
    // The click handler passes payButtonClicked() a button number, not a caption, so a change of
    // order here has to be matched there.
    pay.buttons = {{QIcon(), BtnNon}, {QIcon(), BtnSeuil}, {QIcon(), BtnPayer}};
    view.addColumn(pay);
    // Without the printed statement (no translations) there is nothing to preview.
    grid::GridColumn preview = column("apercu", ColApercu, 160);
    preview.kind = grid::ColumnKind::Buttons;
    preview.buttons = {{QIcon(), BtnApercu}, {QIcon(), BtnApercuMail}};
    // Tested once, while the page is built. A previewStatement assigned after the window is
    // constructed would not make the column appear.
    preview.visible = bool(m_wizard->review().previewStatement);
    view.addColumn(preview);
    // These amounts start hidden but are full columns with a footer sum. The pairs hold pointers
    // to the caption constants, which avoids copying them, hence the dereference when the column
    // is made.
    for (const auto &[field, caption] :
         {std::pair{"brutp", &ColBrutP}, std::pair{"brutn", &ColBrutN},
          std::pair{"reserves", &ColReserves}, std::pair{"soldectr", &ColSolde},
          std::pair{"brutbenef", &ColBrutBenef}}) {
        grid::GridColumn hidden = column(field, *caption, 90, false);
        hidden.kind = grid::ColumnKind::Float;
        hidden.displayFormat = QStringLiteral("#,##0.00");
        hidden.footerTotal = grid::TotalKind::Sum;
        view.addColumn(hidden);
    }
    view.addColumn(column("nomsociete", ColSociete, 120, false));
    // Identifier fields carried along with each row. They are hidden, and their field name serves
    // as an untranslated caption.
    for (const char *hidden : {"idbeneficiaire", "idsociete", "idrealm", "idannuaires",
                               "idannuaires2", "disablenotifications"})
        view.addColumn(column(hidden, QString::fromLatin1(hidden), 80, false));
    Gresume->setMultiSelect(true);
    Gresume->setIncrementalSearch(true);
    Gresume->setEditable(true);
    Gresume->setGroupsAlwaysExpanded(true);
    Gresume->setFooterVisible(true);
    Gresume->setNavigatorVisible(false);
    Gresume->setToolTip(ColSelect);
    layout->addWidget(Gresume, 1);

    auto *buttons = new QHBoxLayout;
    BNone = button(BAucun);
    BAll = button(BTous);
    BSelected = button(BSelection);
    BSelected->setToolTip(BSelectionHint);
    lTime2 = new QLabel;
    lChecked = new QLabel;
    for (QPushButton *b : {BNone, BAll, BSelected})
        buttons->addWidget(b);
    buttons->addWidget(lChecked);
    buttons->addStretch();
    buttons->addWidget(lTime2);
    layout->addLayout(buttons);

    StatementReview &review = m_wizard->review();
    // Keeps the count under the grid in step with the ticks: with three rows checked the French
    // text reads "3 ligne(s) cochée(s)". The label stays blank until the first summaryChanged.
    connect(&review, &StatementReview::summaryChanged, this, [this, &review] {
        lChecked->setText(QString(CheckedCount).arg(review.checkedCount()));
    });
    connect(BNone, &QPushButton::clicked, this, [&review] { review.BNoneClick(); });
    connect(BAll, &QPushButton::clicked, this, [&review] { review.BAllClick(); });
    connect(BSelected, &QPushButton::clicked, this, [&review] { review.BSelectedClick(); });
    // The signal gives a row and a button number but no column, and two columns hold buttons:
    // number 0 could mean either "Non" or "Décompte". The column is therefore taken from the
    // tree's current cell, and whatever is not the apercu column is treated as a payment decision.
    connect(Gresume, &grid::DataGrid::rowButtonClicked, this, [this, &review](int row, int b) {
        // The buttons column under the mouse: the decision's or the preview's.
        const QModelIndex current = Gresume->treeView()->currentIndex();
        // Translates the tree's column position into an index of the view's column list. The
        // result can be negative, so it is tested before the view is asked for the column.
        const int column = Gresume->model()->viewColumn(current.column());
        if (column >= 0 && Gresume->view().column(column).fieldName == QLatin1String("apercu"))
            review.previewButtonClicked(row, b);
        else
            review.payButtonClicked(row, b);
    });
    connect(Gresume, &grid::DataGrid::rowDoubleClicked, this,
            [&review](int row) { review.summaryDoubleClick(row); });
    // textEdited reports typing only, not setText(), so refresh() does not set off these two
    // connections.
    for (QLineEdit *edit : {ESousTitre, ESousTitreEn})
        connect(edit, &QLineEdit::textEdited, this, [this] { readEdits(); });
    connect(EDateDecompte, &QDateEdit::dateChanged, this, [this] { readEdits(); });
    for (QCheckBox *check : {ckMasquerLignesATauxZero, ckMasquerLignesARemunerationNulle,
                             ckShowSummary, ckViewPeriods, ckSendEmailToRealAddress})
        connect(check, &QCheckBox::toggled, this, [this] { readEdits(); });
    // Connected after addItems(), which moves the index of an empty combo box from -1 to 0. With
    // the connection already in place, that move would call readEdits() before buildActions() has
    // created actionsPage, which readEdits() uses.
    connect(cbMode, &QComboBox::currentIndexChanged, this, [this] { readEdits(); });
    return page;
}

// Creates the page where the actions are chosen and the page that logs them, and gives the wizard
// the two callbacks it needs to use them. Unlike the other build methods it returns nothing; the
// constructor hands both pages to the frame.
void TFDecomptes::buildActions()
{
    actionsPage = new ActionsPage;
    actionsLog = new ActionsLogPage;
    actionsPage->ChargerFormatsExport(m_wizard->services().programFolder, m_wizard->notifier());
    // Set before textChanged is connected to readEdits() below. At this point refresh() has not
    // run yet, so readEdits() would overwrite the wizard's dates, titles and options with the
    // controls' initial values.
    actionsPage->setOutputFolder(m_wizard->EPdfPath);
    // Every action prints the statement first: without it the page offers nothing.
    actionsPage->setEnabled(m_wizard->printer() != nullptr);
    if (m_wizard->printer())
        m_wizard->printer()->setParentWidget(this);
    // The wizard's actionsChosen hook answers from this page, so a change of options has to make
    // the wizard evaluate its Next button again.
    connect(actionsPage, &ActionsPage::optionsChanged, this,
            [this] { m_wizard->MajBoutonSuivant(); });
    connect(actionsPage->EPdfPath, &QLineEdit::textChanged, this, [this] { readEdits(); });
    // The summary page and the actions page show the same "vrai(s) destinataire(s)" choice.
    connect(actionsPage->ckSendEmailToRealAddress, &QCheckBox::toggled, this, [this](bool on) {
        // refresh() sets this box too; without the test it would call itself again from here.
        if (m_filling)
            return;
        // Storing the choice first matters, because refresh() then copies this value to both check
        // boxes. Calling it with the old value would undo the user's click.
        m_wizard->ckSendEmailToRealAddress = on;
        refresh();
    });
    // A click on the summary page is passed on through the other box: its toggled handler stores
    // the value and refreshes. The round ends there, since m_filling is set during the refresh and
    // setChecked() with an unchanged state emits nothing.
    connect(ckSendEmailToRealAddress, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            actionsPage->ckSendEmailToRealAddress->setChecked(on);
    });
    connect(actionsLog, &ActionsLogPage::interruptRequested, this,
            [this] { m_wizard->interruptActions(); });
    // Both hooks capture this window. It owns the wizard, so they stay valid as long as the wizard
    // can call them.
    m_wizard->actionsChosen = [this] { return actionsPage->nextEnabled(); };
    m_wizard->runActions = [this] { runActions(); };
}

// Called by the wizard to carry out the chosen actions. It gathers the choices from the page, runs
// the actions to their end while the log page shows them as running, and then honours a close that
// was requested in the meantime.
void TFDecomptes::runActions()
{
    // The actions work from the wizard's fields as well as from the choice built below, so the
    // controls are copied over first.
    readEdits();
    DecomptesWizard::ActionsChoice choice;
    choice.options = actionsPage->options();
    choice.formatFile = actionsPage->formatFile();
    choice.outputFolder = actionsPage->outputFolder();
    DecomptesWizard *w = m_wizard.get();
    actionsLog->setRunning(true);
    m_wizard->runStatementActions(choice, actionsLog->receivers(),
                                  actionsLog->uploadReceivers([w] {
                                      return w->actionsInterrupted();
                                  }));
    actionsLog->setRunning(false);
    // closeEvent() refused the close while the actions were running and left this flag. Now that
    // they have returned, the same request is made again and can take the normal path.
    if (m_closeAfterActions)
        close();
}

QWidget *TFDecomptes::buildAllDone()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(AllDone);
    QFont font = label->font();
    // Enlarges a copy of the label's own font, so the family and style are kept: 9 points become
    // 13.
    font.setPointSize(font.pointSize() + 4);
    label->setFont(font);
    layout->addWidget(label);
    layout->addStretch();
    return page;
}

// Builds the trace page: a text filter above the grid of trace lines. The filtering itself is done
// by the review, which receives the new text at every change, so the grid only displays what the
// review leaves.
QWidget *TFDecomptes::buildDebug()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *search = new QHBoxLayout;
    EDebugSearch = new QLineEdit;
    EDebugSearch->setObjectName(QStringLiteral("EDebugSearch"));
    search->addWidget(new QLabel(LFilter));
    search->addWidget(EDebugSearch, 1);
    layout->addLayout(search);
    gDebug = new grid::DataGrid;
    gDebug->setObjectName(QStringLiteral("gDebug"));
    gDebug->view().addColumn(column("ser", ColSerial, 70));
    grid::GridColumn dt = column("dt", QStringLiteral("Dt"), 170);
    dt.kind = grid::ColumnKind::DateTime;
    // In the grid's format nn stands for minutes and mm for the month. This differs from the Qt
    // format given to the date edits, where the month is MM.
    dt.displayFormat = QStringLiteral("dd/mm/yyyy hh:nn:ss");
    gDebug->view().addColumn(dt);
    gDebug->view().addColumn(column("t", QStringLiteral("T"), 700));
    gDebug->setNavigatorVisible(false);
    gDebug->setColumnsFillWidth(true);
    layout->addWidget(gDebug, 1);
    connect(EDebugSearch, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_wizard->review().setDebugFilter(text); });
    return page;
}

// Builds the list of sales that raised a message, with totals, a filter row and a context menu to
// postpone sales. The label for an empty list sits above the grid and is shown or hidden each time
// the rows are reset.
QWidget *TFDecomptes::buildErrors()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    lNoErrors = new QLabel(ErrorsEmpty);
    lNoErrors->setAlignment(Qt::AlignCenter);
    // Disabling the label only greys its text; it has no behaviour to turn off.
    lNoErrors->setEnabled(false);
    layout->addWidget(lNoErrors);
    gErrors = new grid::DataGrid;
    layout->addWidget(gErrors, 1);
    gErrors->setObjectName(QStringLiteral("gErrors"));
    grid::GridView &view = gErrors->view();
    view.addColumn(column("idvente", ColNoVente, 70));
    view.addColumn(column("contrat", LContrat, 90));
    view.addColumn(column("typ", ColType, 80));
    view.addColumn(column("distributeur", ColDistributeur, 120));
    view.addColumn(column("typedistributeur", ColTypeDistributeur, 120));
    view.addColumn(column("pays", ColPays, 90));
    grid::GridColumn qte = column("qte", ColQte, 70);
    qte.footerTotal = grid::TotalKind::Sum;
    view.addColumn(qte);
    grid::GridColumn montant = column("montant", ColMontant, 90);
    montant.kind = grid::ColumnKind::Float;
    // At least two and at most eight decimals: 1.5 shows as 1.50, while 0.0012345 keeps its seven
    // decimals, so very small unit amounts do not appear as zero.
    montant.displayFormat = QStringLiteral("0.00######");
    montant.footerTotal = grid::TotalKind::Sum;
    view.addColumn(montant);
    view.addColumn(column("titre", ColTitre, 150));
    view.addColumn(column("support", ColSupport, 150));
    view.addColumn(column("msg", ColMessage, 420));
    view.addColumn(column("idcontrat", ColNoCtr, 70, false));
    view.addColumn(column("idtitre", QStringLiteral("idtitre"), 70, false));
    view.addColumn(column("idsupport", QStringLiteral("idsupport"), 70, false));
    // Column 0 is idvente, the first one added, and its footer counts the rows. A column changed
    // after being added has to be announced with columnChanged(); the others are completed before
    // addColumn() and need no such call.
    view.columnRef(0).footerTotal = grid::TotalKind::Count;
    view.columnChanged(0);
    // The totals are tied to columns by field name, so renaming montant or qte above means
    // renaming them here too.
    view.setGroupTotals({{QStringLiteral("montant"), grid::TotalKind::Sum},
                         {QStringLiteral("qte"), grid::TotalKind::Sum}});
    // The column argument is ignored, so a notice is greyed across its whole row and stands apart
    // from real errors. The hook uses m_wizard, which is one more reason for the destructor to
    // delete the frame first.
    view.setStyleHook([this](int row, int) {
        return m_wizard->review().isNotice(row) ? grid::CellStyle(grid::CellStyleFlag::GreyItalic)
                                                : grid::CellStyle();
    });
    gErrors->setMultiSelect(true);
    gErrors->setFilterRowVisible(true);
    gErrors->setFilterDelay(500);
    gErrors->setFooterVisible(true);
    gErrors->setNavigatorVisible(false);
    connect(gErrors, &grid::DataGrid::rowDoubleClicked, this, &TFDecomptes::errorDoubleClicked);
    connect(gErrors, &grid::DataGrid::cellContextMenuRequested, this,
            [this](int, int, const QPoint &pos) {
                QMenu menu(this);
                QAction *postpone = menu.addAction(APostpone);
                postpone->setToolTip(APostponeHint);
                postpone->setStatusTip(APostponeHint);
                // exec() blocks until the menu closes and returns null when it is dismissed, which
                // cannot equal postpone, so nothing happens in that case.
                if (menu.exec(pos) == postpone)
                    aPostponeSalesExecute();
            });
    // Tied to the reset of the rows, not to a calculation ending, so the label also follows
    // reloads. Until the first reset it keeps its initial, visible state.
    connect(&m_wizard->review().errors(), &grid::RowSource::reset, this,
            [this] { lNoErrors->setVisible(m_wizard->review().errors().rowCount() == 0); });
    return page;
}

// Passes the review the row and the field name of the cell that was double-clicked, so that its
// response can depend on the column. The signal carries no column, hence the look at the current
// cell; when that matches no column of the view, the click is dropped.
void TFDecomptes::errorDoubleClicked(int row)
{
    const QModelIndex current = gErrors->treeView()->currentIndex();
    const int viewColumn = gErrors->model()->viewColumn(current.column());
    if (viewColumn < 0)
        return;
    m_wizard->review().errorDoubleClick(row, gErrors->view().column(viewColumn).fieldName);
}

// Gives the wizard a function that asks for the new date, leaving it to the wizard whether and
// when to open the dialog. An empty optional tells it that the user gave no date.
void TFDecomptes::aPostponeSalesExecute()
{
    m_wizard->aPostponeSalesExecute([this]() -> std::optional<QDate> {
        TFAskDate dialog(this);
        dialog.setWindowTitle(PostponeCaption);
        dialog.l1->setText(PostponePrompt);
        // Accepting the dialog with the field left blank counts as a cancel, so no date is made up
        // for the sales.
        if (dialog.exec() != QDialog::Accepted || dialog.EDate->text().isEmpty())
            return std::nullopt;
        return dialog.EDate->date();
    });
}

// Copies the controls of several pages into the wizard in one go, whichever of them changed, so
// all pages have to exist. The calculation mode is absent because its radio button calls
// setPrintFromLastClosure() directly.
void TFDecomptes::readEdits()
{
    // During refresh() some controls still hold old values. If setting EDateMin came through here,
    // the old EDateMax would be written to the wizard before refresh() had read the new one, and
    // the new date would be lost.
    if (m_filling)
        return;
    DecomptesWizard &w = *m_wizard;
    w.EDateMin = EDateMin->date();
    w.EDateMax = EDateMax->date();
    w.ckUseNewCalculator = ckUseNewCalculator->isChecked();
    w.ESousTitre = ESousTitre->text();
    w.ESousTitreEn = ESousTitreEn->text();
    w.EDateDecompte = EDateDecompte->date();
    w.ckMasquerLignesATauxZero = ckMasquerLignesATauxZero->isChecked();
    w.ckMasquerLignesARemunerationNulle = ckMasquerLignesARemunerationNulle->isChecked();
    w.ckShowSummary = ckShowSummary->isChecked();
    w.ckViewPeriods = ckViewPeriods->isChecked();
    w.ckSendEmailToRealAddress = ckSendEmailToRealAddress->isChecked();
    w.cbMode = cbMode->currentIndex();
    w.EPdfPath = actionsPage->outputFolder();
}

// Shows the wizard's state in the controls, the reverse of readEdits(). A value changed in a
// control but not yet copied to the wizard is overwritten here, which is why the edit handlers
// copy at once.
void TFDecomptes::refresh()
{
    m_filling = true;
    DecomptesWizard &w = *m_wizard;
    rbPrintFromLastClosure->setChecked(w.printFromLastClosure());
    // Both calls are needed. Qt refuses to uncheck the checked button of an exclusive group, so
    // when the mode is a free period the line above may do nothing, and checking this button is
    // what releases the other.
    rbRecalculate->setChecked(!w.printFromLastClosure());
    EDateMin->setEnabled(w.isDateMinEnabled());
    EDateMin->setDate(w.EDateMin);
    EDateMax->setDate(w.EDateMax);
    ckUseNewCalculator->setChecked(w.ckUseNewCalculator);
    ESousTitre->setText(w.ESousTitre);
    ESousTitreEn->setText(w.ESousTitreEn);
    EDateDecompte->setDate(w.EDateDecompte);
    ckMasquerLignesATauxZero->setChecked(w.ckMasquerLignesATauxZero);
    ckMasquerLignesARemunerationNulle->setChecked(w.ckMasquerLignesARemunerationNulle);
    ckShowSummary->setChecked(w.ckShowSummary);
    ckViewPeriods->setChecked(w.ckViewPeriods);
    ckSendEmailToRealAddress->setChecked(w.ckSendEmailToRealAddress);
    actionsPage->ckSendEmailToRealAddress->setChecked(w.ckSendEmailToRealAddress);
    cbMode->setCurrentIndex(w.cbMode);
    // Written only when it differs, so a refresh in the middle of typing leaves the path field
    // alone.
    if (actionsPage->outputFolder() != w.EPdfPath)
        actionsPage->setOutputFolder(w.EPdfPath);
    // Without a measured time the label is blank instead of showing the sentence with nothing
    // after it.
    lTime2->setText(w.lTime2.isEmpty() ? QString() : QString(LDureeCalcul).arg(w.lTime2));

    const CalculationRun::Progress &p = w.run().progress();
    LAd->setText(p.LAd.isEmpty() ? QStringLiteral("-") : p.LAd);
    LCtr->setText(p.LCtr.isEmpty() ? QStringLiteral("-") : p.LCtr);
    LStatus->setText(p.LStatus);
    lSubStatus->setText(p.lSubStatus);
    LTime->setText(p.LTime);
    showBar(ProgBar, p.ProgBar);
    showBar(pbCtr, p.pbCtr);
    showBar(pbPrj, p.pbPrj);
    showBar(pbVentes, p.pbVentes);
    // Before the server gives a maximum the gauge shows nothing done.
    Jauge->setRange(0, qMax(p.gaugeMaximum, 1));
    // Unlike showBar(), an unknown maximum forces the value to 0 whatever was reported: maximum 0
    // with value 7 gives an empty gauge, and maximum 200 with value 250 gives a full one at 200.
    Jauge->setValue(p.gaugeMaximum > 0 ? qBound(0, p.gaugeValue, p.gaugeMaximum) : 0);
    BInterrupt->setEnabled(w.run().isRunning());
    // Has to be reached on every path. An early return added above would leave the flag set, and
    // the window would then ignore the user's changes.
    m_filling = false;
}

// Restores the saved settings and position at the first show only; later shows, for instance after
// being hidden, keep the current state. It is done here and not in the constructor because the
// window gets its QMdiSubWindow parent after it is built.
void TFDecomptes::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_restored)
        return;
    m_restored = true;
    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    m_wizard->loadForm(settings);
    const QRect rect = settings.value(QStringLiteral("FDecomptes/geometry")).toRect();
    // Inside an MDI area the sub-window carries the position and size, so the geometry is applied
    // to it. closeEvent() makes the same choice, which keeps the saved and restored coordinates in
    // the same system.
    QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
    // With nothing saved the rectangle is null and has width 0, so the default geometry stays. The
    // test also rejects a tiny saved window: both sides must exceed 100.
    if (rect.width() > 100 && rect.height() > 100)
        frame->setGeometry(rect);
}

// Refuses the close while statement actions are running, because runActions() is still on the call
// stack and using the wizard. Otherwise it saves the form and lets the window go, and its deletion
// follows from WA_DeleteOnClose.
void TFDecomptes::closeEvent(QCloseEvent *event)
{
    if (m_wizard->actionsRunning()) {
        // The actions stop at the next beneficiary or file; the window closes then.
        m_wizard->interruptActions();
        // Read by runActions() when the actions return; it then calls close() again, so the user
        // does not have to repeat the request.
        m_closeAfterActions = true;
        event->ignore();
        return;
    }
    // Must come before saveForm(), which saves the wizard's fields and not the controls.
    readEdits();
    m_wizard->FormCloseQuery();
    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    m_wizard->saveForm(settings);
    QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
    // The key and the settings names have to match those read in showEvent(), or the position is
    // not found again.
    settings.setValue(QStringLiteral("FDecomptes/geometry"), frame->geometry());
    event->accept();
}
