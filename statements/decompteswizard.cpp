/*
 * Drives the statements wizard from the choice of beneficiaries to the actions on their
 * statements. The wizard model's callbacks lead into the private handlers: Next on the welcome
 * page starts the calculation run, whose finished signal loads the results into the summary, and
 * the checked summary rows then feed the actions. m_shownCalculation ties the summary, the
 * closure, the exports and the synthesis workbook to one run, so it is set before
 * ChargerResultats() reads it. MajBoutonSuivant() derives the Next and Back buttons from the
 * current page, the calculation run and m_actions, and is called again whenever one of these
 * changes.
 */
#include "statements/decompteswizard.h"

#include "statements/etatsynthese.h"
#include "statements/printedstatementhost.h"
#include "statements/salespostponement.h"
#include "statements/statementexports.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QSettings>

#include <algorithm>
#include <climits>

namespace {

using ui::ResourceString;

const ResourceString PgWelcome("@Decomptes.pgWelcome", "Décomptes de royalties");
const ResourceString PgWelcomeDesc("@Decomptes.pgWelcome_Desc",
                                   "Choisissez les bénéficiaires et la période à calculer");
const ResourceString PgProgress("@Decomptes.pgProgress", "Calcul des décomptes");
const ResourceString PgProgressDesc("@Decomptes.pgProgress_Desc",
                                    "Le serveur calcule les décomptes des bénéficiaires choisis");
const ResourceString PgSummary("@Decomptes.pgSummary", "Synthèse des soldes");
const ResourceString PgSummaryDesc("@Decomptes.pgSummary_Desc",
                                   "Cochez les bénéficiaires à traiter et décidez du paiement");
const ResourceString PgActions("@Decomptes.pgActions", "Actions");
const ResourceString PgProgress2("@Decomptes.pgProgress2", "Exécution des actions");
const ResourceString PgAllDone("@Decomptes.pgAllDone", "Terminé");
const ResourceString PgAllDoneDesc("@Decomptes.pgAllDone_Desc",
                                   "Tous les traitements sont terminés");
const ResourceString PgDebug("@Decomptes.pgDebug", "Debug");
const ResourceString PgCharts("@Decomptes.pgCharts", "Graphiques");
const ResourceString PgErrors("@Decomptes.pgErrors", "Liste des erreurs recontrées");
const ResourceString PgErrorsDesc(
    "@Decomptes.pgErrors_Desc",
    "Vous pouvez double-cliquer sur une cellule pour ouvrir soit la vente, soit le contrat, soit "
    "le titre, soit le support.");
const ResourceString BVoirErreurs("@Decomptes.BVoirErreurs", "Voir les erreurs");
const ResourceString BEtatsSynthese("@Decomptes.BEtatsSynthese", "États de synthèse");
const ResourceString BDebug("@Decomptes.BDebug", "Debug");
const ResourceString BReloadCode("@Decomptes.BReloadCode", "Reload code");
const ResourceString BPreFlight("@Decomptes.BPreFlight", "Pre-flight checks");
const ResourceString InfoErrors("@Decomptes.InfoErrors", "Des erreurs ont été détectées !");
const ResourceString NoSelection("@Decomptes.NoSelection",
                                 "Vous devez sélectionner au moins une ligne");
// %1 takes the sales left in place and %2 those moved, in the order of the arg() calls in
// aPostponeSalesExecute().
const ResourceString LockedSales(
    "@Decomptes.LockedSales",
    "%1 vente(s) d'imports verrouillés n'ont pas été reportées ; %2 vente(s) reportée(s).");

// The inner join keeps beneficiaries with at least one active contract, and brings the earliest
// and latest last closing date among those contracts. The left joins keep beneficiaries without an
// artist or a directory entry; COALESCE turns the missing language choice into false. The id ends
// the sort so that equal names keep a fixed order.
const char *const PreBenefSql =
    "SELECT b.idbeneficiaire, COALESCE(a.wantsenglish, false) AS enanglais, b.nom, "
    "b.comment_short, ar.nom AS nomartiste, ar.prenom AS prenomartiste, b.periodicity, "
    "x.cloturemin, x.cloturemax "
    "FROM beneficiaires b "
    "JOIN (SELECT lcb.idbeneficiaire, MIN(c.datedernierecloture) AS cloturemin, "
    "MAX(c.datedernierecloture) AS cloturemax FROM liencontratbenef lcb "
    "JOIN contrats c USING (idcontrat) WHERE c.isactive GROUP BY lcb.idbeneficiaire) x "
    "USING (idbeneficiaire) "
    "LEFT JOIN artists ar ON ar.idad = b.idad "
    "LEFT JOIN public.annuaire a ON a.idannuaire = b.idannuaire_main "
    "ORDER BY upper(b.nom), b.idbeneficiaire";

// Shared by loadForm() and saveForm(); renaming it would make the values already stored
// unreachable.
const QString FormGroup = QStringLiteral("FDecomptes");

} // namespace

DecomptesWizard::DecomptesWizard(db::Connection &shared, Notifier &notifier, Services services,
                                 std::unique_ptr<CalculationRun> run, QObject *parent)
    : QObject(parent)
    , m_connection(shared)
    , m_notifier(notifier)
    , m_services(std::move(services))
    , m_run(std::move(run))
    , m_review(shared, m_services.openRecord)
    , m_closure(shared, {})
{
    // A caller can supply its own clock, which fixes the default dates and the period buttons;
    // without one the system date serves. It must be set before today() is called further down.
    if (!m_services.today)
        m_services.today = [] { return QDate::currentDate(); };
    m_wizard.addPage(QLatin1String(pgWelcome), PgWelcome, PgWelcomeDesc);
    m_wizard.addPage(QLatin1String(pgProgress), PgProgress, PgProgressDesc);
    m_wizard.addPage(QLatin1String(pgSummary), PgSummary, PgSummaryDesc);
    m_wizard.addPage(QLatin1String(pgActions), PgActions);
    m_wizard.addPage(QLatin1String(pgProgress2), PgProgress2);
    m_wizard.addPage(QLatin1String(pgAllDone), PgAllDone, PgAllDoneDesc);
    m_wizard.addPage(QLatin1String(pgDebug), PgDebug);
    m_wizard.addPage(QLatin1String(pgCharts), PgCharts);
    m_wizard.addPage(QLatin1String(pgErrors), PgErrors, PgErrorsDesc);
    // These pages stay out of the Next and Back path until a button or the info panel opens them.
    for (const char *hidden : {pgDebug, pgCharts, pgErrors})
        m_wizard.setPageVisible(QLatin1String(hidden), false);
    m_wizard.setButtonVisible(ui::WizardButton::Help, false);
    m_wizard.addCustomButton(QLatin1String(bVoirErreurs), BVoirErreurs);
    m_wizard.addCustomButton(QLatin1String(bEtatsSynthese), BEtatsSynthese);
    m_wizard.addCustomButton(QLatin1String(bDebug), BDebug);
    m_wizard.addCustomButton(QLatin1String(bReloadCode), BReloadCode);
    m_wizard.addCustomButton(QLatin1String(bPreFlight), BPreFlight);
    // Both buttons depend on an optional service, so they are enabled here once, according to
    // whether the function was given.
    m_wizard.setCustomButtonEnabled(QLatin1String(bReloadCode),
                                    bool(m_services.reloadStatementsCode));
    m_wizard.setCustomButtonEnabled(QLatin1String(bPreFlight),
                                    bool(m_services.openPreFlightChecks));
    m_wizard.setInfoPanelText(InfoErrors);

    m_wizard.onButtonClick = [this](ui::WizardButton which, bool &handled) {
        WizardButtonClick(which, handled);
    };
    m_wizard.onPageChanging = [this](const QString &page, bool &allow) {
        WizardPageChanging(page, allow);
    };
    m_wizard.onPageChanged = [this] { WizardPageChanged(); };
    m_wizard.onCustomButtonClick = [this](const QString &name) { CustomButtonClick(name); };
    m_wizard.onInfoPanelClick = [this](bool &handled) { InfoPanelClick(handled); };

    // The run is used without a null check here and on the welcome page, so the constructor must
    // receive one.
    connect(m_run.get(), &CalculationRun::progressChanged, this, &DecomptesWizard::changed);
    connect(m_run.get(), &CalculationRun::finished, this,
            &DecomptesWizard::calculationFinished);
    connect(&m_review, &StatementReview::summaryChanged, this,
            &DecomptesWizard::MajBoutonSuivant);

    if (m_services.translations) {
        m_printer = std::make_unique<ImprimerDecompte>(shared, *m_services.translations, notifier);
        m_printer->setProgramVersion(m_services.programVersion);
        // The options are read again at each preview, so a change made on the page since the last
        // one is taken into account.
        m_review.previewStatement = [this](const StatementReview::Row &row, QChar letter) {
            m_printer->setOptions(printOptions(EPdfPath));
            try {
                (*m_printer)(row.idsociete, row.idbeneficiaire, row.decision, row.orderNumber,
                             QString(letter));
            } catch (const std::exception &) {
                // The printed statement has shown its error.
            }
        };
    }

    // m_preView points to this built-in view until attachPreBenefView() replaces it, so the
    // selection methods work with no window attached.
    m_ownPreView.setKeyField(QStringLiteral("idbeneficiaire"));
    m_ownPreView.setSource(&m_preBenef);

    // Starting values: loadForm() may replace the period and the PDF folder later, while the
    // statement date is not stored and starts from today each time.
    EDateDecompte = m_services.today();
    EDateMin = EDateMax = m_services.today();
    EPdfPath = m_services.documentsFolder;
    WizardPageChanged();
}

DecomptesWizard::~DecomptesWizard()
{
    // The run reports to this object, so it is stopped before the members are destroyed.
    FormCloseQuery();
}

// --- Welcome page

void DecomptesWizard::setPrintFromLastClosure(bool on)
{
    m_printFromLastClosure = on;
    emit changed();
}

QPair<QDate, QDate> DecomptesWizard::lastQuarter(const QDate &today)
{
    // The month gives the current quarter as 0 to 3, and the case returns the one before. For 15
    // August, (8 - 1) / 3 is 2, hence 1 April to 30 June. In the first quarter the period falls in
    // the previous year: 10 February 2024 gives 1 October to 31 December 2023.
    const int year = today.year();
    switch ((today.month() - 1) / 3) {
    case 0:
        return {QDate(year - 1, 10, 1), QDate(year - 1, 12, 31)};
    case 1:
        return {QDate(year, 1, 1), QDate(year, 3, 31)};
    case 2:
        return {QDate(year, 4, 1), QDate(year, 6, 30)};
    default:
        return {QDate(year, 7, 1), QDate(year, 9, 30)};
    }
}

QPair<QDate, QDate> DecomptesWizard::lastSemester(const QDate &today)
{
    // Up to June the last complete half-year is July to December of the previous year; from July
    // on it is January to June of the same year.
    const int year = today.year();
    if (today.month() < 7)
        return {QDate(year - 1, 7, 1), QDate(year - 1, 12, 31)};
    return {QDate(year, 1, 1), QDate(year, 6, 30)};
}

void DecomptesWizard::BLastQuarterClick()
{
    const auto [from, to] = lastQuarter(m_services.today());
    EDateMin = from;
    EDateMax = to;
    emit changed();
}

void DecomptesWizard::BLastSemesterClick()
{
    const auto [from, to] = lastSemester(m_services.today());
    EDateMin = from;
    EDateMax = to;
    emit changed();
}

// The wizard keeps a plain pointer and takes no ownership: the view must outlive its use here or
// be replaced by another. Rows checked in the former view are not carried over.
void DecomptesWizard::attachPreBenefView(grid::GridView &view)
{
    disconnect(m_preView, nullptr, this, nullptr);
    m_preView = &view;
    view.setKeyField(QStringLiteral("idbeneficiaire"));
    view.setSource(&m_preBenef);
    MajBoutonSuivant();
}

void DecomptesWizard::openPreBenef()
{
    // The selection is cleared before the rows under it change, and again afterwards so that the
    // new list opens with nothing checked. A database error is left to the caller; the former rows
    // then remain, unchecked.
    m_preView->clearSelection();
    m_preBenef.setResult(m_connection.exec(QString::fromLatin1(PreBenefSql)));
    BPreNoneClick();
    MajBoutonSuivant();
    emit changed();
}

void DecomptesWizard::BPreNoneClick()
{
    m_preView->clearSelection();
}

void DecomptesWizard::BPreAllClick()
{
    m_preView->selectAll(true);
}

void DecomptesWizard::BPreSelectedClick()
{
    // A negative focused row means that there is none. The row is added to those already checked.
    if (m_preView->focusedRow() >= 0)
        m_preView->setRowSelected(m_preView->focusedRow(), true);
}

QList<int> DecomptesWizard::chosenBeneficiaries() const
{
    // Selected and focused rows are row numbers of the query result, turned into beneficiary ids
    // here. The list is empty when nothing is checked and no row has the focus.
    QList<int> keys;
    const db::Result &rows = m_preBenef.result();
    for (int row : m_preView->selectedRows())
        keys << rows.toInt(row, u"idbeneficiaire");
    if (keys.isEmpty() && m_preView->focusedRow() >= 0)
        keys << rows.toInt(m_preView->focusedRow(), u"idbeneficiaire");
    return keys;
}

CalculationRun::Choice DecomptesWizard::choice() const
{
    CalculationRun::Choice c;
    // Printing from the last closure and recalculating exclude each other. dateMin is passed in
    // both modes, even when its field is disabled, whereas printOptions() leaves it null in the
    // first.
    c.recalculate = !m_printFromLastClosure;
    c.dateMin = EDateMin;
    c.dateMax = EDateMax;
    c.newModule = ckUseNewCalculator;
    c.beneficiaries = chosenBeneficiaries();
    return c;
}

void DecomptesWizard::ChargerResultatsClick()
{
    try {
        // The results the tables hold are those of this user's newest successful run.
        db::Query last("SELECT idcalculation FROM calculations WHERE username = session_user "
                       "AND reason = 'Ok' ORDER BY idcalculation DESC LIMIT 1");
        const db::Result row = m_connection.exec(last);
        // 0 stands for no calculation when this user has no successful run; the loading goes on
        // all the same.
        m_shownCalculation = row.rowCount() > 0 ? row.toInt(0, 0) : 0;
        ChargerResultats();
    } catch (const db::DbError &error) {
        m_notifier.showError(error.message());
    }
}

void DecomptesWizard::ChargerResultats()
{
    // Expects m_shownCalculation to be up to date, so that closing a beneficiary concerns the run
    // on display. Database errors go to the two callers, which show them; the summary page is
    // opened after the load and so is not reached in that case.
    m_closure.setCalculation(m_shownCalculation);
    m_review.loadSummary();
    m_wizard.setPageVisible(QLatin1String(pgSummary), true);
    m_wizard.setCurrentPage(QLatin1String(pgSummary));
    emit changed();
}

// --- Page flow

void DecomptesWizard::WizardButtonClick(ui::WizardButton which, bool &handled)
{
    const QString page = m_wizard.currentPage();
    // Debug and errors are side pages placed after pgAllDone, so stepping back in page order would
    // lead there and not to the summary they were opened from. The current page is changed first,
    // then both are hidden again.
    if (which == ui::WizardButton::Back &&
        (page == QLatin1String(pgDebug) || page == QLatin1String(pgErrors))) {
        handled = true;
        m_wizard.setCurrentPage(QLatin1String(pgSummary));
        m_wizard.setPageVisible(QLatin1String(pgDebug), false);
        m_wizard.setPageVisible(QLatin1String(pgErrors), false);
        return;
    }
    if (which != ui::WizardButton::Next)
        return;
    // Setting handled replaces the wizard's own step: the calculation and the actions choose the
    // next page themselves, and may stay on this one.
    if (page == QLatin1String(pgWelcome)) {
        handled = true;
        startCalculation();
    } else if (page == QLatin1String(pgActions)) {
        handled = true;
        if (runActions)
            runActions();
    }
}

void DecomptesWizard::WizardPageChanging(const QString &page, bool &allow)
{
    if (page != QLatin1String(pgErrors))
        return;
    // The rows are opened before the page is entered; on a database error the change is refused
    // and the user stays where they were.
    try {
        m_review.openErrors();
    } catch (const db::DbError &error) {
        m_notifier.showError(error.message());
        allow = false;
    }
}

void DecomptesWizard::WizardPageChanged()
{
    const QString page = m_wizard.currentPage();
    const bool summary = page == QLatin1String(pgSummary);
    // Errors are counted on the summary page alone. If the count itself fails, its message is
    // shown and the page behaves as if there were none, with the button and the panel hidden.
    bool errors = false;
    if (summary) {
        try {
            errors = m_review.errorCount() > 0;
        } catch (const db::DbError &error) {
            m_notifier.showError(error.message());
        }
    }
    m_wizard.setCustomButtonVisible(QLatin1String(bVoirErreurs), errors);
    m_wizard.setInfoPanelVisible(errors);
    m_wizard.setCustomButtonVisible(QLatin1String(bEtatsSynthese), summary);
    m_wizard.setCustomButtonVisible(QLatin1String(bDebug), summary);
    m_wizard.setCustomButtonVisible(QLatin1String(bPreFlight), page == QLatin1String(pgWelcome));
    m_wizard.setButtonEnabled(ui::WizardButton::Next, true);
    MajBoutonSuivant();
}

// The first matching case decides, so running actions block Next whatever the page. The actions
// page needs the window's actionsChosen callback, the summary at least one checked row, and the
// welcome page a loaded list with no calculation running. It does not require a checked
// beneficiary there, since choice() falls back on the focused one.
void DecomptesWizard::MajBoutonSuivant()
{
    const QString page = m_wizard.currentPage();
    bool next = true;
    if (m_actions)
        next = false; // the actions run
    else if (page == QLatin1String(pgActions))
        next = actionsChosen && actionsChosen();
    else if (page == QLatin1String(pgSummary))
        next = m_review.checkedCount() > 0;
    else if (page == QLatin1String(pgWelcome))
        next = m_preBenef.rowCount() > 0 && !m_run->isRunning();
    else if (page == QLatin1String(pgProgress))
        next = false; // the summary opens by itself when the run succeeds
    else
        next = m_wizard.nextVisible(m_wizard.currentIndex()) >= 0;
    m_wizard.setButtonEnabled(ui::WizardButton::Next, next);
    // Back leads somewhere, and not to the welcome page while the run uses its choices.
    const bool special = page == QLatin1String(pgDebug) || page == QLatin1String(pgErrors);
    // The two side pages keep Back even with no visible page before them, because
    // WizardButtonClick() handles it. Running actions block it everywhere.
    m_wizard.setButtonEnabled(
        ui::WizardButton::Back,
        (special || m_wizard.previousVisible(m_wizard.currentIndex()) >= 0) &&
            !(page == QLatin1String(pgProgress) && m_run->isRunning()) && !m_actions);
}

void DecomptesWizard::CustomButtonClick(const QString &name)
{
    try {
        if (name == QLatin1String(bVoirErreurs)) {
            showErrors();
        } else if (name == QLatin1String(bEtatsSynthese)) {
            EtatsSyntheseClick();
        } else if (name == QLatin1String(bDebug)) {
            // The rows are opened before the page is shown, so a database error ends in the catch
            // below with the current page unchanged.
            m_review.openDebug();
            m_wizard.setPageVisible(QLatin1String(pgDebug), true);
            m_wizard.setCurrentPage(QLatin1String(pgDebug));
        } else if (name == QLatin1String(bReloadCode)) {
            if (m_services.reloadStatementsCode)
                m_services.reloadStatementsCode();
        } else if (name == QLatin1String(bPreFlight)) {
            // The file name is appended directly to the folder, which therefore has to end with
            // its separator.
            if (m_services.openPreFlightChecks)
                m_services.openPreFlightChecks(m_services.programFolder +
                                               QStringLiteral("PreFlightChecks.xml"));
        }
    } catch (const db::DbError &error) {
        m_notifier.showError(error.message());
    }
}

void DecomptesWizard::InfoPanelClick(bool &handled)
{
    handled = true;
    showErrors();
}

void DecomptesWizard::showErrors()
{
    // The page is made visible before it becomes current; its rows are opened by
    // WizardPageChanging().
    m_wizard.setPageVisible(QLatin1String(pgErrors), true);
    m_wizard.setCurrentPage(QLatin1String(pgErrors));
}

// --- Calculation

void DecomptesWizard::startCalculation()
{
    // A refusal or a database error at this stage leaves the pages, the previous results and the
    // run untouched.
    try {
        if (!m_run->confirmStart()) {
            m_wizard.setCurrentPage(QLatin1String(pgWelcome));
            return;
        }
    } catch (const db::DbError &error) {
        m_notifier.showError(error.message());
        return;
    }
    // The choices are read once, before the page changes, and the run works from this copy.
    const CalculationRun::Choice chosen = choice();
    m_wizard.setPageVisible(QLatin1String(pgProgress), true);
    m_wizard.setCurrentPage(QLatin1String(pgProgress));
    // The summary and the errors belong to the previous run, so they leave the path and the error
    // rows are closed before the new run starts.
    m_wizard.setPageVisible(QLatin1String(pgSummary), false);
    m_wizard.setPageVisible(QLatin1String(pgErrors), false);
    m_review.closeErrors();
    m_run->start(chosen);
    // Called after the start so that Back takes the running state into account.
    MajBoutonSuivant();
}

void DecomptesWizard::calculationFinished(bool succeeded)
{
    // A failed or stopped run keeps the progress page, and m_shownCalculation still names the
    // earlier results.
    if (!succeeded) {
        MajBoutonSuivant();
        emit changed();
        return;
    }
    m_wizard.setPageVisible(QLatin1String(pgSummary), true);
    m_wizard.setPageVisible(QLatin1String(pgProgress), false);
    lTime2 = m_run->progress().LTime;
    emit changed();
    // Must come before ChargerResultats(), which hands this number to the closure.
    m_shownCalculation = m_run->idCalculation();
    try {
        ChargerResultats();
    } catch (const db::DbError &error) {
        m_notifier.showError(error.message());
    }
    // The error button and the info panel depend on the rows just loaded, so they are worked out
    // again here, even after a failed load.
    WizardPageChanged();
    emit changed();
}

void DecomptesWizard::FormCloseQuery()
{
    // Can be called more than once: the destructor calls it too, and finds nothing to stop if the
    // window already did.
    if (m_run && m_run->isRunning())
        m_run->stopAndWait();
}

// --- Statement actions

ImprimerDecompte::Options DecomptesWizard::printOptions(const QString &pdfFolder) const
{
    static const char *const Modes[] = {"Compact", "Détaillé", "Brouillon"};
    ImprimerDecompte::Options options;
    // An index outside the list is brought back to the nearest mode: -1 gives "Compact" and 5
    // gives "Brouillon". The upper bound has to follow the size of Modes.
    options.mode = QString::fromUtf8(Modes[qBound(0, cbMode, 2)]);
    options.showSummary = ckShowSummary;
    options.viewPeriods = ckViewPeriods;
    options.hideZeroRate = ckMasquerLignesATauxZero;
    options.hideZeroAmount = ckMasquerLignesARemunerationNulle;
    options.subtitle = ESousTitre;
    options.subtitleEn = ESousTitreEn;
    options.statementDate = EDateDecompte.toString(QStringLiteral("dd/MM/yyyy"));
    // A null start date tells the printing that the period begins at the last closure, not at a
    // chosen day.
    options.dateMin = m_printFromLastClosure ? QDate() : EDateMin;
    options.dateMax = EDateMax;
    options.pdfFolder = pdfFolder;
    return options;
}

QList<ActionRow> DecomptesWizard::actionRows()
{
    const grid::GridView &view = m_review.summaryView();
    QList<int> checked(view.selectedRows().begin(), view.selectedRows().end());
    // Rows hidden by the filter have a negative view row and are sorted as INT_MAX; the stable
    // sort keeps them in their selection order. Checked rows 4, 7 and 2, at view rows 3, -1 and 0,
    // come out as 2, 4, 7.
    std::stable_sort(checked.begin(), checked.end(), [&view](int a, int b) {
        const int va = view.viewRowOf(a);
        const int vb = view.viewRowOf(b);
        return (va < 0 ? INT_MAX : va) < (vb < 0 ? INT_MAX : vb);
    });
    const db::Result &r = m_review.benef().result();
    QList<ActionRow> rows;
    for (int row : checked) {
        const StatementReview::Row summary = m_review.summaryRow(row);
        ActionRow a;
        a.index = row;
        a.nom = r.text(row, u"nom");
        a.idbeneficiaire = summary.idbeneficiaire;
        a.idsociete = summary.idsociete;
        a.numBonDeCommande = summary.orderNumber;
        a.doWePay = summary.decision;
        // A NULL leaves the field as ActionRow initialises it, while the amounts below become 0.
        if (!r.isNull(row, u"idrealm"))
            a.idrealm = r.toInt(row, u"idrealm");
        if (!r.isNull(row, u"idannuaires"))
            a.idannuaires = r.text(row, u"idannuaires");
        if (!r.isNull(row, u"idannuaires2"))
            a.idannuaires2 = r.text(row, u"idannuaires2");
        a.nomsociete = r.text(row, u"nomsociete");
        a.brut = r.isNull(row, u"brut") ? 0 : r.toDouble(row, u"brut");
        a.solde = r.isNull(row, u"solde") ? 0 : r.toDouble(row, u"solde");
        rows << a;
    }
    return rows;
}

StatementActions::Outcome DecomptesWizard::runStatementActions(
    const ActionsChoice &choice, StatementActions::Receivers receivers,
    TesmaroUpload::Receivers uploadReceivers)
{
    // One run at a time, and none without the printer, which exists when translations were given.
    // The test comes before any change of state.
    if (m_actions || !m_printer)
        return StatementActions::Outcome::Failed;
    // The export folder also becomes the PDF folder, for later previews and for saveForm().
    EPdfPath = choice.outputFolder;
    const QList<ActionRow> rows = actionRows();
    // The rows and the period are fixed before the run, so changes on the pages while it works do
    // not alter what it processes. The closure callback holds its own copy of dateMax for the same
    // reason.
    const QDate dateMin = m_printFromLastClosure ? QDate() : EDateMin;
    const QDate dateMax = EDateMax;
    m_printer->setOptions(printOptions(choice.outputFolder));
    PrintedStatementHost host(*m_printer, [this, dateMax](const ActionRow &row) {
        return m_closure.CloturerBeneficiaire(row.idbeneficiaire, row.idsociete, row.doWePay,
                                              dateMax);
    });
    const StatementExports::Settings exportSettings{
        m_services.programFolder, choice.formatFile, choice.outputFolder, dateMin, dateMax,
        m_printFromLastClosure, ckMasquerLignesATauxZero, m_shownCalculation};
    // The upload needs both account services, otherwise the actions receive a null pointer. It is
    // declared before the actions so that it outlives them.
    std::unique_ptr<TesmaroUpload> upload;
    if (m_services.realms && m_services.accountService)
        upload = std::make_unique<TesmaroUpload>(
            m_connection, *m_services.realms, *m_services.accountService,
            TesmaroUpload::Settings{dateMin, dateMax, ESousTitre, ESousTitreEn,
                                    m_shownCalculation},
            std::move(uploadReceivers));
    StatementActions actions(m_connection, m_notifier, host, choice.options, exportSettings,
                             receivers, upload.get());
    // The page stays when "Export Excel" has no description (the runner says so).
    if (!(choice.options.exportExcel && choice.formatFile.isEmpty()))
        m_wizard.setCurrentPage(QLatin1String(pgProgress2));
    // Undoes the running state on every way out, an exception included. Being declared after the
    // actions, it is destroyed first, so m_actions is cleared before the object it points to goes
    // away. The closure also lets go of the log receiver, which belongs to this run.
    struct Running
    {
        DecomptesWizard &w;
        ~Running()
        {
            w.m_actions = nullptr;
            w.m_closure.setLog({});
            w.MajBoutonSuivant();
            emit w.changed();
        }
    } running{*this};
    // From here actionsRunning() is true, a second run is refused, and interruptActions() has
    // something to reach; the buttons are refreshed to match.
    m_actions = &actions;
    m_closure.setLog(receivers.log);
    MajBoutonSuivant();
    emit changed();
    const StatementActions::Outcome outcome = actions.run(rows);
    // With another outcome the current page stays, so the log remains in view.
    if (outcome == StatementActions::Outcome::AllDone)
        m_wizard.setCurrentPage(QLatin1String(pgAllDone));
    return outcome;
}

void DecomptesWizard::interruptActions()
{
    // Passes the request on to the runner; without a run it does nothing.
    if (m_actions)
        m_actions->interrupt();
}

QString DecomptesWizard::EtatsSyntheseClick()
{
    try {
        // The workbook reads the work tables: they must hold the run this window shows.
        QStringList keys;
        const db::Result &r = m_review.benef().result();
        for (int row = 0; row < r.rowCount(); ++row)
            keys << r.text(row, u"idbeneficiaire");
        StatementExports::checkRun(m_connection, m_shownCalculation,
                                   QLatin1Char('{') + keys.join(QLatin1Char(',')) +
                                       QLatin1Char('}'));
        const QString folder = m_services.synthesisFolder.isEmpty()
                                   ? EtatSynthese::defaultFolder()
                                   : m_services.synthesisFolder;
        return EtatSynthese(m_connection, m_notifier).run(folder);
    } catch (const db::DbError &error) {
        m_notifier.showError(error.message());
    } catch (const std::exception &error) {
        m_notifier.showError(QString::fromUtf8(error.what()));
    }
    return QString();
}

// --- Postponement

void DecomptesWizard::aPostponeSalesExecute(
    const std::function<std::optional<QDate>()> &askDate)
{
    // The date is asked for once there is something to postpone. A cancelled prompt and an invalid
    // date both end without touching the sales.
    const QList<int> sales = m_review.selectedErrorSales();
    if (sales.isEmpty()) {
        m_notifier.showMessage(NoSelection);
        return;
    }
    const std::optional<QDate> date = askDate();
    if (!date || !date->isValid())
        return;
    try {
        const SalesPostponement::Outcome outcome =
            SalesPostponement(m_connection).postpone(sales, *date);
        // Sales of locked imports stay where they are, and the message appears in that case alone:
        // 2 locked and 5 moved fill in the two numbers in that order. A complete postponement
        // gives no message.
        if (outcome.locked > 0)
            m_notifier.showMessage(QString(LockedSales).arg(outcome.locked).arg(outcome.moved));
    } catch (const db::DbError &error) {
        m_notifier.showError(error.message());
    }
}

// --- Form storage

void DecomptesWizard::loadForm(QSettings &settings)
{
    settings.beginGroup(FormGroup);
    auto date = [&](const char *key, QDate &target) {
        // A missing or unreadable date keeps the current value, so the defaults set by the
        // constructor survive a first opening. The other settings get the same effect by passing
        // the current value as the default.
        const QDate stored = settings.value(QLatin1String(key)).toDate();
        if (stored.isValid())
            target = stored;
    };
    EPdfPath = settings.value(QStringLiteral("EPdfPath"), EPdfPath).toString();
    date("EDateMax", EDateMax);
    date("EDateMin", EDateMin);
    ckShowSummary = settings.value(QStringLiteral("ckShowSummary"), ckShowSummary).toBool();
    ckMasquerLignesARemunerationNulle =
        settings
            .value(QStringLiteral("ckMasquerLignesARemunerationNulle"),
                   ckMasquerLignesARemunerationNulle)
            .toBool();
    ESousTitre = settings.value(QStringLiteral("ESousTitre"), ESousTitre).toString();
    ESousTitreEn = settings.value(QStringLiteral("ESousTitreEn"), ESousTitreEn).toString();
    ckViewPeriods = settings.value(QStringLiteral("ckViewPeriods"), ckViewPeriods).toBool();
    settings.endGroup();
    emit changed();
}

void DecomptesWizard::saveForm(QSettings &settings) const
{
    // Keys must match those of loadForm(). The print mode, the zero-rate option, the statement
    // date and the calculation mode are not written, so they return to their defaults at the next
    // opening.
    settings.beginGroup(FormGroup);
    settings.setValue(QStringLiteral("EPdfPath"), EPdfPath);
    settings.setValue(QStringLiteral("EDateMax"), EDateMax);
    settings.setValue(QStringLiteral("EDateMin"), EDateMin);
    settings.setValue(QStringLiteral("ckShowSummary"), ckShowSummary);
    settings.setValue(QStringLiteral("ckMasquerLignesARemunerationNulle"),
                      ckMasquerLignesARemunerationNulle);
    settings.setValue(QStringLiteral("ESousTitre"), ESousTitre);
    settings.setValue(QStringLiteral("ESousTitreEn"), ESousTitreEn);
    settings.setValue(QStringLiteral("ckViewPeriods"), ckViewPeriods);
    settings.endGroup();
}
