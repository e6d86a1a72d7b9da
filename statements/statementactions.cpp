/*
 * Runs the chosen actions for a list of rows and reports one overall outcome. run() checks the
 * export format, prepares the receivers, goes through the account step, then calls
 * ExecuterActions() for the rows and ends with the combined export. ExecuterActions() gathers the
 * files of a row in one marked string that the e-mail and upload steps read, so these must come
 * after printing and exporting. Errors raised by a row's steps are logged and turned into a false
 * result, which stops the actions of later rows.
 */
#include "statements/statementactions.h"

#include "statements/envoyeremail.h"
#include "statements/tesmaroupload.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

namespace {

const ui::ResourceString ErrorActions("@Decomptes.Log_ErrorActions", "  ! Erreur sur actions : ");
const ui::ResourceString ErrorExcel("@Decomptes.Log_ErrorExcel", "  ! Erreur sur export Excel : ");
const ui::ResourceString ErrorCsv("@Decomptes.Log_ErrorCsv", "  ! Erreur sur export CSV : ");
const ui::ResourceString ErrorEmail("@Decomptes.Log_ErrorEmail",
                                    "  ! Erreur sur envoi par email : ");
const ui::ResourceString ErrorUpload("@Decomptes.Log_ErrorUpload",
                                     "  ! Erreur sur dépôt Tesmaro : ");
const ui::ResourceString ErrorClosure("@Decomptes.Log_ErrorClosure", "  ! Erreur sur clôture : ");
const ui::ResourceString ErrorAllInOne("@Decomptes.Log_ErrorAllInOne",
                                       "  ! Erreur sur export tout-en-un : ");
const ui::ResourceString Interrupted("@Decomptes.Log_Interrupted", "Interrompu par l'utilisateur");
const ui::ResourceString NoUpload("@Decomptes.Log_NoUpload",
                                  "le service de comptes en ligne n'est pas disponible");

// Mark joins a path to its kind and Separator joins the entries, as in "a.pdf¤PDF¶b.csv¤CSV".
const QChar Mark(0x00A4);      // ¤
const QChar Separator(0x00B6); // ¶

} // namespace

StatementActions::StatementActions(db::Connection &connection, Notifier &notifier,
                                   StatementActionsHost &host, Options options,
                                   StatementExports::Settings exportSettings, Receivers receivers,
                                   TesmaroUpload *upload)
    : m_connection(connection)
    , m_notifier(notifier)
    , m_host(host)
    , m_options(options)
    , m_exportSettings(std::move(exportSettings))
    , m_receivers(std::move(receivers))
    , m_upload(upload)
{
}

// Closure and the combined export have no letter: with only those chosen the result is empty,
// while PDF plus CSV gives "PC".
QString StatementActions::letters(const Options &options)
{
    QString text;
    if (options.exportPdf)
        text += QLatin1Char('P');
    if (options.envoyerParEmail)
        text += QLatin1Char('M');
    if (options.exportExcel)
        text += QLatin1Char('E');
    if (options.exportCsv)
        text += QLatin1Char('C');
    if (options.deposerSurTesmaro)
        text += QLatin1Char('K');
    return text;
}

bool StatementActions::formatsEnabled(const Options &options)
{
    return options.exportExcel || options.exportCsv || options.exportCsvAllInOne;
}

// Neither the closure nor the choice of e-mail address enables the folder.
bool StatementActions::folderEnabled(const Options &options)
{
    return options.exportPdf || options.exportExcel || options.exportCsv
        || options.envoyerParEmail || options.deposerSurTesmaro || options.exportCsvAllInOne;
}

// Receivers are optional; calling an empty std::function would raise, so it is tested first.
void StatementActions::log(const QString &text) const
{
    if (m_receivers.log)
        m_receivers.log(text);
}

void StatementActions::processEvents() const
{
    if (m_receivers.processEvents)
        m_receivers.processEvents();
}

StatementActions::Outcome StatementActions::run(const QList<ActionRow> &rows)
{
    // Tested before any receiver is called, so the old log stays and no row starts. A CSV export
    // without a format file is caught later, in StatementExports::run(), and fails its row.
    if (m_options.exportExcel && m_exportSettings.formatFile.isEmpty()) {
        m_notifier.showMessage(StatementExports::noFormatText());
        return Outcome::FormatMissing;
    }
    if (m_receivers.clearLog)
        m_receivers.clearLog();
    if (m_receivers.suspendGrid)
        m_receivers.suspendGrid(true);
    // Resumes the grid on every way out of run(), early returns and exceptions included.
    struct Resume
    {
        const Receivers &receivers;
        ~Resume()
        {
            if (receivers.suspendGrid)
                receivers.suspendGrid(false);
        }
    } resume{m_receivers};
    const auto progress = [this](int value) {
        if (m_receivers.progress)
            m_receivers.progress(value);
    };
    if (m_receivers.progressMaximum)
        m_receivers.progressMaximum(int(rows.size()));
    // Cleared once per run, so that "Interrompre" holds until the run ends.
    m_interrupt = false;

    if (m_options.deposerSurTesmaro && m_upload) {
        bool ok = true;
        int done = 0;
        for (const ActionRow &row : rows) {
            processEvents();
            if (m_interrupt) {
                log(Interrupted);
                return Outcome::Interrupted;
            }
            // After a failed row the remaining ones only advance the bar.
            if (ok) {
                QString ids;
                ok = m_upload->CreerComptesTesmaro(row, ids);
            }
            progress(++done);
        }
    }

    bool ok = true;
    bool stopped = false;
    QStringList keys;
    int done = 0;
    progress(0);
    for (const ActionRow &row : rows) {
        processEvents();
        // Testing ok too logs the interruption just once. The loop then goes on without actions,
        // so that the keys and the bar still cover the whole list. After a failed row an
        // interruption is not taken up and the outcome stays Failed.
        if (ok && m_interrupt) {
            log(Interrupted);
            ok = false;
            stopped = true;
        }
        if (ok)
            ok = ExecuterActions(row);
        // Collected for failed and skipped rows too: ids 12 and 15 give "12,15". An id that comes
        // twice, for two companies, does no harm in the export's ANY() filter.
        keys << QString::number(row.idbeneficiaire);
        progress(++done);
    }
    if (m_options.exportCsvAllInOne) {
        try {
            // The three empty receivers are the caption, the bar's maximum and its progress: the
            // bar counts rows here, so the export must not count its lines on it.
            StatementExports exports(m_connection, m_notifier, m_exportSettings,
                                     {m_receivers.log, {}, {}, {}, m_receivers.processEvents});
            if (exports.ExportCSVToutEnUn(keys.join(QLatin1Char(','))).isEmpty())
                ok = false;
        } catch (const std::exception &e) {
            log(QString(ErrorAllInOne) + QString::fromUtf8(e.what()));
            ok = false;
        }
    }
    // Tested before ok, which is false after an interruption as well.
    if (stopped)
        return Outcome::Interrupted;
    return ok ? Outcome::AllDone : Outcome::Failed;
}

bool StatementActions::ExecuterActions(const ActionRow &row)
{
    const QString actionLetters = letters(m_options);
    log(QStringLiteral("%1 (%2) soc=%3 : %4")
            .arg(row.nom)
            .arg(row.idbeneficiaire)
            .arg(row.idsociete)
            .arg(actionLetters));
    bool result = true;
    QString files;
    try {
        files = m_host.ImprimerDecompte(row, actionLetters);
    } catch (const std::exception &e) {
        log(QString(ErrorActions) + QString::fromUtf8(e.what()));
        result = false;
    }
    // Added even without a PDF, so that the PDF entry keeps the first place: one CSV alone gives
    // "¤PDF¶b.csv¤CSV".
    files += Mark + QStringLiteral("PDF");

    StatementExports exports(m_connection, m_notifier, m_exportSettings,
                             {m_receivers.log, {}, {}, {}, m_receivers.processEvents});
    // An export that writes nothing (no description, no line) fails the beneficiary; its
    // reason is already shown or logged.
    const auto exportOne = [&](bool chosen, const QString &tag, const QString &errorText,
                               const std::function<QString()> &write) {
        if (!chosen)
            return;
        // A raised error leaves the path empty, so raised and silent failures meet in the same
        // test below.
        QString path;
        try {
            path = write();
        } catch (const std::exception &e) {
            log(errorText + QString::fromUtf8(e.what()));
        }
        if (path.isEmpty())
            result = false;
        files += Separator + path + Mark + tag;
    };
    exportOne(m_options.exportExcel, QStringLiteral("EXCEL"), ErrorExcel, [&] {
        return exports.ExportExcelBeneficiaire(row.idbeneficiaire, row.idsociete);
    });
    exportOne(m_options.exportCsv, QStringLiteral("CSV"), ErrorCsv, [&] {
        // The last argument asks for a .csv file rather than .xlsx.
        return exports.ExportCSVBeneficiaire(row.idbeneficiaire, row.idsociete, true);
    });

    // Stored before the e-mail and the upload, so that lastFiles() has the list even when those
    // fail.
    m_lastFiles = files;
    if (m_options.envoyerParEmail) {
        try {
            // Title and subject are those of the last PDF, so they are read after printing.
            // section() passes only the first entry, mark included, such as "a.pdf¤PDF". The last
            // argument is true unless the real address was chosen.
            EnvoyerEmail(m_connection)
                .send(row, m_host.pdfTitle() + QStringLiteral(" - ") + m_host.pdfSubject(),
                      files.section(Separator, 0, 0), !m_options.sendToRealAddress);
        } catch (const std::exception &e) {
            log(QString(ErrorEmail) + QString::fromUtf8(e.what()));
            result = false;
        }
    }
    if (m_options.deposerSurTesmaro) {
        try {
            if (!m_upload) {
                log(QString(ErrorUpload) + QString(NoUpload));
                result = false;
            } else if (!m_upload->DeposerSurTesmaro(row, files)) {
                result = false;
            }
        } catch (const std::exception &e) {
            log(QString(ErrorUpload) + QString::fromUtf8(e.what()));
            result = false;
        }
    }
    if (m_options.cloturer) {
        try {
            if (!m_host.CloturerBeneficiaire(row))
                result = false;
        } catch (const std::exception &e) {
            log(QString(ErrorClosure) + QString::fromUtf8(e.what()));
            result = false;
        }
    }
    return result;
}
