#pragma once

#include "platform/report/reportdocument.h"
#include "platform/report/reportsource.h"
#include "platform/value/formatsettings.h"
#include "platform/value/variant.h"

#include <QDate>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class Notifier;
class QWidget;
class Translations;

namespace db {
class Connection;
}

namespace report {
class Engine;
class PreviewDialog;
} // namespace report

// The printed royalty statement of one beneficiary for one company, over the work tables of
// the last run: its datasets (every value bound), the report functions, the layout
// resources/reports/statement.xml, the charts, the PDF's name and metadata. The summary page
// previews and prints it; the action runner writes its PDF into a folder, without a dialog.
class ImprimerDecompte
{
public:
    // What the summary page and the actions page set.
    struct Options
    {
        QString mode = QStringLiteral("Compact"); // "Compact", "Détaillé", "Brouillon"
        bool showSummary = true;                  // ckShowSummary
        bool viewPeriods = false;                 // ckViewPeriods
        bool hideZeroRate = true;                 // ckMasquerLignesATauxZero
        bool hideZeroAmount = false;              // ckMasquerLignesARemunerationNulle
        QString subtitle;                         // ESousTitre
        QString subtitleEn;                       // ESousTitreEn
        QString statementDate;                    // EDateDecompte, as typed
        QDate dateMin;                            // EDateMin (null: since the last closure)
        QDate dateMax;                            // EDateMax
        QString pdfFolder;                        // EPdfPath
    };

    ImprimerDecompte(db::Connection &connection, Translations &translations, Notifier &notifier);
    ~ImprimerDecompte();

    void setOptions(const Options &options) { m_options = options; }
    const Options &options() const { return m_options; }
    // The version after "Mirvo " in the PDF's creator.
    void setProgramVersion(const QString &version) { m_version = version; }
    // Where the preview opens (non-modal, deleted on close) and the print dialog's owner.
    void setParentWidget(QWidget *parent) { m_parent = parent; }
    // How "I" prints: the system's print dialog unless replaced (tests print to a PDF).
    using Printer = std::function<bool(const report::Document &document, QWidget *parent)>;
    void setPrinter(Printer printer) { m_printer = std::move(printer); }

    // The statement for the summary row (company, beneficiary): "A" previews, else "I" prints,
    // else one of "P", "M", "K" writes the PDF into the options' folder and returns its path.
    // Nothing happens without one of those letters. An error is shown, then raised again; a
    // report that does not prepare gives no output.
    QString operator()(int idsoc, int idbenef, int dowepay, const QString &orderNumber,
                       const QString &actions);
    // The PDF alone, without any dialog: its path, or "" with the reason in `error`.
    QString writePdf(int idsoc, int idbenef, int dowepay, const QString &orderNumber,
                     QString *error);

    // The laid-out statement; raises on a database or layout error.
    report::Document prepare(int idsoc, int idbenef, int dowepay, const QString &orderNumber);
    // The preview "A" opened last (owned by its parent, or by the caller without one).
    report::PreviewDialog *lastPreview() const { return m_preview; }
    // The PDF's title, subject and path of the last preparation.
    QString pdfTitle() const { return m_title; }
    QString pdfSubject() const { return m_subject; }
    QString pdfPath() const { return m_path; }

    // The file name (without folder and extension) of the fixed template "%nomsoc% -
    // %datefin% - %nomartiste% - %nombenef% [%idbenef%]", "[br] " in front in draft mode,
    // with the characters a file name cannot hold replaced.
    static QString fileName(const QString &company, QDate dateMax, const QString &artist,
                            const QString &beneficiary, int idbenef, bool draft);

    // The report functions, as the layout calls them.
    static Currency arrondis(const Variant &value);
    static QString escape(const Variant &value);
    static bool fileExists(const Variant &value);
    static QString fcurr(double value, const FormatSettings &settings);
    static QString fcurrpm(double value, const FormatSettings &settings);
    // The number formats of a statement in English or French; the currency symbol is the
    // user's.
    static FormatSettings statementFormat(bool english);

    // The two charts, drawn in memory: the category pie (sums per analytic category 0 to 4)
    // and the bars of the projects.
    static QImage categoryChart(const QString &title, const QList<double> &sums,
                                const QStringList &captions);
    static QImage projectChart(const QStringList &projects, const QList<double> &amounts);

private:
    struct Data;

    void registerFunctions(report::Engine &engine, const Data &data);
    QString translate(const QString &token, bool english);
    void load(Data &data, int idsoc, int idbenef, int dowepay, const QString &orderNumber);

    db::Connection &m_connection;
    Translations &m_translations;
    Notifier &m_notifier;
    Options m_options;
    QString m_version;
    QWidget *m_parent = nullptr;
    Printer m_printer;
    report::PreviewDialog *m_preview = nullptr;
    QString m_title;
    QString m_subject;
    QString m_path;
};
