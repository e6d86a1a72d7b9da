#pragma once

#include "statements/actionrow.h"
#include "statements/statementexports.h"

#include <QList>
#include <QString>

#include <functional>

class Notifier;
class TesmaroUpload;
namespace db {
class Connection;
}

// What the action runner asks of the statements wizard: the printed statement of a
// beneficiary and its closure.
class StatementActionsHost
{
public:
    virtual ~StatementActionsHost() = default;
    // Prints the beneficiary's statement for the action letters ("PMEK"); the PDF's path,
    // empty when the letters ask for no PDF. Raises on error.
    virtual QString ImprimerDecompte(const ActionRow &row, const QString &letters) = 0;
    // The last PDF's title and subject, in the beneficiary's language.
    virtual QString pdfTitle() const = 0;
    virtual QString pdfSubject() const = 0;
    // Closes the beneficiary's statement in its company; false when it could not.
    virtual bool CloturerBeneficiaire(const ActionRow &row) = 0;
};

// The statement actions after the review: for every checked beneficiary and company row, in
// grid order, the PDF, the spreadsheet and delimited exports, the e-mail, the upload to the
// account service and the closure, then the combined export. A failing row stops the actions of
// the following rows, but its own later actions (its closure included) still run.
class StatementActions
{
public:
    struct Options
    {
        bool exportPdf = false;         // P
        bool exportExcel = false;       // E
        bool exportCsv = false;         // C
        bool exportCsvAllInOne = false;
        bool envoyerParEmail = false;   // M
        bool deposerSurTesmaro = false; // K
        bool cloturer = false;
        bool sendToRealAddress = false; // ckSendEmailToRealAddress
    };
    struct Receivers
    {
        std::function<void(const QString &)> log;
        std::function<void()> clearLog;
        std::function<void(int)> progressMaximum;
        std::function<void(int)> progress;
        std::function<void(bool)> suspendGrid; // true: suspend the summary grid's updates
        std::function<void()> processEvents;
    };
    enum class Outcome {
        FormatMissing, // "Export Excel" without a description: the page stays
        Interrupted,   // stopped by "Interrompre"
        Failed,        // a row failed: the log page stays
        AllDone
    };

    StatementActions(db::Connection &connection, Notifier &notifier, StatementActionsHost &host,
                     Options options, StatementExports::Settings exportSettings,
                     Receivers receivers, TesmaroUpload *upload = nullptr);

    // The action letters of the options, in the order P, M, E, C, K.
    static QString letters(const Options &options);
    // Option rule: the format list and the folder are enabled when an action needs them.
    static bool formatsEnabled(const Options &options);
    static bool folderEnabled(const Options &options);

    Outcome run(const QList<ActionRow> &rows);
    bool ExecuterActions(const ActionRow &row);

    // The generated-file list of the last beneficiary ("path¤PDF¶path¤EXCEL...").
    const QString &lastFiles() const { return m_lastFiles; }

    // "Interrompre": checked between beneficiaries and files.
    void interrupt() { m_interrupt = true; }
    bool interrupted() const { return m_interrupt; }

private:
    void log(const QString &text) const;
    void processEvents() const;

    db::Connection &m_connection;
    Notifier &m_notifier;
    StatementActionsHost &m_host;
    Options m_options;
    StatementExports::Settings m_exportSettings;
    Receivers m_receivers;
    TesmaroUpload *m_upload;
    bool m_interrupt = false;
    QString m_lastFiles;
};
