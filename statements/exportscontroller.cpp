/*
 * Loads the choices for an export, runs the analysis and saves the file that the analysis
 * prepared. The three choices and one ready flag are the shared state: a real change of a choice
 * clears the flag, and an analysis that ran to its footers sets it. startAnalysis has m_sdt add
 * headers, recordings and footers in that order, and exportFile later saves what m_sdt still
 * holds. Changes of a choice or of the flag are announced by stateChanged.
 */
#include "statements/exportscontroller.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/value/format.h"

#include <QDir>

#include <exception>

namespace {

const ui::ResourceString rsNoFormat("@FicheExports.rsNoFormat",
                                    "Vous devez choisir un format d'export");
const ui::ResourceString rsNoCompany("@FicheExports.rsNoCompany",
                                     "Vous devez choisir une société émettrice");
const ui::ResourceString rsNoTag("@FicheExports.rsNoTag", "Vous devez choisir un tag à exporter");
const ui::ResourceString rsAnalysisCaption("@FicheExports.rsAnalysisCaption", "Analyse du tag");
const ui::ResourceString rsAnalysisDone("@FicheExports.rsAnalysisDone", "Analyse terminée");
const ui::ResourceString rsAnalysisStopped("@FicheExports.rsAnalysisStopped",
                                           "Analyse interrompue : aucun fichier à exporter");
const ui::ResourceString rsExportCaption("@FicheExports.rsExportCaption", "Export SCPP du tag");
const ui::ResourceString rsExportDone("@FicheExports.rsExportDone", "Export terminé, fichier %s");
const ui::ResourceString
    rsExportNeedsAnalysis("@FicheExports.rsExportNeedsAnalysis",
                          "L'export demande d'abord une analyse sans erreur des choix affichés");

// `sql` must return the id in column 0 and the name in column 1. A null name becomes an empty
// string, so its entry stays in the list.
QList<ExportsController::Choice> readChoices(db::Connection &connection, const char *sql)
{
    const db::Result result = connection.exec(db::Query(sql));
    QList<ExportsController::Choice> choices;
    for (int row = 0; row < result.rowCount(); ++row)
        choices.append(
            {result.toInt(row, 0), result.isNull(row, 1) ? QString() : result.text(row, 1)});
    return choices;
}

} // namespace

ExportsController::ExportsController(db::Connection &connection,
                                     TScpp_DeclareTitles::Settings settings,
                                     TScpp_DeclareTitles::Clock clock,
                                     TDebugEventList::Clock eventClock, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_sdt(connection, std::move(settings), std::move(clock))
    , m_debugEventList(eventClock ? TDebugEventList(std::move(eventClock)) : TDebugEventList())
{
}

void ExportsController::loadLists()
{
    m_companies =
        readChoices(m_connection, "SELECT idsociete, nom FROM societes ORDER BY nom, idsociete");
    m_tags = readChoices(m_connection, "SELECT idtag, name FROM tags ORDER BY name, idtag");
}

void ExportsController::setFormatIndex(int index)
{
    // Choosing the same value again changes nothing, so a prepared export survives it. For a new
    // value setExportReady(false) may emit first and the emit below follows, so a listener can be
    // called twice; both times it sees the new choice.
    if (index == m_formatIndex)
        return;
    m_formatIndex = index;
    setExportReady(false);
    emit stateChanged();
}

void ExportsController::setIdsociete(int id)
{
    if (id == m_idsociete)
        return;
    m_idsociete = id;
    setExportReady(false);
    emit stateChanged();
}

void ExportsController::setIdtag(int id)
{
    if (id == m_idtag)
        return;
    m_idtag = id;
    setExportReady(false);
    emit stateChanged();
}

void ExportsController::preselect()
{
    if (formats().size() == 1)
        setFormatIndex(0);
    // Needs loadLists() first. With no company, or with several, the choice is left as it was; the
    // tag is not preselected.
    if (m_companies.size() == 1)
        setIdsociete(m_companies.first().id);
}

void ExportsController::startAnalysis()
{
    Notifier &notifier = Notifier::current();
    if (m_formatIndex < 0) {
        notifier.showMessage(rsNoFormat);
        return;
    }
    if (m_idsociete < 0) {
        notifier.showMessage(rsNoCompany);
        return;
    }
    if (m_idtag < 0) {
        notifier.showMessage(rsNoTag);
        return;
    }
    // Cleared before the run, so a failure or an interruption cannot leave the permission given by
    // an earlier analysis.
    setExportReady(false);
    bool ready = false;
    bool stopped = false;
    try {
        if (m_formatIndex == 0) {
            m_sdt.Clear();
            // When initialize() refuses, `ready` and `stopped` both stay false: the run ends with
            // the closing message, and the export stays closed.
            if (m_sdt.initialize(&m_debugEventList, m_idsociete, m_idtag)) {
                m_sdt.AddHeaders();
                stopped = !m_sdt.AddRecordings();
                if (!stopped) {
                    m_sdt.AddFooters();
                    ready = true;
                }
            }
        }
    } catch (const std::exception &error) {
        // What was written before the error is dropped: it cannot be saved.
        m_sdt.Clear();
        // Events logged before the error still reach the table. The ready flag was cleared above,
        // so returning here leaves nothing to export.
        if (m_debugEventList.Count() > 0)
            m_vtDebug.refill(m_debugEventList);
        notifier.showError(QString::fromUtf8(error.what()));
        return;
    }
    if (m_debugEventList.Count() > 0)
        m_vtDebug.refill(m_debugEventList);
    setExportReady(ready);
    if (stopped)
        notifier.showMessage(rsAnalysisStopped);
    else
        notifier.alert(rsAnalysisCaption, rsAnalysisDone);
}

QString ExportsController::exportUnavailableReason() const
{
    return m_exportReady ? QString() : QString(rsExportNeedsAnalysis);
}

bool ExportsController::exportFile()
{
    Notifier &notifier = Notifier::current();
    if (!m_exportReady) {
        notifier.showMessage(rsExportNeedsAnalysis);
        return false;
    }
    try {
        // A failed save leaves the ready flag set, so saving can be tried again without a new
        // analysis.
        m_sdt.SaveFile();
    } catch (const std::exception &error) {
        notifier.showError(QString::fromUtf8(error.what()));
        return false;
    }
    notifier.alert(rsExportCaption,
                   Format(rsExportDone, {QDir::toNativeSeparators(m_sdt.Filename())}));
    return true;
}

void ExportsController::setExportReady(bool ready)
{
    if (ready == m_exportReady)
        return;
    // Stored before the signal, so a slot that calls canExport() reads the new value.
    m_exportReady = ready;
    emit stateChanged();
}
