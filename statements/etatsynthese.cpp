/*
 * Writes an Excel workbook with one line per query row and a bold subtotal after each group
 * sharing a company and a beneficiary. run walks the rows of querySql in their sorted order and
 * passes the cells to Writer, which works in a temporary file and gives it the final name only in
 * close, so an export that breaks off on the way leaves no partial report. Sheet positions count
 * from 0, but row numbers inside formulas count from 1. The tables tmpbenef and tmpctr must be
 * ready before run is called.
 */
#include "statements/etatsynthese.h"

#include "shared/rudid32.h"

#include "platform/db/connection.h"
#include "platform/db/result.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <xlsxwriter.h>

#include <cmath>
#include <stdexcept>

namespace {

const ui::ResourceString AlertCaption("@Decomptes.Synthese.Caption", "État de synthèse");
const ui::ResourceString AlertText("@Decomptes.Synthese.Done", "Export effectué vers %1");
// The workbook's own texts (sheet and headers) stay French whatever the interface language.
const char *const SheetName = "Bénéficiaires";
const ui::ResourceString WriteError("@Decomptes.Synthese.Error",
                                    "Écriture de l'état de synthèse %1 impossible : %2");

struct Header
{
    const char *text;
    int width; // pixels; 0: the default
};

// The position in this table is the column number used throughout run, from 0 for "Société" to 28
// for the last entry. Inserting or moving an entry means changing those numbers, SdrmColumn and
// the formulas as well.
const Header Headers[] = {
    {"Société", 120},
    {"Totaux", 120},
    {"Artiste", 120},
    {"IdBénéficiaire", 80},
    {"Bénéficiaire", 120},
    {"Contrat", 160},
    {"N° contrat", 80},
    {"X-Coll", 0},
    {"Droits bruts (contrat)", 80},
    {"PPR (contrat)", 80},
    {"Réintégration PPR (contrat)", 80},
    {"Part bénéf.", 80},
    {"Droits bruts (bénéficiaire)", 80},
    {"PPR (bénéficiaire)", 80},
    {"Réintégration PPR (bénéficiaire)", 80},
    {"Droits bénéficiaire", 80},
    {"Versements assujettis", 0},
    {"Solde antér.", 80},
    {"Total à reporter", 80},
    {"Total à payer (contrat)", 80},
    {"Total à payer (bénéf.)", 80},
    {"CSG imposable", 80},
    {"CSG non-imposable", 80},
    {"RDS", 80},
    {"Prélèvement unique de solidarité", 80},
    {"Prélèvement social", 80},
    {"CAPS solidarité", 80},
    {"CAPS RSA", 80},
    {"Cotisations SDRM (bénéficiaire)", 80},
};
constexpr int ColumnCount = int(sizeof(Headers) / sizeof(Headers[0]));
constexpr int SdrmColumn = 28;

// Listed in the order of columns 21 to 27, which differs from the order in the SELECT; the
// subtotal therefore finds each one by name.
const char *const Levies[] = {"csgi", "csgni", "rds", "preluniquesolidarite", "prelsoc",
                              "capssolidarite", "capsrsa"};

// The four sections apply to positive, negative, zero and text values, so a zero amount shows as a
// dash.
const char *const Currency =
    "_(* #,##0.00 \"\xe2\x82\xac\"_);_(-* #,##0.00 \"\xe2\x82\xac\";_(* \"-\"?? \"\xe2\x82\xac\"_);_(@_)";

// Wraps the libxlsxwriter handles and turns the library's error codes into exceptions. The
// workbook owns the sheet and the formats, so closing it releases them all and none of these
// pointers may be used afterwards.
class Writer
{
public:
    Writer(const QString &path, const QString &temporary)
        : m_path(path)
        , m_temporary(temporary)
    {
        m_workbook = workbook_new(QFile::encodeName(temporary).constData());
        // workbook_new reports failure by a null pointer only, so an error code is chosen here to
        // give the exception a text.
        if (!m_workbook)
            fail(LXW_ERROR_CREATING_TMPFILE);
        m_sheet = workbook_add_worksheet(m_workbook, SheetName);
        if (!m_sheet)
            fail(LXW_ERROR_SHEETNAME_ALREADY_USED);
        m_bold = workbook_add_format(m_workbook);
        format_set_bold(m_bold);
        m_currency = workbook_add_format(m_workbook);
        format_set_num_format(m_currency, Currency);
        m_boldCurrency = workbook_add_format(m_workbook);
        format_set_num_format(m_boldCurrency, Currency);
        format_set_bold(m_boldCurrency);
        m_percent = workbook_add_format(m_workbook);
        format_set_num_format(m_percent, "0.00\" \"%");
    }
    ~Writer()
    {
        // Reached with an open workbook only if close was not called, as when an exception unwinds
        // run. Closing is what frees the workbook, but it also writes the file, hence the removal
        // right after.
        if (m_workbook) {
            workbook_close(m_workbook);
            QFile::remove(m_temporary);
        }
    }

    void headers()
    {
        check(worksheet_set_row(m_sheet, 0, LXW_DEF_ROW_HEIGHT, m_bold));
        for (int c = 0; c < ColumnCount; ++c) {
            check(worksheet_write_string(m_sheet, 0, lxw_col_t(c), Headers[c].text, m_bold));
            if (Headers[c].width > 0)
                check(worksheet_set_column_pixels(m_sheet, lxw_col_t(c), lxw_col_t(c),
                                                  Headers[c].width, nullptr));
        }
        // Keeps the header row and the first two columns, which carry the subtotal labels, in view
        // while scrolling.
        worksheet_freeze_panes(m_sheet, 1, 2);
    }

    void text(int row, int column, const QString &value, bool bold = false)
    {
        check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column),
                                     value.toUtf8().constData(), bold ? m_bold : nullptr));
    }
    void number(int row, int column, double value, lxw_format *format = nullptr)
    {
        check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value, format));
    }
    void money(int row, int column, double value, bool bold = false)
    {
        number(row, column, value, bold ? m_boldCurrency : m_currency);
    }
    // The library stores the formula without working it out; the spreadsheet program calculates it
    // when it opens the file.
    void formula(int row, int column, const QString &text, bool bold = false)
    {
        check(worksheet_write_formula(m_sheet, lxw_row_t(row), lxw_col_t(column),
                                      text.toUtf8().constData(),
                                      bold ? m_boldCurrency : m_currency));
    }
    // The row format reaches the cells that have none of their own, so cells written with a format
    // keep it.
    void boldRow(int row) { check(worksheet_set_row(m_sheet, lxw_row_t(row), LXW_DEF_ROW_HEIGHT, m_bold)); }
    lxw_format *percent() const { return m_percent; }
    lxw_format *bold() const { return m_bold; }

    void close()
    {
        const lxw_error error = workbook_close(m_workbook);
        // Cleared before the error test because workbook_close frees the workbook even when it
        // fails; otherwise the destructor would close it a second time.
        m_workbook = nullptr;
        if (error != LXW_NO_ERROR) {
            QFile::remove(m_temporary);
            fail(error);
        }
        // QFile::rename does not overwrite, so an earlier export must go first. This point is
        // reached only once the new workbook is completely written.
        QFile::remove(m_path);
        if (!QFile::rename(m_temporary, m_path)) {
            QFile::remove(m_temporary);
            throw std::runtime_error(QString(WriteError)
                                         .arg(QDir::toNativeSeparators(m_path), QStringLiteral("rename"))
                                         .toStdString());
        }
    }

private:
    [[noreturn]] void fail(lxw_error error) const
    {
        throw std::runtime_error(QString(WriteError)
                                     .arg(QDir::toNativeSeparators(m_path),
                                          QString::fromUtf8(lxw_strerror(error)))
                                     .toStdString());
    }
    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            fail(error);
    }

    QString m_path;
    QString m_temporary;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_currency = nullptr;
    lxw_format *m_boldCurrency = nullptr;
    lxw_format *m_percent = nullptr;
};

QString cell(int column, int row)
{
    return ColumnLetters(column) + QString::number(row);
}

// Rounds to four decimals, halves away from zero: 12.34567 becomes 123456.7, then 123457, then
// 12.3457.
double round4(double value)
{
    return std::round(value * 10000.0) / 10000.0;
}

} // namespace

EtatSynthese::EtatSynthese(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

QString EtatSynthese::defaultFolder()
{
    // The location is empty when the system cannot determine it; the home folder then takes its
    // place.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

QString EtatSynthese::fileName(const QString &backupPrefix)
{
    // The literal is split after the last \xe9 because the next letter, f, is a hexadecimal digit
    // and would be read as part of the escape.
    return CleanFileName(backupPrefix) + QStringLiteral("_Synth\xe8se b\xe9n\xe9" "ficiaires.xlsx");
}

// The sort order is what makes the grouping in run work: lines of one company and beneficiary must
// follow each other, and the ids after the names keep namesakes apart. The left joins keep
// contracts without an artist or without calculated levies. The share is a percentage, with 0
// where partd is zero or null.
QString EtatSynthese::querySql()
{
    return QStringLiteral(
        "SELECT so.nom AS nomsoc, a.nom AS artistname, "
        "COALESCE(NULLIF(ct.nomexterne, ''), ct.numero) AS numcontrat, be.nom AS nombenef, "
        "b.idbeneficiaire AS idbenef, b.idcontrat, c.idsociete, "
        "COALESCE(NULLIF(left(c.lettrage, 1), ''), '_') AS lettrage, "
        "arrondis(c.brut) AS droitscontrat, arrondis(c.retours) AS pprcontrat, "
        "arrondis(c.ppr) AS reintegrationcontrat, "
        "CASE WHEN b.partd <> 0 THEN 100 * b.partn / b.partd ELSE 0 END AS partbenef, "
        "b.soldepre AS soldeanterieur, b.mvts, b.nsolde, b.benefshare, b.ret, b.res, b.sdrm, "
        "n.csgi, n.csgni, n.rds, n.prelsoc, n.capssolidarite, n.capsrsa, n.preluniquesolidarite "
        "FROM tmpbenef b JOIN tmpctr c ON c.idcontrat = b.idcontrat "
        "JOIN contrats ct ON ct.idcontrat = b.idcontrat "
        "JOIN beneficiaires be ON be.idbeneficiaire = b.idbeneficiaire "
        "JOIN societes so ON so.idsociete = c.idsociete "
        "LEFT JOIN artists a ON a.idad = ct.idad "
        "LEFT JOIN calculate_net_mirvo() n ON n.idbeneficiaire = b.idbeneficiaire "
        "AND n.idsoc = c.idsociete "
        "WHERE ct.isactive "
        "ORDER BY so.nom, c.idsociete, be.nom, b.idbeneficiaire, a.nom NULLS FIRST, numcontrat, "
        "b.idcontrat");
}

QString EtatSynthese::run(const QString &folder)
{
    const db::Result prefix =
        m_connection.exec(QStringLiteral("SELECT prefixbackup FROM config LIMIT 1"));
    const QString path = QDir(folder).filePath(
        fileName(prefix.rowCount() > 0 ? prefix.text(0, 0) : QString()));
    const db::Result rows = m_connection.exec(querySql());

    // The temporary file lies in the target folder, so the final rename stays on one volume. Its
    // name holds a random 64-bit number padded to 16 hexadecimal digits, which keeps parallel
    // exports apart.
    Writer writer(path, QDir(folder).filePath(
                            QStringLiteral(".synthese.%1.tmp")
                                .arg(QRandomGenerator::global()->generate64(), 16, 16,
                                     QLatin1Char('0'))));
    writer.headers();
    // Index of the last sheet row written, counted from 0; the header is row 0, so each writer of
    // a line increments it first.
    int row = 0;
    int groupFirst = 0;
    int groupCompany = -1;
    int groupBenef = -1;
    QString groupCompanyName;
    QString groupBenefName;
    int lastLine = -1;
    // Closes the current group. It must run before the group variables and lastLine move on, as it
    // reads the old group's names, first row and last query line. For three lines in rows 1 to 3,
    // groupFirst is 1 and the subtotal goes to row 4, so the sums run over sheet rows 2 to 4.
    const auto subtotal = [&] {
        ++row;
        writer.text(row, 0, groupCompanyName, true);
        writer.text(row, 1, groupBenefName, true);
        const int first = groupFirst + 1;
        const int last = row; // 1-based number of the row before the subtotal
        for (const int column : {15, 16, 17, 18, 19, SdrmColumn})
            writer.formula(row, column,
                           QStringLiteral("=SUM(%1:%2)").arg(cell(column, first), cell(column, last)),
                           true);
        // Adds up column 19 into column 20, which the contract lines leave empty, so the
        // beneficiary's total stands only on the subtotal.
        writer.formula(row, 20, QStringLiteral("=SUM(%1:%2)").arg(cell(19, first), cell(19, last)),
                       true);
        // The levies are joined by beneficiary and company, so the same amounts repeat on each
        // contract line. They are taken once from the group's last line; adding them up would
        // count them once per contract.
        for (int i = 0; i < 7; ++i) {
            const int source = rows.column(QString::fromLatin1(Levies[i]));
            writer.number(row, 21 + i, round4(rows.toDouble(lastLine, source)), writer.bold());
        }
        writer.boldRow(row);
    };
    for (int i = 0; i < rows.rowCount(); ++i) {
        const int company = rows.toInt(i, u"idsociete");
        const int benef = rows.toInt(i, u"idbenef");
        // A negative groupBenef means that no group is open yet. The company is compared too,
        // because one beneficiary can be paid by several companies and gets a subtotal for each.
        if (groupBenef < 0 || company != groupCompany || benef != groupBenef) {
            if (groupBenef >= 0)
                subtotal();
            groupCompany = company;
            groupBenef = benef;
            groupCompanyName = rows.text(i, u"nomsoc");
            groupBenefName = rows.text(i, u"nombenef");
            groupFirst = row + 1;
        }
        ++row;
        lastLine = i;
        // The same row as numbered in formulas: the first contract line is row 1 for the library
        // and row 2 here.
        const int r = row + 1;
        writer.text(row, 0, rows.text(i, u"nomsoc"));
        writer.text(row, 2, rows.text(i, u"artistname"));
        writer.number(row, 3, benef);
        writer.text(row, 4, rows.text(i, u"nombenef"));
        writer.text(row, 5, rows.text(i, u"numcontrat"));
        writer.number(row, 6, rows.toInt(i, u"idcontrat"));
        writer.text(row, 7, rows.text(i, u"lettrage"));
        writer.number(row, 8, rows.toDouble(i, u"droitscontrat"));
        writer.number(row, 9, -rows.toDouble(i, u"pprcontrat"));
        writer.number(row, 10, rows.toDouble(i, u"reintegrationcontrat"));
        // The query gives 25 for a quarter; dividing by 100 stores 0.25, which the percent format
        // shows as 25 again.
        writer.number(row, 11, rows.toDouble(i, u"partbenef") / 100.0, writer.percent());
        // Works back from the beneficiary's share. Columns 13 and 28 hold negated amounts, so
        // subtracting them adds them back: with benefshare 100, ret 10, res 5 and sdrm 2 the cells
        // are 100, -10, 5 and -2, and the result is 107.
        writer.formula(row, 12, QStringLiteral("=%1-%2-%3-%4")
                                    .arg(cell(15, r), cell(13, r), cell(14, r), cell(SdrmColumn, r)));
        writer.money(row, 13, -rows.toDouble(i, u"ret"));
        writer.money(row, 14, rows.toDouble(i, u"res"));
        writer.money(row, 15, rows.toDouble(i, u"benefshare"));
        writer.money(row, 16, rows.toDouble(i, u"mvts"));
        writer.money(row, 17, rows.toDouble(i, u"soldeanterieur"));
        const double nsolde = rows.toDouble(i, u"nsolde");
        // The balance goes to one of two columns by its sign and the other gets 0: -12.5 is
        // carried forward in column 18, while 40 is payable in column 19.
        writer.money(row, 18, nsolde < 0 ? nsolde : 0.0);
        writer.money(row, 19, nsolde >= 0 ? nsolde : 0.0);
        writer.money(row, SdrmColumn, -rows.toDouble(i, u"sdrm"));
    }
    // The loop closes a group only when the next one starts, so the last group is closed here.
    // With no rows at all the workbook holds just its headers.
    if (groupBenef >= 0)
        subtotal();
    // The alert must follow close, which throws if the file could not be written or renamed, so
    // success is announced only for a finished file.
    writer.close();
    m_notifier.alert(AlertCaption, QString(AlertText).arg(QDir::toNativeSeparators(path)));
    return path;
}
