/*
 * Exports calculated statement lines, of one beneficiary and company or of several beneficiaries
 * together, to a workbook or a delimited file laid out by a chosen format description. run() is
 * the common path: it reads the description, checks that the calculation tables belong to the
 * expected run, then feeds the lines of a database cursor to a LineWriter. ExcelWriter writes
 * cells through libxlsxwriter; CsvWriter hands values to the table exporter. Both settle the file
 * name at the first line, whose values the name templates need. An empty path returned means that
 * no export was made.
 */
#include "statements/statementexports.h"

#include "core/qorvexporter.h"
#include "shared/rudid32.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/result.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <xlsxwriter.h>

#include <memory>
#include <vector>

namespace {

const ui::ResourceString NoFormat("@Decomptes.Msg_NoExportFormat",
                                  "Vous devez choisir un format d'export");
const ui::ResourceString CaptionExcel("@Decomptes.lciPb2.Excel", "Export Excel");
const ui::ResourceString CaptionCsv("@Decomptes.lciPb2.Csv", "Export CSV/Excel");
const ui::ResourceString NoRights("@Decomptes.Msg_NoRights", "Pas de droits pour cet ayant droit : %1");
const ui::ResourceString Stale(
    "@Decomptes.Msg_StaleTables",
    "Les tables de calcul ne sont pas celles du dernier calcul réussi de cette fenêtre : "
    "relancez le calcul avant d'exporter.");
const ui::ResourceString WorkbookError("@Decomptes.Msg_WorkbookError",
                                       "Écriture du classeur %1 impossible : %2");

// Rows per FETCH: a larger batch saves round trips but holds more lines in memory.
constexpr int FetchSize = 10000;
// Both are positions in ExportDescription's column order, not in LineColumns, where qte stands at
// 4. They must follow any change of that order.
constexpr int QteIndex = 1;   // qte
constexpr int TauxIndex = 22; // taux

// The output columns of the statement-line query: name and expression.
struct LineColumn
{
    const char *name;
    const char *expression;
};

// The names are the keys by which descriptions and rules find a value; the expressions use the
// table aliases of LineJoins. COALESCE turns the missing side of a LEFT JOIN into a text, so such
// a value is written as an empty string, while idvente, nomdistributeur and nomartiste stay null
// and leave their cell empty. NULLIF makes an empty text count as missing: upcsupport takes the
// support's codeean, and only if that is null or empty the title's upc.
const LineColumn LineColumns[] = {
    {"idtmpven", "v.idtmpven"},
    {"idcontrat", "v.idcontrat"},
    {"brutad", "v.brutad"},
    {"datevente", "v.datevente"},
    {"qte", "v.qte"},
    {"baseprix", "v.baseprix"},
    {"brut", "v.brut"},
    {"coeff", "v.coeff"},
    {"equivalence", "v.equivalence"},
    {"montant", "v.montant"},
    {"pays", "v.pays"},
    {"prix", "v.prix"},
    {"prixu", "v.prixu"},
    {"prorata", "v.prorata"},
    {"proratad", "v.proratad"},
    {"proratan", "v.proratan"},
    {"provenance", "v.provenance"},
    {"qteaj", "v.qteaj"},
    {"retours", "v.retours"},
    {"supportcourt", "v.supportcourt"},
    {"taux", "v.taux"},
    {"typesupport", "v.typesupport"},
    {"pubindicator", "v.pubindicator"},
    {"isstream", "v.isstream"},
    {"typedistrib", "v.typedistrib"},
    {"issynchro", "v.issynchro"},
    {"titles", "v.titles"},
    {"debug", "v.debug"},
    {"qteiszero", "v.qteiszero"},
    {"ajustsup", "v.ajustsup"},
    {"drm", "v.drm"},
    {"nombenef", "b.nombenef"},
    {"idbeneficiaire", "b.idbeneficiaire"},
    {"nomcontrat", "c.nom"},
    {"libbaseprix", "COALESCE(bp.libelle, '?')"},
    {"nomprojet", "COALESCE(p.nom, '')"},
    {"interpreteprojet", "COALESCE(p.interprete, '')"},
    {"labelprojet", "COALESCE(lp.name, '')"},
    {"montantnet", "v.brutad - v.retours"},
    {"nomsupport", "COALESCE(s.nom, '')"},
    {"refsupport", "COALESCE(s.ref, '')"},
    {"interpretesupport", "COALESCE(s.interprete, '')"},
    {"labelsupport", "COALESCE(ls.name, '')"},
    {"nomtitre", "COALESCE(t.nom, '')"},
    {"isrctitre", "COALESCE(t.isrc, '')"},
    {"interpretetitre", "COALESCE(t.interprete, '')"},
    {"labeltitre", "COALESCE(lt.name, '')"},
    {"upcsupport", "COALESCE(NULLIF(s.codeean, ''), NULLIF(t.upc, ''), '')"},
    {"tors_artist", "COALESCE(NULLIF(t.interprete, ''), NULLIF(s.interprete, ''), '')"},
    {"idvente", "ve.idvente"},
    {"nomsociete", "so.nom"},
    {"nomdistributeur", "d.nom"},
    {"nomartiste", "a.nom"},
};

// The columns every export reads besides the description's: the rules and the templates.
const char *const RuleColumns[] = {"idcontrat", "qteiszero", "taux",       "nombenef",
                                   "idbeneficiaire", "nomsociete", "nomartiste", "nomcontrat"};

// The inner joins decide which lines exist; the LEFT JOINs only add details, so a line without its
// sale, title or label still comes out. run() repeats the inner joins for its line count, so a
// change to them must be made in both places or the bar's maximum no longer matches.
const char *const LineJoins =
    " FROM tmpbenef b JOIN tmpctr c ON c.idcontrat = b.idcontrat"
    " JOIN societes so ON so.idsociete = c.idsociete"
    " JOIN tmpven v ON v.idcontrat = b.idcontrat"
    " LEFT JOIN ventes ve ON ve.idvente = v.id"
    " LEFT JOIN supports s ON s.idsupport = ve.idsupport"
    " LEFT JOIN titres t ON t.idtitre = ve.idtitre"
    " LEFT JOIN labels ls ON ls.idlabel = s.idlabel"
    " LEFT JOIN labels lt ON lt.idlabel = t.idlabel"
    " LEFT JOIN projets p ON p.idprojet = v.idprojet"
    " LEFT JOIN labels lp ON lp.idlabel = p.idlabel"
    " LEFT JOIN baseprix bp ON bp.idbaseprix = v.baseprix"
    " LEFT JOIN distributeurs d ON d.iddistributeur = v.iddistributeur"
    " LEFT JOIN artists a ON a.idad = b.idartist";

// The combined form takes a PostgreSQL array text such as {12,15}; the single form also limits the
// company. The parameter names must match those of bindFilter in run().
QString filterSql(bool all)
{
    return all ? QStringLiteral(" WHERE b.idbeneficiaire = ANY(CAST(:idbenefs AS integer[]))")
               : QStringLiteral(" WHERE b.idbeneficiaire = :idbeneficiaire AND c.idsociete = :idsoc");
}

QString withSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A file made beside its target and moved over it once complete.
QString temporaryBeside(const QString &path)
{
    const QFileInfo target(path);
    // For "/out/a.xlsx" this gives "/out/.a.xlsx." followed by 16 hexadecimal digits and ".tmp".
    // The same folder keeps the later rename within one file system, and the random number keeps
    // two exports from writing the same file.
    return target.absolutePath()
        + QStringLiteral("/.%1.%2.tmp")
              .arg(target.fileName())
              .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

void moveOver(const QString &temporary, const QString &target)
{
    // QFile::rename() does not overwrite, so an earlier export has to go first. If it cannot be
    // removed, the rename fails, the temporary file is deleted and the error is raised.
    QFile::remove(target);
    if (!QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        throw std::runtime_error(
            QString(WorkbookError).arg(QDir::toNativeSeparators(target), QStringLiteral("rename"))
                .toStdString());
    }
}

// One line of the statement-line query, read by column name once per batch.
struct LineColumnsIndex
{
    // Position in the result for each description column. lineSql() selects only the exported and
    // the rule columns, so an entry may be read only for those; the writers test Pos before using
    // one.
    std::array<int, ExportDescription::ColumnCount> keys{};
    int qteiszero = -1, idcontrat = -1, nombenef = -1, idbeneficiaire = -1, nomsociete = -1,
        nomartiste = -1, nomcontrat = -1;

    explicit LineColumnsIndex(const db::Result &result)
    {
        for (int i = 0; i < ExportDescription::ColumnCount; ++i)
            keys[size_t(i)] = result.columnIndex(ExportDescription::key(i));
        // These names are all in RuleColumns, so the query has them whatever the description
        // exports.
        qteiszero = result.column(u"qteiszero");
        idcontrat = result.column(u"idcontrat");
        nombenef = result.column(u"nombenef");
        idbeneficiaire = result.column(u"idbeneficiaire");
        nomsociete = result.column(u"nomsociete");
        nomartiste = result.column(u"nomartiste");
        nomcontrat = result.column(u"nomcontrat");
    }

    // Filled by position, so the order here must follow the members of TemplateValues.
    StatementExports::TemplateValues values(const db::Result &result, int row) const
    {
        return {result.text(row, nombenef), result.text(row, idbeneficiaire),
                result.text(row, nomsociete), result.text(row, nomartiste),
                result.text(row, nomcontrat)};
    }
    // A null flag counts as false, and the quantity is then written as it stands.
    bool qteIsZero(const db::Result &result, int row) const
    {
        return !result.isNull(row, qteiszero) && result.toBool(row, qteiszero);
    }
};

// What each export does with the lines.
class LineWriter
{
public:
    virtual ~LineWriter() = default;
    // Every line read, also the ones the filter skips.
    virtual void line(const db::Result &result, int row, const LineColumnsIndex &index,
                      bool skipped) = 0;
    // Called once, after the last line. It is not reached when an export raises or reads no line,
    // so a writer has to release in its destructor what is still open.
    virtual QString finish() = 0;
};

// The spreadsheet export, cell by cell.
class ExcelWriter : public LineWriter
{
public:
    // Both arguments are kept as references; run() passes members of StatementExports, which
    // outlive the writer.
    ExcelWriter(const ExportDescription &description, const StatementExports::Settings &settings)
        : m_description(description)
        , m_settings(settings)
    {
    }
    ~ExcelWriter() override
    {
        // The statement workbook is still open here only if finish() did not get to close it.
        // workbook_close() is what frees it, but it also writes the file, so the temporary is
        // removed afterwards; an earlier export at the target path stays as it was.
        if (m_workbook) {
            workbook_close(m_workbook);
            QFile::remove(m_temporary);
        }
    }

    void line(const db::Result &result, int row, const LineColumnsIndex &index,
              bool skipped) override
    {
        // Read for skipped lines too, so that hiding zero rates does not change which files and
        // sheets are made: a contract with only skipped lines still gets its sheet and headers.
        const StatementExports::TemplateValues values = index.values(result, row);
        const int contract = result.toInt(row, index.idcontrat);
        // Contracts get sheets of their own only when the tab name contains the contract;
        // otherwise they share one. This relies on the query's sort order: contracts 7, 7, 9 make
        // two sheets, while 7, 9, 7 would make three.
        if (!m_workbook)
            open(values);
        else if (m_description.StatementTabName.contains(QLatin1String("%nomcontrat%"))
                 && contract != m_contract)
            addStatementSheet(values);
        m_contract = contract;
        // Returns before m_row advances, so a skipped line leaves no blank row.
        if (skipped)
            return;
        for (int i = 0; i < ExportDescription::ColumnCount; ++i) {
            const ExportDescription::Column &column = m_description.Columns[size_t(i)];
            const int source = index.keys[size_t(i)];
            // Pos counts from 1, and 0 or less means not exported. It is tested first because
            // source is valid only for selected columns. A null leaves the cell empty.
            if (column.Pos <= 0 || result.isNull(row, source))
                continue;
            const lxw_col_t col = lxw_col_t(column.Pos - 1);
            lxw_format *format = column.Format.isEmpty() ? nullptr : numberFormat(column.Format);
            lxw_error error = LXW_NO_ERROR;
            switch (ExportDescription::type(i).unicode()) {
            case 'f': {
                // With qteiszero set, the quantity is written as 0 whatever the column holds.
                double value = i == QteIndex && index.qteIsZero(result, row)
                    ? 0.0
                    : result.toDouble(row, source);
                // A spreadsheet's percent format multiplies by 100 for display, so a rate of 12.5
                // is stored as 0.125.
                if (column.IsPercent)
                    value /= 100.0;
                error = worksheet_write_number(m_sheet, m_row, col, value, format);
                break;
            }
            case 'i':
                // Spreadsheet numbers are doubles, so integers are exact only up to 2 to the power
                // of 53.
                error = worksheet_write_number(m_sheet, m_row, col,
                                               double(result.toInt64(row, source)), format);
                break;
            case 'd':
                // Dates are written as numbers and would show as such without a number format,
                // hence the default one.
                error = worksheet_write_number(m_sheet, m_row, col,
                                               result.toDateTime(row, source).toDouble(),
                                               format ? format : numberFormat(QStringLiteral("dd/mm/yyyy")));
                break;
            case 'b':
                // False leaves the cell empty instead of writing a FALSE.
                if (result.toBool(row, source))
                    error = worksheet_write_boolean(m_sheet, m_row, col, 1, format);
                break;
            default:
                // libxlsxwriter refuses a text longer than a cell may hold; check() then ends the
                // export with an error.
                error = worksheet_write_string(m_sheet, m_row, col,
                                               result.text(row, source).toUtf8().constData(),
                                               format);
                break;
            }
            check(error);
        }
        ++m_row;
    }

    QString finish() override
    {
        if (!m_workbook)
            return QString();
        // Without a data row the sum's range would run backwards, for example from row 3 to row 2.
        if (m_row > m_firstDataRow) {
            for (const ExportDescription::Column &column : m_description.Columns) {
                if (column.Pos <= 0 || !column.DoTotal)
                    continue;
                const QString letters = ColumnLetters(column.Pos - 1);
                // The library counts rows from 0, formulas from 1. With two header rows and three
                // lines, m_firstDataRow is 2 and m_row is 5, so a column with Pos 3 gets
                // =SUM(C3:C5), written in the sixth row just below the data.
                const QString formula = QStringLiteral("=SUM(%1%2:%1%3)")
                                            .arg(letters)
                                            .arg(m_firstDataRow + 1)
                                            .arg(m_row);
                check(worksheet_write_formula(
                    m_sheet, m_row, lxw_col_t(column.Pos - 1), formula.toUtf8().constData(),
                    column.Format.isEmpty() ? nullptr : numberFormat(column.Format)));
                if (column.Width > 0)
                    check(worksheet_set_column(m_sheet, lxw_col_t(column.Pos - 1),
                                               lxw_col_t(column.Pos - 1), column.Width, nullptr));
            }
        }
        // The separate summary file is finished first. If that raises, the statement workbook is
        // still open, so the destructor discards it and an earlier statement file is kept.
        if (m_summary) {
            const lxw_error error = workbook_close(m_summary);
            m_summary = nullptr;
            if (error != LXW_NO_ERROR) {
                QFile::remove(m_summaryTemporary);
                fail(m_summaryPath, error);
            }
            moveOver(m_summaryTemporary, m_summaryPath);
        }
        const lxw_error error = workbook_close(m_workbook);
        // Cleared before the error is tested: workbook_close() frees the workbook even when it
        // fails, and the destructor would otherwise close it a second time.
        m_workbook = nullptr;
        if (error != LXW_NO_ERROR) {
            QFile::remove(m_temporary);
            fail(m_path, error);
        }
        // An earlier file of this name is replaced only once the new one has been closed without
        // error.
        moveOver(m_temporary, m_path);
        return m_path;
    }

private:
    [[noreturn]] static void fail(const QString &path, lxw_error error)
    {
        throw std::runtime_error(QString(WorkbookError)
                                     .arg(QDir::toNativeSeparators(path),
                                          QString::fromUtf8(lxw_strerror(error)))
                                     .toStdString());
    }
    // Turns the library's error codes into exceptions, so that a refused cell ends the export
    // instead of leaving a gap in it.
    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            fail(m_path, error);
    }

    QString expand(const QString &modele, const StatementExports::TemplateValues &values) const
    {
        return StatementExports::NomDepuisModele(modele, values, m_settings.dateMin,
                                                 m_settings.dateMax, m_settings.fromLastClosure);
    }

    // Called for the first line received, whose values fill the templates of the file and tab
    // names.
    void open(const StatementExports::TemplateValues &values)
    {
        const QString folder = withSeparator(m_settings.outputFolder);
        m_path = folder + CleanFileName(expand(m_description.StatementFileName, values))
            + QStringLiteral(".xlsx");
        m_temporary = temporaryBeside(m_path);
        m_workbook = workbook_new(QFile::encodeName(m_temporary).constData());
        if (!m_workbook)
            fail(m_path, LXW_ERROR_CREATING_TMPFILE);
        m_bold = workbook_add_format(m_workbook);
        format_set_bold(m_bold);
        // An empty tab name puts the summary in a workbook of its own with one default-named
        // sheet. Otherwise it is a sheet of the statement workbook, added before the first
        // statement sheet because tabs appear in the order they were created.
        if (m_description.WithSummary && m_description.SummaryTabName.isEmpty()) {
            m_summaryPath = folder + CleanFileName(expand(m_description.SummaryFileName, values))
                + QStringLiteral(".xlsx");
            m_summaryTemporary = temporaryBeside(m_summaryPath);
            m_summary = workbook_new(QFile::encodeName(m_summaryTemporary).constData());
            if (!m_summary || !workbook_add_worksheet(m_summary, nullptr))
                fail(m_summaryPath, LXW_ERROR_CREATING_TMPFILE);
        } else if (m_description.WithSummary) {
            addSheet(expand(m_description.SummaryTabName, values));
        }
        addStatementSheet(values);
    }

    lxw_worksheet *addSheet(const QString &title)
    {
        // A workbook cannot hold two sheets of the same name, so the names used so far are passed
        // along and each new one is recorded before the next sheet is made.
        const QString name = TQorvExporter::validSheetName(title, m_sheetNames);
        m_sheetNames << name;
        lxw_worksheet *sheet = workbook_add_worksheet(m_workbook, name.toUtf8().constData());
        if (!sheet)
            fail(m_path, LXW_ERROR_SHEETNAME_ALREADY_USED);
        return sheet;
    }

    void addStatementSheet(const StatementExports::TemplateValues &values)
    {
        m_sheet = addSheet(expand(m_description.StatementTabName, values));
        // Restarts at the top of the new sheet. The headers move m_row by 0, 1 or 2 rows, English
        // above the other language, and the row reached is kept as the start of the totals' range.
        m_row = 0;
        writeHeaderRow(true);
        writeHeaderRow(false);
        m_firstDataRow = m_row;
    }

    void writeHeaderRow(bool english)
    {
        // The row is written only if an exported column has a text in this language, so a
        // description without English headers leaves no blank row on top.
        bool any = false;
        for (const ExportDescription::Column &column : m_description.Columns)
            any = any || (column.Pos > 0 && !(english ? column.HeaderEn : column.Header).isEmpty());
        if (!any)
            return;
        check(worksheet_set_row(m_sheet, m_row, LXW_DEF_ROW_HEIGHT, m_bold));
        for (const ExportDescription::Column &column : m_description.Columns) {
            const QString &text = english ? column.HeaderEn : column.Header;
            if (column.Pos > 0 && !text.isEmpty())
                check(worksheet_write_string(m_sheet, m_row, lxw_col_t(column.Pos - 1),
                                             text.toUtf8().constData(), m_bold));
        }
        ++m_row;
    }

    lxw_format *numberFormat(const QString &text)
    {
        // One format per distinct text: formats live as long as the workbook, and a new one per
        // cell would swell the file. The reference points into the hash, so the assignment below
        // stores the new format there, and nothing may be inserted in between.
        lxw_format *&format = m_formats[text];
        if (!format) {
            format = workbook_add_format(m_workbook);
            format_set_num_format(format, text.toUtf8().constData());
        }
        return format;
    }

    const ExportDescription &m_description;
    const StatementExports::Settings &m_settings;
    QString m_path;
    QString m_temporary;
    QString m_summaryPath;
    QString m_summaryTemporary;
    // Owns its sheets and formats: workbook_close() frees them with it, so the pointers below need
    // no release and must not be used after it.
    lxw_workbook *m_workbook = nullptr;
    lxw_workbook *m_summary = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr;
    QHash<QString, lxw_format *> m_formats;
    QStringList m_sheetNames;
    // Next free row of the current sheet, counted from 0.
    lxw_row_t m_row = 0;
    lxw_row_t m_firstDataRow = 0;
    // Contract of the previous line, skipped ones included. It is compared only once a workbook is
    // open, so its starting value has no effect.
    int m_contract = 0;
};

// The delimited exports, through the table exporter.
class CsvWriter : public LineWriter
{
public:
    CsvWriter(const ExportDescription &description, const StatementExports::Settings &settings,
              bool allInOne, bool csv)
        : m_description(description)
        , m_settings(settings)
        , m_allInOne(allInOne)
        , m_csv(csv)
    {
        m_exporter.FWantExcel = !csv;
        // Other descriptions leave the exporter's own delimiter in place.
        if (description.isCsv())
            m_exporter.FDelimiter = description.Delimiter;
        // The outer loop goes by position, so that fields are added in output order. Gaps close
        // up, and columns that share a position all come out, in description order: positions 1, 4
        // and 4 give three adjacent fields. A position above ColumnCount is left out.
        for (int pos = 1; pos <= ExportDescription::ColumnCount; ++pos) {
            for (int i = 0; i < ExportDescription::ColumnCount; ++i) {
                const ExportDescription::Column &column = description.Columns[size_t(i)];
                if (column.Pos != pos)
                    continue;
                // There is one header per field here, where the workbook has up to two rows: the
                // English text is preferred, and the other is taken when it is blank.
                const QString header =
                    column.HeaderEn.trimmed().isEmpty() ? column.Header : column.HeaderEn;
                m_exporter.AddField(QChar(ExportDescription::type(i).toUpper()),
                                    ExportDescription::key(i), header);
                m_exported.push_back(i);
            }
        }
    }

    void line(const db::Result &result, int row, const LineColumnsIndex &index,
              bool skipped) override
    {
        // The empty file name marks the first line, so the name, the column check and the header
        // are done once. finish() uses the same test to see that no line came.
        if (m_exporter.FFileName.isEmpty()) {
            const QString folder = withSeparator(m_settings.outputFolder);
            // The combined file has a fixed name because its lines belong to several beneficiaries
            // and a template could name only the first.
            m_exporter.FFileName = m_allInOne
                ? folder + QStringLiteral("Statements_AllInOne.csv")
                : folder
                    + CleanFileName(StatementExports::NomDepuisModele(
                        m_description.StatementFileName, index.values(result, row),
                        m_settings.dateMin, m_settings.dateMax, m_settings.fromLastClosure))
                    + (m_csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx"));
            // Without any exported column the export ends with an error rather than a file of
            // empty lines.
            if (m_exported.empty())
                throw std::runtime_error("no column to export");
            m_exporter.WriteHeader();
        }
        // Called for a skipped line too, which then gets no value and no SetValue().
        m_exporter.NewLine();
        if (skipped)
            return;
        // The exporter's fields are in the order of m_exported: values go straight to them,
        // and SetValue marks the line as holding values.
        bool any = false;
        for (size_t f = 0; f < m_exported.size(); ++f) {
            const int i = m_exported[f];
            const int source = index.keys[size_t(i)];
            if (result.isNull(row, source))
                continue;
            TExportField &field = *m_exporter.FFields[f];
            // Same rule as in the workbook: qteiszero forces the quantity to 0.
            if (i == QteIndex && index.qteIsZero(result, row))
                field.FValue = Variant(qint32(0));
            else
                field.FValue = result.value(row, source);
            // Once per line is enough for the mark; it sets the first non-null field again, to the
            // same value.
            if (!any) {
                m_exporter.SetValue(field.FName, field.FValue);
                any = true;
            }
        }
    }

    QString finish() override
    {
        if (m_exporter.FFileName.isEmpty())
            return QString();
        m_exporter.SaveFile();
        return m_exporter.FFileName;
    }

private:
    const ExportDescription &m_description;
    const StatementExports::Settings &m_settings;
    bool m_allInOne;
    bool m_csv;
    TQorvExporter m_exporter;
    std::vector<int> m_exported;
};

} // namespace

StatementExports::StatementExports(db::Connection &connection, Notifier &notifier,
                                   Settings settings, Receivers receivers)
    : m_connection(connection)
    , m_notifier(notifier)
    , m_settings(std::move(settings))
    , m_receivers(std::move(receivers))
{
}

QString StatementExports::noFormatText()
{
    return NoFormat;
}

// Builds the SELECT in the order of LineColumns; an empty list selects all of them, and a name
// missing from the table is ignored. Sorting by contract is what lets ExcelWriter start a sheet at
// each change of contract; the combined form sorts by beneficiary name first.
QString StatementExports::lineSql(bool all, const QStringList &columns)
{
    QStringList select;
    for (const LineColumn &column : LineColumns) {
        const QString name = QString::fromLatin1(column.name);
        if (!columns.isEmpty() && !columns.contains(name))
            continue;
        // An alias is added only where the result would not have the right name already: v.qte
        // stays as it is, c.nom becomes "c.nom AS nomcontrat". The dot in the test keeps a name
        // from matching the mere tail of a longer column name.
        select << (name == QLatin1String(column.expression)
                           || QLatin1String(column.expression).endsWith(QLatin1Char('.') + name)
                       ? QString::fromLatin1(column.expression)
                       : QStringLiteral("%1 AS %2").arg(QLatin1String(column.expression), name));
    }
    return QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QLatin1String(LineJoins)
        + filterSql(all)
        + (all ? QStringLiteral(" ORDER BY b.nombenef, v.idcontrat, v.idprojet, v.idtmpven")
               : QStringLiteral(" ORDER BY v.idcontrat, v.idprojet, v.idtmpven"));
}

// Unknown placeholders stay in the text. With id 12 and fromLastClosure set,
// "%idbenef%_%datedebut%" gives "12_XXXX". The result may hold characters that a file or sheet
// name cannot, so callers pass it through CleanFileName() or validSheetName().
QString StatementExports::NomDepuisModele(const QString &modele, const TemplateValues &values,
                                          const QDate &dateMin, const QDate &dateMax,
                                          bool fromLastClosure)
{
    QString name = modele;
    name.replace(QLatin1String("%nombenef%"), values.nombenef);
    name.replace(QLatin1String("%idbenef%"), values.idbenef);
    name.replace(QLatin1String("%nomsoc%"), values.nomsoc);
    name.replace(QLatin1String("%nomartiste%"), values.nomartiste);
    name.replace(QLatin1String("%nomcontrat%"), values.nomcontrat);
    name.replace(QLatin1String("%datedebut%"), fromLastClosure
                                                   ? QStringLiteral("XXXX")
                                                   : dateMin.toString(QStringLiteral("yyyyMMdd")));
    name.replace(QLatin1String("%datefin%"), dateMax.toString(QStringLiteral("yyyyMMdd")));
    return name;
}

QString StatementExports::ExportExcelBeneficiaire(int idBenef, int idSoc)
{
    // The last argument matters only to the CSV kinds.
    return run(Kind::Excel, idBenef, idSoc, QString(), true);
}

QString StatementExports::ExportCSVBeneficiaire(int idBenef, int idSoc, bool csv)
{
    return run(Kind::Csv, idBenef, idSoc, QString(), csv);
}

// Expects ids joined by commas, such as "12,15". An empty text becomes the array {}, which matches
// no line, so the result is an empty path.
QString StatementExports::ExportCSVToutEnUn(const QString &idBenefs)
{
    return run(Kind::CsvAllInOne, 0, 0, idBenefs, true);
}

// Fills m_description, which the writers keep by reference, so it has to run before a writer is
// made. False makes run() return an empty path.
bool StatementExports::readDescription(Kind)
{
    return m_description.LireFormatExport(m_settings.programFolder, m_settings.formatFile,
                                          m_notifier);
}

// Raises StaleTables if a contract of these beneficiaries was calculated by another run. IS
// DISTINCT FROM also counts a null idcalculation as another run, which a plain inequality would
// let through. Beneficiaries without any contract pass; run() then finds no line for them.
void StatementExports::checkRun(db::Connection &connection, int idCalculation,
                                const QString &benefArray)
{
    // There is no run to compare with, so the export is refused without a query.
    if (idCalculation <= 0)
        throw StaleTables(QString(Stale).toStdString());
    db::Query query("SELECT count(*) FROM tmpctr c WHERE c.idcontrat IN (SELECT b.idcontrat "
                    "FROM tmpbenef b WHERE b.idbeneficiaire = ANY(CAST(:ids AS integer[]))) "
                    "AND c.idcalculation IS DISTINCT FROM :run");
    query.bind(QStringLiteral("ids"), benefArray);
    query.bind(QStringLiteral("run"), idCalculation);
    if (connection.exec(query).toInt(0, 0) > 0)
        throw StaleTables(QString(Stale).toStdString());
}

QString StatementExports::beneficiaryName(int idBenef)
{
    db::Query query("SELECT MIN(c.datedebutdecompte) AS datedebutdecompte,b.nombenef FROM "
                    "tmpbenef b JOIN tmpctr c ON b.idcontrat=c.idcontrat WHERE "
                    "b.idbeneficiaire=:idbeneficiaire GROUP BY b.nombenef");
    query.bind(QStringLiteral("idbeneficiaire"), idBenef);
    const db::Result result = m_connection.exec(query);
    // The name is column 1, after the earliest date. It is empty when the beneficiary is not in
    // tmpbenef, and serves only the message for an export without lines.
    return result.rowCount() > 0 ? result.text(0, 1) : QString();
}

// The writers open nothing before their first line, so the checks come before any file exists. No
// format file, an unreadable description or no line gives an empty path; stale tables and write
// errors raise.
QString StatementExports::run(Kind kind, int idBenef, int idSoc, const QString &idBenefs,
                              bool csv)
{
    if (m_settings.formatFile.isEmpty()) {
        m_notifier.showMessage(NoFormat);
        return QString();
    }
    const auto caption = [this](const QString &text) {
        if (m_receivers.caption)
            m_receivers.caption(text);
    };
    const auto maximum = [this](int value) {
        if (m_receivers.progressMaximum)
            m_receivers.progressMaximum(value);
    };
    caption(kind == Kind::Excel ? QString(CaptionExcel) : QString(CaptionCsv));
    // Clears the bar and the caption on every way out, exceptions included. It must be declared
    // after the two lambdas it captures by reference, so that it is destroyed before them.
    struct Reset
    {
        std::function<void()> run;
        ~Reset() { run(); }
    } reset{[&] {
        maximum(0);
        caption(QString());
    }};
    if (!readDescription(kind))
        return QString();

    const bool all = kind == Kind::CsvAllInOne;
    // Both forms give checkRun() the same kind of array text: {12} for one beneficiary, {12,15}
    // for several.
    const QString benefArray = all ? QStringLiteral("{%1}").arg(idBenefs)
                                   : QStringLiteral("{%1}").arg(idBenef);
    checkRun(m_connection, m_settings.idCalculation, benefArray);
    const QString nombenef = all ? QString() : beneficiaryName(idBenef);
    // Binds exactly the parameters that filterSql(all) puts in the text; the count and the cursor
    // share it.
    const auto bindFilter = [&](db::Query &query) {
        if (all) {
            query.bind(QStringLiteral("idbenefs"), benefArray);
        } else {
            query.bind(QStringLiteral("idbeneficiaire"), idBenef);
            query.bind(QStringLiteral("idsoc"), idSoc);
        }
    };
    // The bar's maximum is the number of lines, counted only when a bar shows it.
    if (m_receivers.progressMaximum) {
        db::Query count(QStringLiteral("SELECT count(*)") + QLatin1String(
                            " FROM tmpbenef b JOIN tmpctr c ON c.idcontrat = b.idcontrat"
                            " JOIN societes so ON so.idsociete = c.idsociete"
                            " JOIN tmpven v ON v.idcontrat = b.idcontrat")
                        + filterSql(all));
        bindFilter(count);
        maximum(m_connection.exec(count).toInt(0, 0));
    }

    std::unique_ptr<LineWriter> writer;
    if (kind == Kind::Excel)
        writer = std::make_unique<ExcelWriter>(m_description, m_settings);
    else
        writer = std::make_unique<CsvWriter>(m_description, m_settings, all, csv);

    // The lines go through a cursor, a batch at a time, so that a large run is never held
    // whole in memory.
    db::Transaction transaction(m_connection);
    // Only the columns this description exports, and those of the rules and templates.
    QStringList columns;
    // A column named by both a rule and the description is still selected once, because lineSql()
    // goes through its own table and only tests whether the name is in this list.
    for (const char *name : RuleColumns)
        columns << QString::fromLatin1(name);
    for (int i = 0; i < ExportDescription::ColumnCount; ++i)
        if (m_description.Columns[size_t(i)].Pos > 0)
            columns << ExportDescription::key(i);
    // The whole result is read: plan for all of it, not for its first rows.
    m_connection.exec(QStringLiteral("SET LOCAL cursor_tuple_fraction = 1.0"));
    // The cursor and the setting above last only as long as the transaction. NO SCROLL is enough
    // because the lines are read forward once.
    db::Query declare(QStringLiteral("DECLARE statement_lines NO SCROLL CURSOR FOR ")
                      + lineSql(all, columns));
    bindFilter(declare);
    m_connection.exec(declare);
    std::unique_ptr<LineColumnsIndex> index;
    int read = 0;
    // An empty batch ends the loop, so 25000 lines take four fetches: 10000, 10000, 5000 and 0
    // rows.
    for (;;) {
        const db::Result batch = m_connection.exec(
            QStringLiteral("FETCH %1 FROM statement_lines").arg(FetchSize));
        if (batch.rowCount() == 0)
            break;
        // Batches of one cursor have the same columns, so the positions found in the first serve
        // them all.
        if (!index)
            index = std::make_unique<LineColumnsIndex>(batch);
        const int taux = index->keys[TauxIndex];
        for (int row = 0; row < batch.rowCount(); ++row) {
            // A null rate is not a zero rate, so its line is kept.
            const bool skipped = m_settings.hideZeroRates && !batch.isNull(row, taux)
                && batch.toDouble(row, taux) == 0.0;
            // Skipped lines still reach the writer and are counted. The bar thus gets to its
            // maximum, and lines that are all skipped do not lead to the message for missing
            // rights.
            writer->line(batch, row, *index, skipped);
            ++read;
            if (m_receivers.progress)
                m_receivers.progress(read);
            if (m_receivers.processEvents)
                m_receivers.processEvents();
        }
    }
    // The transaction served only for reading, so rolling it back loses nothing.
    m_connection.exec(QStringLiteral("CLOSE statement_lines"));
    transaction.rollback();
    // No line came, so the writer has no file open and finish() is not needed. The name in the
    // message is empty for the combined export.
    if (read == 0) {
        if (m_receivers.log)
            m_receivers.log(QString(NoRights).arg(nombenef));
        return QString();
    }
    // The file is completed after the transaction has ended, so a slow write does not keep it
    // open.
    return writer->finish();
}
