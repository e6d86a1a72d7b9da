#pragma once

#include "platform/db/dataset.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class Notifier;

namespace db {
class Connection;
}

// The SPPF sales declaration without its widgets: reads the society's supports and titles
// workbooks into the session's work tables, matches their lines to the catalogue, sums a
// year's French sales per support and per title (qSupports, qTitres), and the code-copy
// commands that correct the matching. The window shows the four datasets in its grids.
//
// The work tables are temporary tables of the session, so that two users analysing at once
// never see each other's rows.
class VentesSppf
{
public:
    // Columns of the supports sheet: the six found by their header, then the four fixed
    // quantity columns.
    enum SupportColumn { Ref, CodeEan, Nom, NbTitres, Type, CodeSppf, SupportColumnCount = 10 };
    static constexpr int SupportsPhys1 = 20;
    static constexpr int SupportsPhys2 = 22;
    static constexpr int SupportsDig1 = 25;
    static constexpr int SupportsDig2 = 27;
    static constexpr int TitlesIsrc = 19;
    static constexpr int TitlesDig1 = 24;
    static constexpr int TitlesDig2 = 26;

    // What the window shows while an analysis runs.
    struct Progress
    {
        std::function<void(const QString &)> status;            // the status line
        std::function<void(int maximum, int position)> titles;  // the titles' progress bar
        std::function<void()> processEvents;                    // pending window messages
    };

    VentesSppf(db::Connection &connection, Notifier &notifier);
    ~VentesSppf();

    void setProgress(Progress progress) { m_progress = std::move(progress); }

    int year() const { return m_year; }
    void setYear(int year) { m_year = year; }
    QString supportsFile() const { return m_supportsFile; }
    void setSupportsFile(const QString &file) { m_supportsFile = file; }
    QString titlesFile() const { return m_titlesFile; }
    void setTitlesFile(const QString &file) { m_titlesFile = file; }

    // "Analyser": the work tables, both files (a part whose file is not named is skipped and
    // keeps its earlier datasets) and the four queries. Workbook and database errors of the
    // reading and of the queries raise; the status line is emptied in any case.
    void analyse();
    // Whether the last analysis accepted the file of each part.
    bool supportsAccepted() const { return m_supportsAccepted; }
    bool titlesAccepted() const { return m_titlesAccepted; }
    int headerS() const { return m_headerS; }
    int headerT() const { return m_headerT; }
    // The 0-based columns the supports file's headers were found in (-1: not found).
    const std::array<int, SupportColumnCount> &supportColumns() const { return m_columns; }

    db::Dataset &qSupports() { return *m_qSupports; }
    db::Dataset &qTitres() { return *m_qTitres; }
    db::Dataset &qSupportsSPPF() { return *m_qSupportsSPPF; }
    db::Dataset &qTitresSPPF() { return *m_qTitresSPPF; }

    // The row of a society dataset holding a line number; -1 when none.
    static int rowOfLine(const db::Dataset &dataset, int ligne);

    // Grid edits: "Décl?" written at once, the key written when the row is left (the grid
    // posts it then).
    void setDeclare(db::Dataset &catalogue, int row, bool declare);

    // Code-copy buttons, on the focused rows of a group's two grids (-1: no row). Each returns
    // true when it changed something.
    bool copyCodeSppfSupports(int supportRow, int sppfRow);
    bool copyCodeSppfTitres(int titleRow, int sppfRow);
    bool copyUpcFromSppf(int supportRow, int sppfRow);
    bool addIsrcFromSppf(int titleRow, int sppfRow);
    // Writes the title's ISRC into the society's titles workbook, in place.
    bool copyIsrcToFile(int titleRow, int sppfRow);

    // The support of each UPC code of the catalogue (qFindUPC).
    const QHash<QString, int> &upcCodes() const { return m_upcCodes; }
    void refreshUpcCodes();

    // Cell of the society's workbooks to the work value.
    static QString eanOf(const QString &cell);
    static QString isrcOf(const QString &cell);
    static QString artistOf(const QString &first1, const QString &last1, const QString &first2,
                            const QString &last2);
    // The header patterns of the supports sheet.
    static const std::array<QString, 6> &supportPatterns();
    // Refuses an .xls or .ods workbook that is to be written in place, with the message;
    // true when the file can be written.
    bool checkWritable(const QString &file);

    static QString supportsSql();
    static QString titlesSql();

private:
    void createWorkTables();
    void readSupports();
    void readTitles();
    void analyzeTable(const QString &table);
    void bindDates(db::Dataset &dataset);
    void status(const QString &text);
    void processEvents();
    Variant sppfValue(int row, const char *field, const db::Dataset &dataset) const;

    db::Connection &m_connection;
    Notifier &m_notifier;
    Progress m_progress;
    int m_year;
    QString m_supportsFile;
    QString m_titlesFile;
    bool m_supportsAccepted = false;
    bool m_titlesAccepted = false;
    int m_headerS = 2;
    int m_headerT = -1;
    std::array<int, SupportColumnCount> m_columns;
    std::unique_ptr<db::Dataset> m_qSupports;
    std::unique_ptr<db::Dataset> m_qTitres;
    std::unique_ptr<db::Dataset> m_qSupportsSPPF;
    std::unique_ptr<db::Dataset> m_qTitresSPPF;
    QHash<QString, int> m_upcCodes;
};
