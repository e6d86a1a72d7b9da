/*
 * Writes the sales quantities found by the analysis into the first sheet of the supports and
 * titles workbooks, and exports the analysed rows to a workbook of their own. fill() runs the
 * analysis, then turns each dataset into quantities per sheet line and patches the matching file.
 * Rows in error are not counted but listed in a separate errors workbook. exportResult() does not
 * run the analysis itself: it reads the datasets as they stand, so the analysis has to come first.
 */
#include "importers/sppffiller.h"

#include "importers/firstsheet.h"
#include "importers/ventessppf.h"
#include "importers/workbookcells.h"

#include "core/qorvexporter.h"

#include "platform/db/dataset.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/workbook/workbookerror.h"
#include "platform/workbook/xlsxpatcher.h"

#include <QDir>
#include <QSet>

#include <utility>
#include <vector>

namespace {

const ui::ResourceString Done("@VentesSPPF.Msg_Done", "Traitement terminé");
const ui::ResourceString ErrorsFound(
    "@VentesSPPF.Msg_ErrorsFound", "Des erreurs ont été trouvées, vous pouvez les consulter ici : %s");
const ui::ResourceString WriteFailed("@VentesSPPF.Msg_WriteFailed",
                                     "Le fichier %1 n'a pas pu être enregistré ; il est resté tel qu'il était.\n%2");
const ui::ResourceString ExportCaption("@VentesSPPF.Alert_ExportCaption", "Déclarations SPPF");
const ui::ResourceString ExportedTo("@VentesSPPF.Alert_ExportedTo", "Le détail a été exporté vers ");
const ui::ResourceString Yes("@VentesSPPF.Txt_Yes", "Oui");
const ui::ResourceString No("@VentesSPPF.Txt_No", "Non");
const ui::ResourceString Error("@VentesSPPF.Txt_Error", "ERREUR");

// A column missing from the dataset reads as NULL instead of failing. Through the helpers below it
// becomes 0, false or an empty text, so a misspelt name shows up only as missing data.
Variant field(const db::Dataset &dataset, int row, const char *name)
{
    const int index = dataset.fieldIndex(QString::fromLatin1(name));
    return index < 0 ? Variant::null() : dataset.value(row, index);
}

int number(const db::Dataset &dataset, int row, const char *name)
{
    const Variant v = field(dataset, row, name);
    return v.isNullOrEmpty() ? 0 : v.toInt();
}

bool flag(const db::Dataset &dataset, int row, const char *name)
{
    const Variant v = field(dataset, row, name);
    return !v.isNullOrEmpty() && v.toBool();
}

QString text(const db::Dataset &dataset, int row, const char *name)
{
    const Variant v = field(dataset, row, name);
    return v.isNullOrEmpty() ? QString() : v.toString();
}

// A quantity cell that may be filled without the overwrite box: empty or 0.
bool emptyOrZero(const wb::Sheet &sheet, int row, int column)
{
    const wb::Cell &cell = sheet.cellAt(row, column);
    if (cell.isEmpty())
        return true;
    // Numbers are compared by value, anything else by its trimmed text. A text cell "0" or one
    // with only blanks may thus be filled, but a text such as "0,00" counts as already filled in.
    if (cell.valueKind() == wb::CellKind::Number)
        return cell.number() == 0;
    const QString t = WorkbookCells::text(cell).trimmed();
    return t.isEmpty() || t == QLatin1String("0");
}

// `firstRow` and the patcher's rows count from 0, while the keys of `counts` are line numbers from
// 1: key 12 is written to row 11. Each pair in `columns` ties a sheet column to the TCounts member
// that fills it, which lets supports and titles share this code.
void fillCells(const QString &file, int firstRow, const QMap<int, TCounts> &counts,
               const std::vector<std::pair<int, int TCounts::*>> &columns, bool overwrite)
{
    const FirstSheet sheet(file, wb::ReadProfile::Kind::Cx);
    wb::XlsxPatcher patcher(file);
    // With overwrite, every quantity cell below the header is first set to 0, so a line that no
    // longer has sales does not keep an old figure. This has to come before the counts are
    // written, or it would wipe them.
    if (overwrite)
        for (int row = firstRow; row <= sheet.lastRow(); ++row)
            for (const auto &[column, member] : columns)
                patcher.setNumber(0, row, column, 0);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // A line number of 0 or less has no row in the sheet.
        const int row = it.key() - 1;
        if (row < 0)
            continue;
        // Without overwrite each cell is judged on its own: on one line, a column already filled
        // in stays while an empty one next to it is filled.
        for (const auto &[column, member] : columns)
            if (overwrite || emptyOrZero(sheet.sheet(), row, column))
                patcher.setNumber(0, row, column, it.value().*member, true);
    }
    patcher.save();
}

} // namespace

// Both references are kept, so the analysis and the notifier must outlive this object.
SppfFiller::SppfFiller(VentesSppf &analysis, Notifier &notifier, const QString &tempFolder)
    : m_analysis(analysis)
    , m_notifier(notifier)
    , m_tempFolder(tempFolder)
{
}

// The name is fixed, so each run with errors targets the same file in the temporary folder.
QString SppfFiller::errorsFile() const
{
    return QDir(m_tempFolder).filePath(QStringLiteral("Erreurs export SPPF.xlsx"));
}

QString SppfFiller::exportFile() const
{
    return QDir(m_tempFolder).filePath(QStringLiteral("Déclarations SPPF - %1.xlsx").arg(m_analysis.year()));
}

QMap<int, TCounts> SppfFiller::supportCounts(db::Dataset &supports, TQorvExporter *errors,
                                             int *errorLines)
{
    QMap<int, TCounts> counts;
    QSet<int> counted;
    for (int row = 0; row < supports.rowCount(); ++row) {
        // Tested before the other conditions, so a row in error is reported even if it has no line
        // or is not to be declared.
        if (flag(supports, row, "iserror")) {
            if (errors) {
                errors->SetValue(QStringLiteral("support"), text(supports, row, "nomsupp"));
                errors->SetValue(QStringLiteral("upc"), text(supports, row, "codeean"));
                errors->NewLine();
            }
            if (errorLines)
                ++*errorLines;
            continue;
        }
        // A row without `idsupport` gets the number 0, so only the first such row is counted.
        const int id = number(supports, row, "idsupport");
        if (field(supports, row, "ligne").isNullOrEmpty() || !flag(supports, row, "declarsppf")
            || counted.contains(id))
            continue;
        TCounts &c = counts[number(supports, row, "ligne")];
        c.dig += number(supports, row, "totqtedigital");
        c.phy += number(supports, row, "totqtephysical");
        c.digs1 += number(supports, row, "qtedigsem1");
        c.digs2 += number(supports, row, "qtedigsem2");
        c.phys1 += number(supports, row, "qtephyssem1");
        c.phys2 += number(supports, row, "qtephyssem2");
        // Marked only once its quantities are added: a row skipped for an error, a missing line or
        // no declaration does not keep a later row of the same support from counting.
        counted.insert(id);
    }
    return counts;
}

// Works like supportCounts, with two differences: only digital quantities are summed, and repeated
// titles are not filtered, so every accepted row adds to its line.
QMap<int, TCounts> SppfFiller::titleCounts(db::Dataset &titles, TQorvExporter *errors,
                                           int *errorLines)
{
    QMap<int, TCounts> counts;
    for (int row = 0; row < titles.rowCount(); ++row) {
        if (flag(titles, row, "iserror")) {
            if (errors) {
                errors->SetValue(QStringLiteral("titre"), text(titles, row, "nom"));
                errors->SetValue(QStringLiteral("isrc"), text(titles, row, "isrc"));
                errors->NewLine();
            }
            if (errorLines)
                ++*errorLines;
            continue;
        }
        if (field(titles, row, "ligne").isNullOrEmpty() || !flag(titles, row, "declarsppf"))
            continue;
        TCounts &c = counts[number(titles, row, "ligne")];
        c.dig += number(titles, row, "totqtedigital");
        c.digs1 += number(titles, row, "qtedigsem1");
        c.digs2 += number(titles, row, "qtedigsem2");
    }
    return counts;
}

// Returns true when there is nothing to fill, either because no file was given or because it was
// not accepted, so that one workbook alone can still make fill() succeed. False means that the
// file was not written.
bool SppfFiller::fillSupports(TQorvExporter &errors, int *errorLines)
{
    const QString file = m_analysis.supportsFile();
    if (file.isEmpty() || !m_analysis.supportsAccepted())
        return true;
    // Counted before the file is touched, so rows in error reach the errors workbook even if
    // writing fails.
    const QMap<int, TCounts> counts = supportCounts(m_analysis.qSupports(), &errors, errorLines);
    try {
        if (!m_analysis.checkWritable(file))
            return false;
        // Starts on the row after the header, which keeps the zeroing of the overwrite mode off
        // the headings.
        fillCells(file, m_analysis.headerS() + 1, counts,
                  {{VentesSppf::SupportsPhys1, &TCounts::phys1},
                   {VentesSppf::SupportsPhys2, &TCounts::phys2},
                   {VentesSppf::SupportsDig1, &TCounts::digs1},
                   {VentesSppf::SupportsDig2, &TCounts::digs2}},
                  m_overwrite);
    } catch (const wb::WorkbookError &e) {
        // Giving both values to a single arg() call replaces the two markers in one pass, so a
        // "%2" inside the file name is left alone. Only WorkbookError is handled here; other
        // exceptions go up to the caller.
        m_notifier.showError(QString(WriteFailed).arg(file, e.message()));
        return false;
    }
    return true;
}

// Follows the same steps and return values as fillSupports, with the two digital columns only.
bool SppfFiller::fillTitles(TQorvExporter &errors, int *errorLines)
{
    const QString file = m_analysis.titlesFile();
    if (file.isEmpty() || !m_analysis.titlesAccepted())
        return true;
    const QMap<int, TCounts> counts = titleCounts(m_analysis.qTitres(), &errors, errorLines);
    try {
        if (!m_analysis.checkWritable(file))
            return false;
        fillCells(file, m_analysis.headerT() + 1, counts,
                  {{VentesSppf::TitlesDig1, &TCounts::digs1}, {VentesSppf::TitlesDig2, &TCounts::digs2}},
                  m_overwrite);
    } catch (const wb::WorkbookError &e) {
        m_notifier.showError(QString(WriteFailed).arg(file, e.message()));
        return false;
    }
    return true;
}

// The result tells whether the files were written, not whether the rows were free of errors: it
// can be true while the errors workbook has lines.
bool SppfFiller::fill()
{
    // Run again on each call, so that the line numbers and quantities come from a new analysis and
    // not from an earlier one.
    m_analysis.analyse();
    TQorvExporter errors;
    errors.FWantExcel = true;
    errors.FFileName = errorsFile();
    // Supports and titles share these four columns: a title in error fills the first two, a
    // support the last two.
    errors.AddString(QStringLiteral("titre"), QStringLiteral("Titre"));
    errors.AddString(QStringLiteral("isrc"), QStringLiteral("ISRC"));
    errors.AddString(QStringLiteral("support"), QStringLiteral("Support"));
    errors.AddString(QStringLiteral("upc"), QStringLiteral("UPC"));
    errors.WriteHeader();
    int errorLines = 0;
    // Both results are stored before being combined. Joining the calls with && would skip the
    // titles whenever the supports fail.
    const bool supportsDone = fillSupports(errors, &errorLines);
    const bool titlesDone = fillTitles(errors, &errorLines);
    // The errors workbook is saved only if it has lines, and its message then takes the place of
    // the "done" one. With no error rows but a failed file, no message is added here.
    if (errorLines > 0) {
        errors.SaveFile();
        // This text marks its place with "%s", which arg() does not recognise, hence the
        // replacement by hand.
        m_notifier.showMessage(
            QString(ErrorsFound).replace(QLatin1String("%s"), QDir::toNativeSeparators(errorsFile())));
    } else if (supportsDone && titlesDone) {
        m_notifier.showMessage(Done);
    }
    return supportsDone && titlesDone;
}

// A dataset that is not open leaves its sheet without headings or rows, but both sheets are still
// created and the file is saved. Returns the path of the saved file.
QString SppfFiller::exportResult()
{
    TQorvExporter out;
    out.FWantExcel = true;
    out.FFileName = exportFile();
    out.SetSheetTitle(QStringLiteral("Supports"));
    db::Dataset &supports = m_analysis.qSupports();
    if (supports.isOpen()) {
        out.AddInteger(QStringLiteral("idsupport"), QStringLiteral("N°Interne"));
        out.AddString(QStringLiteral("codeean"), QStringLiteral("EAN/UPC"));
        out.AddString(QStringLiteral("nomsupp"), QStringLiteral("Nom"));
        out.AddString(QStringLiteral("interprete"), QStringLiteral("Interprète"));
        out.AddString(QStringLiteral("ref"), QStringLiteral("Réf"));
        out.AddString(QStringLiteral("nomprojet"), QStringLiteral("Projet"));
        out.AddString(QStringLiteral("declarsppf"), QStringLiteral("Déclarer?"));
        out.AddString(QStringLiteral("iserror"), QStringLiteral("Erreur"));
        out.AddInteger(QStringLiteral("qtedigsem1"), QStringLiteral("Qté dig. S1"));
        out.AddInteger(QStringLiteral("qtedigsem2"), QStringLiteral("Qté dig. S2"));
        out.AddInteger(QStringLiteral("qtephyssem1"), QStringLiteral("Qté phys. S1"));
        out.AddInteger(QStringLiteral("qtephyssem2"), QStringLiteral("Qté phys. S2"));
        out.AddString(QStringLiteral("uniquesppfid"), QStringLiteral("Id SPPF"));
        out.AddString(QStringLiteral("uniquesppfidgood"), QStringLiteral("Id SPPF good"));
        out.WriteHeader();
        for (int row = 0; row < supports.rowCount(); ++row) {
            // Values are set by column name, so this list need not follow the order of the
            // headings. The two flags are left out because they are written as words below.
            for (const char *name : {"idsupport", "codeean", "nomsupp", "interprete", "ref",
                                     "nomprojet", "qtedigsem1", "qtedigsem2", "qtephyssem1",
                                     "qtephyssem2", "uniquesppfid", "uniquesppfidgood"})
                out.SetValue(QString::fromLatin1(name), field(supports, row, name));
            out.SetValue(QStringLiteral("declarsppf"),
                         QString(flag(supports, row, "declarsppf") ? Yes : No));
            out.SetValue(QStringLiteral("iserror"),
                         flag(supports, row, "iserror") ? QString(Error) : QString());
            out.NewLine();
        }
    }
    // Called outside the tests on the datasets, so the titles do not land on the first sheet when
    // there are no supports.
    out.NewSheet(QStringLiteral("Titres"));
    db::Dataset &titles = m_analysis.qTitres();
    if (titles.isOpen()) {
        out.AddInteger(QStringLiteral("idtitre"), QStringLiteral("N°Interne"));
        out.AddString(QStringLiteral("isrc"), QStringLiteral("ISRC"));
        out.AddString(QStringLiteral("nom"), QStringLiteral("Nom"));
        out.AddString(QStringLiteral("interprete"), QStringLiteral("Interprète"));
        out.AddString(QStringLiteral("version"), QStringLiteral("Version"));
        out.AddString(QStringLiteral("declarsppf"), QStringLiteral("Déclarer?"));
        out.AddString(QStringLiteral("iserror"), QStringLiteral("Erreur"));
        out.AddInteger(QStringLiteral("qtedigsem1"), QStringLiteral("Qté dig. S1"));
        out.AddInteger(QStringLiteral("qtedigsem2"), QStringLiteral("Qté dig. S2"));
        out.AddString(QStringLiteral("uniquesppfid"), QStringLiteral("Id SPPF"));
        out.WriteHeader();
        for (int row = 0; row < titles.rowCount(); ++row) {
            // These names must match the columns added above for the titles, which have no
            // physical quantities.
            for (const char *name : {"idtitre", "isrc", "nom", "interprete", "version",
                                     "qtedigsem1", "qtedigsem2", "uniquesppfid"})
                out.SetValue(QString::fromLatin1(name), field(titles, row, name));
            out.SetValue(QStringLiteral("declarsppf"),
                         QString(flag(titles, row, "declarsppf") ? Yes : No));
            out.SetValue(QStringLiteral("iserror"),
                         flag(titles, row, "iserror") ? QString(Error) : QString());
            out.NewLine();
        }
    }
    out.SaveFile();
    // The native separators are for display only; the caller gets the path as the exporter holds
    // it.
    m_notifier.alert(ExportCaption, QString(ExportedTo) + QDir::toNativeSeparators(out.FFileName));
    return out.FFileName;
}
