/*
 * Writes a result to a file by one of two routes. A grid goes whole to GridExporter, while a pivot
 * is fed cell by cell to TQorvExporter. That second route has a fixed order: declare the columns,
 * write the header, open each line before setting its values, and save last.
 */
#include "queries/resultexport.h"

#include "core/gridexporter.h"
#include "core/qorvexporter.h"
#include "platform/ui/pivotmodel.h"

#include <QFileInfo>

void ResultExport::grid(const grid::GridView &view, const QString &fileName, Format format)
{
    GridExporter::exportView(view, fileName, format == Format::Workbook);
}

void ResultExport::pivot(const ui::PivotModel &pivot, const QString &fileName, Format format)
{
    const ui::PivotModel::Layout layout = pivot.layout(format == Format::Text);
    TQorvExporter exporter;
    exporter.FWantExcel = format == Format::Workbook;
    exporter.FDelimiter = QLatin1Char('\t');
    exporter.FFileName = fileName;
    QStringList rowTokens;
    for (int f : pivot.areaFields(ui::PivotModel::Area::Row)) {
        if (!pivot.fields()[f].visible)
            continue;
        // Hidden fields take no number, so the tokens run r0, r1, r2 without gaps and can be
        // indexed by level.
        rowTokens << QStringLiteral("r%1").arg(rowTokens.size());
        exporter.AddString(rowTokens.last(), pivot.fields()[f].caption);
    }
    // The row headers need at least one column, and the clamp below needs an upper bound that is
    // not -1.
    if (rowTokens.isEmpty()) {
        rowTokens << QStringLiteral("r0");
        exporter.AddString(rowTokens.last(), QString());
    }
    QStringList valueTokens;
    for (const ui::PivotModel::Header &column : layout.columns) {
        valueTokens << QStringLiteral("v%1").arg(valueTokens.size());
        exporter.AddFloat(valueTokens.last(), column.text);
    }
    exporter.WriteHeader();
    for (int r = 0; r < layout.rows.size(); ++r) {
        const ui::PivotModel::Header &row = layout.rows[r];
        exporter.NewLine();
        // With two row fields, level 0 goes to r0 and level 1 to r1; a deeper level would also
        // land in r1.
        exporter.SetValue(rowTokens[std::clamp(row.level, 0, int(rowTokens.size()) - 1)], row.text);
        for (int c = 0; c < layout.columns.size(); ++c) {
            if (layout.present[size_t(r)][size_t(c)])
                exporter.SetValue(valueTokens[c], layout.values[size_t(r)][size_t(c)]);
        }
    }
    exporter.SaveFile();
}

QString ResultExport::withExtension(const QString &fileName, Format format)
{
    // An existing suffix wins over the format: "report" becomes "report.xlsx" for a workbook, but
    // "report.csv" stays as it is.
    if (!QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName +
           (format == Format::Workbook ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
}
