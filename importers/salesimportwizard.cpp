/*
 * Drives the sales import from file choice to committed batches as a state machine behind a
 * wizard. ImportState decides the page, and the button handlers change the state and then call
 * showStatePage(). RunImportStep() creates an importer whose callbacks fill m_records, the log and
 * the per-file and per-tab figures; the records then go to the work table, where invalid zones are
 * removed and adjustments applied. Currency rates and the final commit work on that table. Events
 * are let through during the run, so a stop request or a state change can arrive between two
 * callbacks.
 */
#include "importers/salesimportwizard.h"

#include "core/filterlist.h"
#include "core/userconfig.h"

#include "import_engine/timpfielddef.h"
#include "import_engine/timplevel.h"
#include "import_engine/timporter.h"
#include "import_engine/timpzone.h"
#include "import_engine/timpzonefield.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/result.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTime>

#include <exception>

namespace {

using ui::ResourceString;
using Col = SalesRecordTable::Column;

const ResourceString PgWelcome("@ImportVentes.pgWelcome",
                               "Sélection du distributeur, du fichier et du filtre");
const ResourceString PgProgress("@ImportVentes.pgProgress", "Import en cours");
const ResourceString PgProgressDesc("@ImportVentes.pgProgress_Desc",
                                    "Les données sont en cours de lecture, merci de patienter.");
const ResourceString PgCompteRendu("@ImportVentes.pgCompteRendu", "Synthèse du pré-import");
const ResourceString PgCurrencies("@ImportVentes.pgCurrencies", "Currencies");
const ResourceString PgValidate("@ImportVentes.pgValidate", "Validation de l'import");
const ResourceString PgValidateDesc("@ImportVentes.pgValidate_Desc",
                                    "Définissez ici les options de validation de l'import");
const ResourceString PgLogs("@ImportVentes.pgLogs", "Journal d'import");
const ResourceString PgPreview("@ImportVentes.pgPreview", "Aperçu de l'import");
const ResourceString PgFinished("@ImportVentes.pgFinished", "Import terminé");
const ResourceString PgFinishedDesc("@ImportVentes.pgFinished_Desc",
                                    "Vous pouvez maintenant fermer cet assistant");
const ResourceString BJournal("@ImportVentes.BJournal", "Journal");
const ResourceString BRecommencer("@ImportVentes.BRecommencer", "Recommencer");

const ResourceString NoFilter("@ImportVentes.Msg_NoFilter", "Vous devez choisir un filtre");
const ResourceString NoDealer("@ImportVentes.Msg_NoDealer", "Vous devez choisir un distributeur");
const ResourceString NoDate("@ImportVentes.Msg_NoDate", "Vous devez choisir une date de vente");
const ResourceString NoSignature("@ImportVentes.Msg_NoSignature",
                                 "Le distributeur choisi n'a pas de signature associée");
const ResourceString NoFile("@ImportVentes.Msg_NoFile", "Aucun fichier à traiter");
const ResourceString FileError("@ImportVentes.Msg_FileError", "%1: %2");
const ResourceString CommitError("@ImportVentes.Msg_CommitError", "Erreur: %1");
const ResourceString PrepareError("@ImportVentes.Msg_PrepareError", "PrepareTmpDb exception: %1");

const ResourceString StLoadingFilter("@ImportVentes.St_LoadingFilter", "Chargement du filtre");
const ResourceString StLoadingFile("@ImportVentes.St_LoadingFile", "Chargement du fichier");
const ResourceString StTransfer("@ImportVentes.St_Transfer", "Transfert au serveur");
const ResourceString StRemoving("@ImportVentes.St_Removing",
                                "Suppression des données invalides : %1");
const ResourceString StAdjust("@ImportVentes.St_Adjust",
                              "Application des spécificités du distributeur");
const ResourceString StLoadingData("@ImportVentes.St_LoadingData", "Chargement des données");
const ResourceString StDone("@ImportVentes.St_Done", "Import terminé");
const ResourceString StValidate("@ImportVentes.St_Validate", "Validation de l'import");
const ResourceString PreimportedDesc(
    "@ImportVentes.Preview_Desc",
    "Le pré-import est terminé, cliquez sur \"Suivant\" pour établir les correspondances avec "
    "les titres, les supports et les pays");

const ResourceString LogFilter("@ImportVentes.Log_Filter", "Filtre: %1 (%2)");
const ResourceString LogRemoveZone("@ImportVentes.Log_RemoveZone", "Suppression de la zone \"%1\"");
const ResourceString LogFile("@ImportVentes.Log_File", "Fichier: \"%1\"");
const ResourceString LogTab("@ImportVentes.Log_Tab", "Onglet: \"%1\"");
const ResourceString LogHeaders("@ImportVentes.Log_Headers", "En-têtes trouvés, zones: \"%1\"");
const ResourceString LogZoneAVirer("@ImportVentes.Log_ZoneAVirer", "  Zone à virer : %1");
const ResourceString LogPostAbort("@ImportVentes.Log_PostAbort", "POST/abort : ids=%1 idt=%2");

// Pages and custom buttons are recognised by these fixed names; the translated captions above are
// for display and can change without affecting the logic.
const QString Welcome = QStringLiteral("pgWelcome");
const QString Progress = QStringLiteral("pgProgress");
const QString CompteRendu = QStringLiteral("pgCompteRendu");
const QString Currencies = QStringLiteral("pgCurrencies");
const QString Validate = QStringLiteral("pgValidate");
const QString Logs = QStringLiteral("pgLogs");
const QString Preview = QStringLiteral("pgPreview");
const QString Finished = QStringLiteral("pgFinished");
const QString Journal = QStringLiteral("Journal");
const QString Recommencer = QStringLiteral("Recommencer");

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

SalesImportWizard::SalesImportWizard(db::Connection &connection, Notifier &notifier,
                                     FilterList &filters, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_notifier(notifier)
    , m_filters(filters)
    , m_work(connection)
{
    m_wizard.addPage(Welcome, PgWelcome);
    m_wizard.addPage(Progress, PgProgress, PgProgressDesc);
    m_wizard.addPage(CompteRendu, PgCompteRendu);
    m_wizard.addPage(Currencies, PgCurrencies);
    m_wizard.addPage(Validate, PgValidate, PgValidateDesc);
    m_wizard.addPage(Logs, PgLogs);
    m_wizard.addPage(Preview, PgPreview);
    m_wizard.addPage(Finished, PgFinished, PgFinishedDesc);
    m_wizard.setButtonVisible(ui::WizardButton::Help, false);
    m_wizard.addCustomButton(Journal, BJournal);
    m_wizard.addCustomButton(Recommencer, BRecommencer);
    m_wizard.onButtonClick = [this](ui::WizardButton w, bool &handled) {
        WizardButtonClick(w, handled);
    };
    m_wizard.onCustomButtonClick = [this](const QString &name) { CustomButtonClick(name); };
    m_wizard.onPageChanged = [this] { WizardPageChanged(); };
    // Null marks a global that no filter has given a value; DefineSalesFields() later hands the
    // addresses of these variants to the importer.
    for (Variant &g : globals)
        g = Variant::null();
    // The handlers are in place by now, and this first call sets the buttons for the welcome page.
    WizardPageChanged();
}

SalesImportWizard::~SalesImportWizard() = default;

// The log page has no state of its own. Visiting it leaves ImportState unchanged, which is how the
// wizard can return from it to the page it came from.
QString SalesImportWizard::pageOfState(TImpStates state)
{
    switch (state) {
    case isWelcome:
        return Welcome;
    case isPreimporting:
        return Progress;
    case isPreimported:
        return CompteRendu;
    case isAskCurrencies:
        return Currencies;
    case isPreview:
        return Preview;
    case isBeforeValidate:
        return Validate;
    case isFinished:
        return Finished;
    }
    return Welcome;
}

// --- First page ---

void SalesImportWizard::BRefreshDealersClick()
{
    // The selection is kept by identifier, since a distributor added or renamed in the meantime
    // shifts the indexes of the sorted list. If it is gone, nothing stays selected.
    const int keep = m_distributor >= 0 ? m_distributors[m_distributor].iddistributeur : -1;
    m_distributors.clear();
    const db::Result r = m_connection.exec(QStringLiteral(
        "SELECT iddistributeur, idtypedistributeur, nom, signature, modeleprovenance, "
        "tauxagarder, forcestream, filterfilename FROM distributeurs ORDER BY nom"));
    for (int i = 0; i < r.rowCount(); ++i) {
        Distributor d;
        d.iddistributeur = r.toInt(i, 0);
        // A missing distributor type stays unset instead of becoming 0, so the two remain
        // distinguishable.
        if (!r.isNull(i, 1))
            d.idtypedistributeur = r.toInt(i, 1);
        d.nom = r.text(i, 2);
        d.signature = r.text(i, 3);
        d.modeleprovenance = r.text(i, 4);
        d.tauxagarder = r.isNull(i, 5) ? 0 : r.toDouble(i, 5);
        d.forcestream = !r.isNull(i, 6) && r.toBool(i, 6);
        if (!r.isNull(i, 7))
            d.filterfilename = r.text(i, 7);
        m_distributors.append(d);
    }
    m_distributor = -1;
    for (int i = 0; i < m_distributors.size(); ++i)
        if (m_distributors[i].iddistributeur == keep)
            m_distributor = i;
    emit contentsChanged();
}

void SalesImportWizard::setDistributor(int index)
{
    m_distributor = index >= 0 && index < m_distributors.size() ? index : -1;
    if (m_distributor < 0)
        return;
    const Distributor &d = m_distributors[m_distributor];
    // The distributor's settings are copied into the form's own fields, where they can be changed
    // for this import; the adjustments read those fields and not the distributor.
    EModeleProvenance = d.modeleprovenance;
    ETauxAGarder = d.tauxagarder;
    ckForceStream = d.forcestream;
    // The distributor's default filter, only as a row of the list, by its file name.
    if (d.filterfilename) {
        const int row = filterRowOfFile(*d.filterfilename);
        // A default filter that is not in the list leaves the current choice in place.
        if (row >= 0)
            m_filter = row;
    }
    emit contentsChanged();
}

int SalesImportWizard::filterCount() const
{
    return int(m_filters.vtFiltres().size());
}

QString SalesImportWizard::filterName(int index) const
{
    return m_filters.vtFiltres().value(index).Name;
}

QString SalesImportWizard::filterFilename(int index) const
{
    return m_filters.vtFiltres().value(index).Filename;
}

QString SalesImportWizard::filterType(int index) const
{
    return m_filters.vtFiltres().value(index).Type;
}

QString SalesImportWizard::filterComment(int index) const
{
    return m_filters.vtFiltres().value(index).comment;
}

bool SalesImportWizard::filterOverloaded(int index) const
{
    return m_filters.vtFiltres().value(index).overloaded;
}

void SalesImportWizard::setFilter(int index)
{
    m_filter = index >= 0 && index < filterCount() ? index : -1;
    emit contentsChanged();
}

QString SalesImportWizard::lComment() const
{
    return m_filter >= 0 ? filterComment(m_filter) : QString();
}

int SalesImportWizard::filterRowOfFile(const QString &fileName) const
{
    if (fileName.isEmpty())
        return -1;
    // A row fits by its full stored name or by the bare file name: "old/place/a.xml" still finds
    // the row whose canonical name is "a.xml" after the folder has changed. The first fitting row
    // is returned.
    const QString name = QFileInfo(fileName).fileName();
    const auto &rows = m_filters.vtFiltres();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].Filename == fileName || rows[i].canonicalname == name)
            return i;
    return -1;
}

void SalesImportWizard::BRefreshFilterListClick()
{
    // The file name is noted before the refresh because the callback may rebuild the list and make
    // the old index point to another filter.
    const QString keep = m_filter >= 0 ? filterFilename(m_filter) : QString();
    if (onRefreshFilterList)
        onRefreshFilterList();
    m_filter = -1;
    const auto &rows = m_filters.vtFiltres();
    for (int i = 0; i < rows.size(); ++i)
        if (!keep.isEmpty() && rows[i].Filename == keep)
            m_filter = i;
    emit contentsChanged();
}

void SalesImportWizard::FormShow()
{
    // The stored name is looked up again in the current list; when it is empty or no longer found,
    // the present selection stays.
    const QString last = ReadUserConfigString(QStringLiteral("ImportsVentes_Last_Filter"));
    if (!last.isEmpty()) {
        const int row = filterRowOfFile(last);
        if (row >= 0)
            m_filter = row;
    }
    emit contentsChanged();
}

void SalesImportWizard::FormClose()
{
    // Without a filter an empty string is stored, which FormShow() reads as nothing to restore.
    WriteUserConfigString(QStringLiteral("ImportsVentes_Last_Filter"),
                          m_filter >= 0 ? filterFilename(m_filter) : QString());
}

void SalesImportWizard::AddFileOrDir(const QString &path)
{
    // The set of visited folders lasts for one call, so a folder can be added again later;
    // AddOneFile() then skips the paths already in the list.
    QSet<QString> visited;
    addFileOrDir(path, visited);
    emit contentsChanged();
}

void SalesImportWizard::addFileOrDir(const QString &path, QSet<QString> &visited)
{
    const QFileInfo info(path);
    // Whatever is not a folder goes straight to the file list, and an exception there reaches the
    // caller. Files found inside a folder are handled one by one below, so that one failure is
    // reported and the rest still get added.
    if (!info.isDir()) {
        AddOneFile(path, visited);
        return;
    }
    // A link may lead back to a folder already read: each folder is read once.
    const QString canonical = info.canonicalFilePath();
    // An empty canonical path means that the folder does not exist or cannot be resolved. Without
    // the test on the set, a link to a parent folder would make the recursion endless.
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    const QDir dir(path);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &e : entries) {
        const QString child = dir.filePath(e.fileName());
        if (e.isDir()) {
            addFileOrDir(child, visited);
            continue;
        }
        try {
            AddOneFile(child, visited);
        } catch (const std::exception &ex) {
            m_notifier.showError(QString(FileError).arg(e.fileName(), errorText(ex)));
        }
    }
}

void SalesImportWizard::AddOneFile(const QString &path, QSet<QString> &)
{
    // The extension is compared in upper case, so "report.zip" and "REPORT.ZIP" are both left out,
    // silently.
    const QString ext = QFileInfo(path).suffix().toUpper();
    if (ext == QLatin1String("ZIP") || ext == QLatin1String("PDF"))
        return;
    for (const FileRow &f : m_files)
        if (f.Filename == path)
            return;
    FileRow row;
    // idfile identifies the row for as long as it exists and is not reused after a deletion,
    // unlike filenumber, which RunImportStep() sets from the position in the list.
    row.idfile = ++idFileAutoInc;
    row.Filename = path.left(400);
    m_files.append(row);
    m_currentFile = int(m_files.size()) - 1;
}

void SalesImportWizard::deleteFile(int index)
{
    if (index < 0 || index >= m_files.size())
        return;
    m_files.removeAt(index);
    // Deleting the last row moves the current index to the new last one; for an emptied list this
    // gives 0 - 1 = -1, the value for no current file.
    if (m_currentFile >= m_files.size())
        m_currentFile = int(m_files.size()) - 1;
    emit contentsChanged();
}

// --- Buttons and pages ---

void SalesImportWizard::WizardButtonClick(ui::WizardButton which, bool &handled)
{
    if (onBeforeClick)
        onBeforeClick();
    switch (which) {
    case ui::WizardButton::Next:
        // Marking the click as handled keeps the page choice here, where it follows from
        // ImportState and not from the order in which the pages were added.
        handled = true;
        nextClicked();
        break;
    case ui::WizardButton::Back:
        handled = true;
        backClicked();
        break;
    case ui::WizardButton::Help:
        handled = true;
        break;
    case ui::WizardButton::Cancel:
    case ui::WizardButton::Finish:
        break; // the wizard asks for the window to close
    }
}

void SalesImportWizard::CustomButtonClick(const QString &name)
{
    if (onBeforeClick)
        onBeforeClick();
    if (name == Journal) {
        // The page alone changes, so Back or a later showStatePage() finds the state's own page
        // again.
        m_wizard.setCurrentPage(Logs);
    } else if (name == Recommencer) {
        // Starting over empties the file list and the counter values but keeps the filter, the
        // distributor and the sale date for the next import.
        ImportState = isWelcome;
        EContreValeur = 0;
        EContreValeurGlobale.reset();
        m_files.clear();
        m_currentFile = -1;
        showStatePage();
        emit contentsChanged();
    }
}

void SalesImportWizard::showStatePage()
{
    // The preview page must be visible before the wizard can be sent to it, so its visibility is
    // set before the move.
    m_wizard.setPageVisible(Preview, ImportState == isPreview);
    // When the state changes without a change of page, or a failed step stays where it was, the
    // buttons still have to be brought up to date, hence the direct call.
    if (m_wizard.currentPage() == pageOfState(ImportState))
        WizardPageChanged();
    else
        m_wizard.setCurrentPage(pageOfState(ImportState));
}

void SalesImportWizard::WizardPageChanged()
{
    const QString page = m_wizard.currentPage();
    const bool onLogs = page == Logs;
    const bool onFinished = page == Finished;
    m_wizard.setPageVisible(Preview, ImportState == isPreview);
    m_wizard.setButtonVisible(ui::WizardButton::Cancel, !onFinished);
    m_wizard.setButtonEnabled(ui::WizardButton::Back, !onFinished);
    // Next depends on the page and the state together: on the log page the state may well be one
    // that allows it, yet the button has to be off there.
    m_wizard.setButtonEnabled(ui::WizardButton::Next,
                              ImportState != isFinished && ImportState != isPreview && !onLogs);
    // The log button is offered from the run up to the currency page, and not on the log page
    // itself.
    m_wizard.setCustomButtonVisible(Journal, !onLogs && (ImportState == isPreimporting ||
                                                         ImportState == isPreimported ||
                                                         ImportState == isAskCurrencies));
    m_wizard.setCustomButtonVisible(Recommencer, onFinished);
    m_wizard.setButtonEnabled(ui::WizardButton::Finish, onFinished);
}

bool SalesImportWizard::welcomeChecks()
{
    // The checks stop at the first failure, so one message is shown at a time. Once they pass, the
    // run can use the filter index, and the commit step dereferences the distributor index and the
    // sale date without testing them again.
    if (m_filter < 0) {
        m_notifier.showMessage(NoFilter);
        return false;
    }
    if (m_distributor < 0) {
        m_notifier.showMessage(NoDealer);
        return false;
    }
    if (!saleDate) {
        m_notifier.showMessage(NoDate);
        return false;
    }
    if (m_distributors[m_distributor].signature.isEmpty()) {
        m_notifier.showMessage(NoSignature);
        return false;
    }
    return true;
}

void SalesImportWizard::nextClicked()
{
    // The log page shows no Next; a click there changes nothing.
    if (m_wizard.currentPage() == Logs)
        return;
    switch (ImportState) {
    case isWelcome:
        if (!welcomeChecks())
            return;
        if (m_files.isEmpty()) {
            m_notifier.showMessage(NoFile);
            return;
        }
        // The state must be set before the run starts: PostSalesRecord() aborts the importer when
        // it finds any other state, and RunImportStep() checks it again at the end.
        ImportState = isPreimporting;
        showStatePage();
        {
            // The run processes pending events, so a click on Next could otherwise start a second
            // run inside the first. The inner block ends the disabling before WizardPageChanged()
            // sets the buttons for the page reached.
            ui::WizardModel::ButtonsDisabled off(m_wizard);
            RunImportStep();
        }
        WizardPageChanged();
        return;
    case isPreimported: {
        // The next state is chosen in there: the currency page, or straight to validation when
        // there is nothing to convert. If reading fails, the state stays and the summary page is
        // shown again.
        readCurrencies();
        break;
    }
    case isAskCurrencies: {
        QList<SalesWorkTable::CurrencyRow> rows;
        for (const CurrencyRow &c : m_currencies)
            rows.append({c.Currency, c.description, c.NewRate});
        try {
            m_work.saveRates(rows);
        } catch (const std::exception &e) {
            m_notifier.showError(errorText(e));
            // When the rates cannot be saved the method returns without changing state, so the
            // currency page stays with the rates typed in.
            return;
        }
        ImportState = isBeforeValidate;
        break;
    }
    case isBeforeValidate: {
        LStatus = StValidate;
        emit progressChanged();
        // Leaving the case block destroys this guard before showStatePage() runs, so the buttons
        // set there are not overridden by the disabling.
        ui::WizardModel::ButtonsDisabled off(m_wizard);
        SalesWorkTable::CommitOptions o;
        // The file numbers given to the commit are those of the run, which also stand at the start
        // of each record's tmpzoneid.
        for (const FileRow &f : m_files)
            o.files.append({f.Filename, f.filenumber});
        // Without a current file the index is -1, which is passed on as 0, the first file.
        o.currentFile = qMax(0, m_currentFile);
        o.merge = ckMergeAllFilesInOneImport;
        o.globalCounterValue = EContreValeurGlobale;
        o.iddistributeur = m_distributors[m_distributor].iddistributeur;
        o.filterName = filterName(m_filter);
        o.saleDate = *saleDate;
        try {
            m_batches = m_work.CommitSalesImport(o);
            // The state moves on after the commit has returned; an exception skips this line, so
            // the user stays on the validation page and can try again.
            ImportState = isFinished;
        } catch (const std::exception &e) {
            m_notifier.showError(QString(CommitError).arg(errorText(e)));
        }
        break;
    }
    case isPreview:
    case isFinished:
    case isPreimporting:
        break;
    }
    showStatePage();
}

void SalesImportWizard::backClicked()
{
    // From the log page Back changes no state and just returns to the state's page. Elsewhere, the
    // three steps after the summary lead back to it, and the summary leads to the welcome page.
    // After the commit there is no way back.
    if (m_wizard.currentPage() != Logs) {
        switch (ImportState) {
        case isAskCurrencies:
        case isPreview:
        case isBeforeValidate:
            ImportState = isPreimported;
            break;
        case isPreimported:
        case isPreimporting:
            ImportState = isWelcome;
            break;
        case isWelcome:
        case isFinished:
            break;
        }
    }
    showStatePage();
}

void SalesImportWizard::readCurrencies()
{
    QList<SalesWorkTable::CurrencyGroup> groups;
    try {
        groups = m_work.currencies();
    } catch (const std::exception &e) {
        m_notifier.showError(errorText(e));
        return;
    }
    // A single group without a currency means that no line names one, so the rate page is skipped.
    // With two groups, say one without currency and one in USD, the page is shown and the first
    // appears with an empty name.
    if (groups.size() == 1 && !groups.first().currency) {
        ImportState = isBeforeValidate;
        return;
    }
    ImportState = isAskCurrencies;
    // The rows are rebuilt on each entry to the page, so a rate typed but not saved is lost by
    // going back and forth.
    m_currencies.clear();
    for (const SalesWorkTable::CurrencyGroup &g : groups) {
        CurrencyRow row;
        row.Currency = g.currency.value_or(QString());
        row.description = g.description;
        row.AmountInCurrency = g.total;
        row.SavedRate = g.savedRate;
        // The new rate starts from the saved one, and the converted amount follows it: a total of
        // 200 at a rate of 0.9 shows 180.
        row.NewRate = g.savedRate;
        row.Amount = row.AmountInCurrency * row.NewRate;
        m_currencies.append(row);
    }
    emit contentsChanged();
}

void SalesImportWizard::setCurrencyRate(int row, double rate)
{
    if (row < 0 || row >= m_currencies.size())
        return;
    // The change stays in memory until Next hands the rows to saveRates(); Amount is recomputed
    // here to keep it equal to AmountInCurrency times NewRate.
    m_currencies[row].NewRate = rate;
    m_currencies[row].Amount = m_currencies[row].AmountInCurrency * rate;
    emit contentsChanged();
}

void SalesImportWizard::vCompteRenduDblClick(int fileIndex)
{
    if (fileIndex < 0 || fileIndex >= m_files.size() || ImportState != isPreimported)
        return;
    // The preview is narrowed to one file by its number in the run, kept as text. Preview is a
    // state of its own, so Next is off there and Back returns to the summary.
    m_previewZid = QString::number(m_files[fileIndex].filenumber);
    ImportState = isPreview;
    showStatePage();
    emit contentsChanged();
}

void SalesImportWizard::BApplyUserAdjustmentsClick()
{
    try {
        // These are the same four settings that the run applies after the transfer, so changing a
        // field and applying again works on the existing work table without reading the files
        // anew.
        m_work.ApplyUserAdjustments(
            {EModeleProvenance, ckForceStream, ETauxAGarder, EContreValeur});
    } catch (const std::exception &e) {
        m_notifier.showError(errorText(e));
    }
    emit contentsChanged();
}

// --- Progress ---

QString SalesImportWizard::LLine() const
{
    return QStringLiteral("%1/%2").arg(m_line + 1).arg(m_lastLine + 1);
}

QString SalesImportWizard::LTime() const
{
    // The clock is invalidated when the run ends, so outside a run the text is zero. During one,
    // 3,725,000 ms reads "01:02:05".
    if (!m_runClock.isValid())
        return QStringLiteral("00:00:00");
    return QTime(0, 0).addMSecs(int(m_runClock.elapsed())).toString(QStringLiteral("hh:mm:ss"));
}

void SalesImportWizard::letEventsThrough(bool force)
{
    // At most every 50 ms: a report of a million lines must not spend its time painting.
    if (!force && m_eventsClock.isValid() && m_eventsClock.elapsed() < 50)
        return;
    // The clock restarts before the events are processed, so a nested call made from one of them
    // falls under the 50 ms limit unless it is forced.
    m_eventsClock.restart();
    emit progressChanged();
    // Slots of the interface can run inside this call. AskUserAbort and ImportState may therefore
    // have changed when it returns, and the callers that depend on them test them afterwards.
    QCoreApplication::processEvents();
}

// --- The run ---

void SalesImportWizard::DefineSalesFields(TImporter &imp)
{
    // The zone maps are keyed by zone address. A new importer can place its zones at addresses
    // used by the previous one, so stale maps must go before the run or fields would land in wrong
    // columns.
    m_records.clear();
    m_zoneMaps.clear();
    m_current = nullptr;
    salesLevel = imp.AddLevel(nullptr, QStringLiteral("sales"));
    struct Def
    {
        // The name is what the field is called in the importer, and the target is the column that
        // receives it: "units" fills qte and "uprice" fills ppd. A null target means that the
        // value stays in the importer and is not copied into a record.
        const char *name;
        impFieldType type;
        const char *target;
        int max;
    };
    static const Def defs[] = {
        {"skipstr1", iftString, nullptr, 0},
        {"skipstr2", iftString, nullptr, 0},
        {"skipstr3", iftString, nullptr, 0},
        {"idrelease", iftInteger, "idsupport", 0},
        {"idtitle", iftInteger, "idtitre", 0},
        {"tors", iftString, "tors", 0},
        {"title", iftString, "title", 100},
        {"releasetitle", iftString, "releasetitle", 100},
        {"artists", iftString, "artists", 50},
        {"releaseartists", iftString, "releaseartists", 50},
        {"label", iftString, "label", 50},
        {"country", iftString, "country_text", 40},
        {"saledate", iftDate, "datevente", 0},
        {"source", iftString, "source", 0},
        {"units", iftInteger, "qte", 0},
        {"uprice", iftFloat, "ppd", 0},
        {"amount", iftFloat, "montant", 0},
        {"drm", iftFloat, "drm", 0},
        {"currency", iftString, "currency", 0},
        {"codeclient", iftString, "codeclient", 50},
        {"idcountry", iftInteger, "idpays", 0},
        {"iddealer", iftInteger, "iddistributeur", 0},
        {"isstream", iftBoolean, "isstream", 0},
        {"issync", iftBoolean, "issynchro", 0},
        {"ispub", iftBoolean, "ispub", 0},
        {"platform_text", iftString, "platform_text", 40},
        {"offer_text", iftString, "offer_text", 200},
        {"isrc", iftString, "isrc", 0},
        {"upc", iftString, "upc", 0},
        {"tcode1", iftString, "tcode1", 0},
        {"rcode1", iftString, "rcode1", 0},
        {"rcode2", iftString, "rcode2", 0},
        {"rcode3", iftString, "rcode3", 0},
        {"iddealertype", iftInteger, "idtypedistributeur", 0},
        {"dateorigin", iftDate, "dateorigin", 0},
        {"ratepaid", iftFloat, "ratepaid", 0},
    };
    for (const Def &d : defs)
        imp.AddFieldDef(salesLevel, QString::fromLatin1(d.name), d.type,
                        d.target ? QString::fromLatin1(d.target) : QString(), d.max);
    // These numbered fields have no target column, so a filter can use them for intermediate
    // values without their reaching the sales records.
    for (int i = 1; i <= 10; ++i)
        imp.AddFieldDef(salesLevel, QStringLiteral("str%1").arg(i), iftString, QString(), 0);
    for (int i = 1; i <= 3; ++i)
        imp.AddFieldDef(salesLevel, QStringLiteral("int%1").arg(i), iftInteger, QString(), 0);
    for (int i = 1; i <= 10; ++i)
        imp.AddFieldDef(salesLevel, QStringLiteral("flt%1").arg(i), iftFloat, QString(), 0);
    // The index runs on through the three loops: strings take globals 0 to 2, integers 3 to 5 and
    // floats 6 to 15. The array must hold at least 16 variants, and the importer works on them
    // through their addresses.
    int g = 0;
    for (int i = 1; i <= 3; ++i)
        imp.AddGlobalField(QStringLiteral("gstr%1").arg(i), iftString, &globals[std::size_t(g++)],
                           true);
    for (int i = 1; i <= 3; ++i)
        imp.AddGlobalField(QStringLiteral("gint%1").arg(i), iftInteger,
                           &globals[std::size_t(g++)], true);
    for (int i = 1; i <= 10; ++i)
        imp.AddGlobalField(QStringLiteral("gflt%1").arg(i), iftFloat, &globals[std::size_t(g++)],
                           true);
}

void SalesImportWizard::RunImportStep()
{
    // The log is collected in this list for the length of the run; ImporterLog() needs it, so it
    // exists before the first message and is joined into m_log at the end, whatever the outcome.
    memocache = std::make_unique<QStringList>();
    auto imp = std::make_unique<TImporter>();
    ZonesAVirer.clear();
    m_runClock.start();
    try {
        try {
            m_work.PrepareTmpDb();
        } catch (const std::exception &e) {
            // Without its work table the run cannot go on.
            throw std::runtime_error(QString(PrepareError).arg(errorText(e)).toStdString());
        }
        // The level and its fields are defined before the filter is loaded, since the zones'
        // fields refer to field definitions through fFieldDef.
        DefineSalesFields(*imp);
        LStatus = StLoadingFilter;
        letEventsThrough(true);
        imp->LoadFilter(filterFilename(m_filter));
        LStatus = StLoadingFile;
        letEventsThrough(true);
        imp->ResetFileNames();
        Q_ASSERT_X(!m_files.isEmpty(), "SalesImportWizard",
                   "Aucun fichier ajouté, le bouton SUIVANT devrait être désactivé");
        // The number is the position in the list and the names are added in the same order, so the
        // importer's currFilenumber and a row's filenumber mean the same file. afterTransfer()
        // relies on this to place the totals.
        for (int i = 0; i < m_files.size(); ++i) {
            m_files[i].filenumber = i;
            imp->AddFileName(m_files[i].Filename);
        }
        m_tabs.clear();
        // A stop asked for in an earlier run must not end this one at its first progress event.
        AskUserAbort = false;
        // The clock starts again here so that the elapsed time covers the reading of the files and
        // not the preparation.
        m_runClock.restart();
        ImporterLog(nullptr, QString(LogFilter).arg(filterName(m_filter), filterFilename(m_filter)),
                    false, 0);
        // Text that is not a number, an empty field and a negative number all give 0, the value
        // passed on when no limit is set; " 500 " is trimmed and gives 500.
        bool okMax = false;
        int maxLines = EDebugMaxLines.trimmed().toInt(&okMax);
        if (!okMax || maxLines < 0)
            maxLines = 0;
        imp->LogDebugMessages = ckDebug;
        // The callbacks run inside this call on the same object. A record goes through
        // PostSalesRecord() once, and may later be fetched by its serial with ReloadSalesRecord()
        // and written back with ResaveSalesRecord().
        const impProcessResultStatus result = imp->DoImport(
            false, maxLines,
            [this](TImporter *s, const QString &m, bool d, int i) { ImporterLog(s, m, d, i); },
            [this](TImporter *s, impProgressEventType p) { ImporterProgress(s, p); },
            [this](TImporter *s, const TImpZone *z) { PostSalesRecord(s, z); },
            [this](TImporter *s, const TImpZone *z, int serial) {
                return ReloadSalesRecord(s, z, serial);
            },
            [this](TImporter *s, const TImpZone *z) { ResaveSalesRecord(s, z); });
        if (result == prsOk) {
            LStatus = StTransfer;
            m_maximum = 100;
            m_position = 0;
            letEventsThrough(true);
            // The records collected in memory go to the work table in one step after the reading
            // has succeeded, so a failed or stopped reading transfers nothing.
            m_work.transfer(m_records, [this](int percent) {
                m_position = percent;
                letEventsThrough(false);
            });
            // Zones are removed after the transfer, once their lines are in the work table, and
            // before afterTransfer(), so that the totals shown leave out the lines of invalid
            // zones.
            for (const QString &zone : std::as_const(ZonesAVirer)) {
                LStatus = QString(StRemoving).arg(zone);
                letEventsThrough(false);
                ImporterLog(nullptr, QString(LogRemoveZone).arg(zone), false, 0);
                m_work.removeZone(zone);
            }
            afterTransfer();
            // The work table now holds the data, and the records in memory are no longer needed
            // for the steps that follow.
            m_records.clear();
            m_position = 100;
            LStatus = StAdjust;
            letEventsThrough(true);
            m_work.ApplyUserAdjustments(
                {EModeleProvenance, ckForceStream, ETauxAGarder, EContreValeur});
            LStatus = StLoadingData;
            letEventsThrough(true);
            // Events were let through several times since the start, so the state is checked
            // before the results are shown. A different state ends the run with an error message
            // instead of forcing the summary page.
            if (ImportState != isPreimporting)
                throw std::runtime_error(
                    QStringLiteral("Unknown state %1").arg(int(ImportState)).toStdString());
            m_previewDescription = PreimportedDesc;
            ImportState = isPreimported;
            m_synthesis = m_work.synthesis();
            showStatePage();
        } else {
            // After a failed or stopped reading the state returns to the welcome page, but the log
            // is displayed first; Back on the log page then shows the welcome page with the files
            // still listed.
            if (ImportState == isPreimporting)
                ImportState = isWelcome;
            m_wizard.setCurrentPage(Logs);
        }
        LStatus = StDone;
    } catch (const std::exception &e) {
        // An exception leaves the state as it was, usually isPreimporting, from which Back leads
        // to the welcome page. The cleanup below runs in this case too.
        m_notifier.showError(errorText(e));
    }
    m_log = memocache->join(QLatin1Char('\n'));
    memocache.reset();
    ZonesAVirer.clear();
    // The level, the zone maps and the current record belong to this run, and the importer is
    // destroyed when the method returns, so the pointers are dropped first.
    salesLevel = nullptr;
    m_zoneMaps.clear();
    m_current = nullptr;
    m_runClock.invalidate();
    emit progressChanged();
    emit contentsChanged();
}

void SalesImportWizard::afterTransfer()
{
    // The totals come in two kinds: with a zone key they belong to a tab, otherwise to a file.
    // They replace the amounts added up while reading, which still included the lines of zones
    // removed since.
    for (const SalesWorkTable::Total &t : m_work.totals()) {
        if (t.zone) {
            for (TabRow &tab : m_tabs) {
                // The key has three parts, file number, tab name and sub-sheet, for instance
                // "0|Sales|1"; the zone name, the fourth part of tmpzoneid, is left out because a
                // tab can have several zones.
                if (QStringLiteral("%1|%2|%3").arg(tab.filenumber).arg(tab.name).arg(
                        tab.SubSheetIndex) == *t.zone) {
                    tab.amount = t.amount;
                    break;
                }
            }
        } else {
            for (FileRow &f : m_files) {
                if (f.filenumber == t.filenum) {
                    f.Montant = t.amount;
                    break;
                }
            }
        }
    }
}

int SalesImportWizard::fileRowOf(const QString &path) const
{
    // The idfile is returned and not the index, so that a tab row keeps its link to the file when
    // files are removed from the list.
    for (const FileRow &f : m_files)
        if (f.Filename == path)
            return f.idfile;
    return -1;
}

void SalesImportWizard::ImporterLog(TImporter *Sender, const QString &AMessage, bool IsDebug,
                                    int)
{
    Q_ASSERT_X(memocache, "SalesImportWizard", "memocache is NIL !");
    // The assertion is compiled out of release builds, where a message outside a run is dropped
    // here. Debug messages go the same way unless the debug option is on.
    if (!memocache || (IsDebug && !ckDebug))
        return;
    if (Sender)
        memocache->append(QStringLiteral("%1: %2").arg(Sender->currligne + 1).arg(AMessage));
    else
        memocache->append(AMessage);
}

void SalesImportWizard::ImporterProgress(TImporter *Sender, impProgressEventType pet)
{
    const QString current = Sender->FFilenames.value(Sender->currFilenumber);
    // Names the zones still valid at the moment of the call, so the list can differ between the
    // headers being found and the end of the file.
    auto validZones = [Sender](const QString &sep) {
        QStringList names;
        for (int i = 0; i < Sender->Zones.Count(); ++i)
            if (Sender->Zones.GetItem(i)->isvalid)
                names.append(Sender->Zones.GetItem(i)->fname);
        return names.join(sep);
    };
    switch (pet) {
    case petStatusupdate:
        LStatus = Sender->status_action;
        break;
    case petNewfile:
        ImporterLog(nullptr, QString(), false, 0);
        ImporterLog(nullptr, QString(LogFile).arg(current), false, 0);
        lFile = QStringLiteral("%1/%2 - %3")
                    .arg(Sender->currFilenumber + 1)
                    .arg(Sender->FFilenames.size())
                    .arg(current);
        break;
    case petNewtab:
        m_line = 0;
        m_position = 0;
        m_lastLine = Sender->MaxLigne;
        m_maximum = Sender->MaxLigne;
        LStatus = Sender->status_action;
        LTab = Sender->status_tabname;
        ImporterLog(nullptr, QString(LogTab).arg(Sender->status_tabname), false, 0);
        stat_AmountTab = 0;
        // A nameless sheet, as in a text file, gets no tab row; -1 tells petEndTab that there is
        // none to complete.
        if (Sender->status_tabname.isEmpty()) {
            CurrentTab = -1;
        } else {
            TabRow tab;
            tab.idtab = ++idTabAutoInc;
            tab.idFile = fileRowOf(current);
            tab.name = Sender->status_tabname.left(64);
            m_tabs.append(tab);
            // The tab is remembered by its number and not by a pointer, because appending further
            // tabs can move the rows in memory.
            CurrentTab = idTabAutoInc;
        }
        break;
    case petNewline:
        m_line = Sender->currligne;
        m_position = Sender->currligne;
        break;
    case petHeadersFound:
        Sender->DumpZones();
        ImporterLog(Sender, QString(LogHeaders).arg(validZones(QStringLiteral(","))), false, 0);
        break;
    case petNetworkTransfer:
        break;
    case petEndFile: {
        // The file's figures are completed once it has been read through. The amount is the sum
        // made by PostSalesRecord(), and is provisional until afterTransfer() replaces it.
        for (FileRow &f : m_files) {
            if (f.Filename != current)
                continue;
            f.Montant = stat_AmountFile;
            f.nbLines = Sender->currligne;
            f.ErrorMessage = Sender->status_lasterror.left(100);
            f.ActiveZones = validZones(QStringLiteral(", ")).left(200);
            f.filenumber = Sender->currFilenumber;
            break;
        }
        ImporterLog(nullptr, QString(), false, 0);
        // The sum starts again from 0 for the next file; the tab's sum is reset at the start of a
        // tab.
        stat_AmountFile = 0;
        break;
    }
    case petEndTab: {
        // The pointer is used within this case, where nothing is appended to m_tabs, so it stays
        // valid until the row has been filled.
        TabRow *tab = nullptr;
        if (CurrentTab >= 0)
            for (TabRow &t : m_tabs)
                if (t.idtab == CurrentTab)
                    tab = &t;
        // The invalid zones of every sheet go, those of a nameless sheet (a text file) too.
        QStringList valid;
        for (int i = 0; i < Sender->Zones.Count(); ++i) {
            const TImpZone *z = Sender->Zones.GetItem(i);
            if (!z->isvalid) {
                // The four parts are put together exactly as PostSalesRecord() builds tmpzoneid.
                // Both must keep the same order and separator, or the lines of an invalid zone
                // would stay in the work table.
                const QString origin = QStringLiteral("%1|%2|%3|%4")
                                           .arg(Sender->currFilenumber)
                                           .arg(Sender->status_tabname)
                                           .arg(Sender->SubSheetIndex)
                                           .arg(z->fname);
                ImporterLog(nullptr, QString(LogZoneAVirer).arg(origin), false, 0);
                if (!ZonesAVirer.contains(origin))
                    ZonesAVirer.append(origin);
            } else {
                valid.append(z->fname);
            }
        }
        if (tab) {
            tab->lasterror = Sender->status_lasterror.left(20);
            tab->filenumber = Sender->currFilenumber;
            tab->activezones = valid.join(QStringLiteral(", ")).left(20);
            tab->amount = stat_AmountTab;
            tab->SubSheetIndex = Sender->SubSheetIndex;
            ImporterLog(nullptr, QString(), false, 0);
        }
        ImporterLog(nullptr, QString(), false, 0);
        break;
    }
    }
    // New lines are by far the most frequent event and share the 50 ms limit; the other events are
    // forced, so a new file or tab shows at once.
    letEventsThrough(pet != petNewline);
    // The flag is read after the events have been processed, so a stop clicked during that call
    // reaches the importer with this same event.
    if (AskUserAbort)
        Sender->UserAbort = true;
}

const SalesImportWizard::ZoneMap &SalesImportWizard::zoneMap(const TImpZone *AZone)
{
    // The column lookups by name are done once per zone and reused for its later records, since
    // this is called for each posted, reloaded or saved record.
    auto it = m_zoneMaps.find(AZone);
    if (it != m_zoneMaps.end())
        return *it;
    ZoneMap map;
    const int n = AZone->fFields.Count();
    // The three lists run parallel to the zone's fields, with -1 for a field without a column. A
    // field without definition keeps these defaults and is ignored when records are filled.
    map.columns.resize(std::size_t(n), -1);
    map.codeTypeColumns.resize(std::size_t(n), -1);
    map.isAmount.resize(std::size_t(n), false);
    for (int i = 0; i < n; ++i) {
        const TImpFieldDef *def = AZone->fFields.GetItem(i)->fFieldDef;
        if (!def)
            continue;
        if (!def->fFieldName.isEmpty())
            map.columns[std::size_t(i)] = SalesRecordTable::columnOf(def->fFieldName);
        // These four codes have a companion column for the kind of code, named by adding "type":
        // rcode1 goes with rcode1type. The kind comes from the field's fCodeType and not from its
        // value.
        if (def->fname == QLatin1String("rcode1") || def->fname == QLatin1String("rcode2") ||
            def->fname == QLatin1String("rcode3") || def->fname == QLatin1String("tcode1"))
            map.codeTypeColumns[std::size_t(i)] =
                SalesRecordTable::columnOf(def->fname + QStringLiteral("type"));
        map.isAmount[std::size_t(i)] = def->fname == QLatin1String("amount");
    }
    return *m_zoneMaps.insert(AZone, std::move(map));
}

void SalesImportWizard::PostSalesRecord(TImporter *Sender, const TImpZone *AZone)
{
    // Zones of other levels are passed to this callback too, and just those of the sales level
    // become records.
    if (!salesLevel || AZone->fLevel != salesLevel)
        return;
    const ZoneMap &map = zoneMap(AZone);
    // The serial is stored with the record, and ReloadSalesRecord() later finds the record by it.
    const int serial = salesLevel->Serial;
    // An event processed during the run may have moved the wizard to another state. The importer
    // is then told to stop, and the record is not added.
    if (ImportState != isPreimporting) {
        ImporterLog(nullptr, QString(LogPostAbort).arg(serial).arg(m_records.count()), false, 0);
        Sender->UserAbort = true;
        return;
    }
    SalesRecordTable::Record &r = m_records.append(serial);
    m_current = &r;
    r.setValue(Col::linenumber, Variant(qint32(Sender->currligne)));
    ImporterLog(Sender, QStringLiteral("POST/sales : %1 #%2").arg(AZone->fname).arg(serial), true,
                0);
    const int n = AZone->fFields.Count();
    for (int i = 0; i < n; ++i) {
        const TImpZoneField *f = AZone->fFields.GetItem(i);
        const int col = map.columns[std::size_t(i)];
        // Empty values are not written, so the column stays null; the fallbacks further down test
        // for that.
        if (col >= 0 && !f->Value.isNullOrEmpty())
            r.setValue(col, f->Value);
        const int typeCol = map.codeTypeColumns[std::size_t(i)];
        if (typeCol >= 0 && !f->fCodeType.isEmpty())
            r.setValue(typeCol, Variant(f->fCodeType));
        if (map.isAmount[std::size_t(i)] && !f->Value.isNullOrEmpty()) {
            // The amount goes into both running sums, for the file and for the tab, which
            // petEndFile and petEndTab copy to their rows.
            const double a = f->Value.toDouble();
            stat_AmountFile += a;
            stat_AmountTab += a;
        }
    }
    // The identifier ties the line to its file, tab, sub-sheet and zone, for instance
    // "0|Sales|1|Main". It serves to remove invalid zones and to attribute the totals.
    r.setValue(Col::tmpzoneid, Variant(QStringLiteral("%1|%2|%3|%4")
                                           .arg(Sender->currFilenumber)
                                           .arg(Sender->status_tabname)
                                           .arg(Sender->SubSheetIndex)
                                           .arg(AZone->fname)));
    // The values as read are kept beside the working ones before any user adjustment. The copies
    // come after the loop because ppd, montant and source must have been filled first.
    r.setValue(Col::originalppd, r.value(Col::ppd));
    r.setValue(Col::originalamount, r.value(Col::montant));
    r.setValue(Col::originalsource, r.value(Col::source));
    // A date before 1950 is taken as not being a real sale date, such as a serial number close to
    // 0. The limit is computed once and kept for all records.
    static const double Min1950 = EncodeDate(1950, 1, 1).toDouble();
    // The chosen sale date fills a missing or too early date, or replaces all of them when forced.
    // With 31 March 2024 chosen, a line dated 1900 gets that day and one dated February 2024 keeps
    // its own. The number is read after the null test, so an unset column is not compared.
    if (saleDate && (r.isNull(Col::datevente) || ckForceSalesDates ||
                     r.numbers[Col::datevente] < Min1950))
        r.setValue(Col::datevente, Variant(saleDate->datePart()));
    // A support line describes a release, so an empty release title or artist is taken from the
    // title fields; on other lines the filling goes the opposite way. A value already present is
    // not overwritten.
    if (r.text(Col::tors) == QLatin1String("S")) {
        if (r.isEmptyText(Col::releasetitle))
            r.setValue(Col::releasetitle, r.value(Col::title));
        if (r.isEmptyText(Col::releaseartists))
            r.setValue(Col::releaseartists, r.value(Col::artists));
    } else {
        if (r.isEmptyText(Col::title))
            r.setValue(Col::title, r.value(Col::releasetitle));
        if (r.isEmptyText(Col::artists))
            r.setValue(Col::artists, r.value(Col::releaseartists));
    }
    // A distributor type of 0 stands for none and is stored as null, like a line that has no type
    // at all.
    if (!r.isNull(Col::idtypedistributeur) && r.numbers[Col::idtypedistributeur] == 0)
        r.setNull(Col::idtypedistributeur);
}

bool SalesImportWizard::ReloadSalesRecord(TImporter *, const TImpZone *AZone, int ASerial)
{
    SalesRecordTable::Record *r = m_records.findSerial(ASerial);
    // An unknown serial returns false, and neither the zone nor the current record is touched.
    if (!r)
        return false;
    // ResaveSalesRecord() receives no serial and writes to this record, so a reload must come
    // before the save that belongs to it.
    m_current = r;
    const ZoneMap &map = zoneMap(AZone);
    for (int i = 0; i < AZone->fFields.Count(); ++i) {
        const int col = map.columns[std::size_t(i)];
        // Null columns are copied as well, which clears values left in the zone by another record.
        // The callback receives a const zone, but its field values are what has to be restored,
        // hence the cast.
        if (col >= 0)
            const_cast<TImpZoneField *>(AZone->fFields.GetItem(i))->Value = r->value(col);
    }
    return true;
}

void SalesImportWizard::ResaveSalesRecord(TImporter *, const TImpZone *AZone)
{
    // Before any record has been posted or reloaded in this run there is nothing to write back to.
    if (!m_current)
        return;
    SalesRecordTable::Record &r = *m_current;
    const ZoneMap &map = zoneMap(AZone);
    for (int i = 0; i < AZone->fFields.Count(); ++i) {
        const TImpZoneField *f = AZone->fFields.GetItem(i);
        const int col = map.columns[std::size_t(i)];
        // An empty field leaves the stored value in place, so a save can change or add values but
        // cannot blank a column.
        if (col >= 0 && !f->Value.isNullOrEmpty())
            r.setValue(col, f->Value);
    }
    // The copies of the original values are renewed, since the saved fields may have changed the
    // price, the amount or the source. The date and title fallbacks are not applied again, and the
    // running sums are not corrected here; the totals read after the transfer take their place.
    r.setValue(Col::originalppd, r.value(Col::ppd));
    r.setValue(Col::originalamount, r.value(Col::montant));
    r.setValue(Col::originalsource, r.value(Col::source));
}
