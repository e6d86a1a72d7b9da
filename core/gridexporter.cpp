/*
 * Turns a grid view into a workbook or a tab-separated file. The export first declares a typed
 * column for each visible field it can handle, then writes the header, then walks the view's rows,
 * setting each value by the token of its column, and saves last. The exporter is local to the
 * call, so no state passes from one export to the next.
 */
#include "core/gridexporter.h"

#include "core/qorvexporter.h"
#include "platform/db/valuecodec.h"
#include "platform/grid/gridview.h"
#include "platform/notifier/notifier.h"
#include "platform/value/format.h"

#include <QRegularExpression>

using namespace db::ValueCodec;

int GridExporter::fieldTypeNumber(unsigned int oid)
{
    // These numbers choose the Add method in exportView and appear in its message, so the two
    // switches must change together.
    switch (oid) {
    case BpcharOid:
    case CharOid:
        return 1;
    case Int2Oid:
        return 2;
    case Int4Oid:
    case OidOid:
        return 3;
    case BoolOid:
        return 5;
    case Float4Oid:
    case Float8Oid:
    case NumericOid: // numerics read as floats, as the data-access layer does by default
        return 6;
    case DateOid:
        return 9;
    case TimeOid:
        return 10;
    case TimestampOid:
    case TimestampTzOid:
        return 11;
    case ByteaOid:
        return 15;
    case TextOid:
    case VarcharOid:
    case NameOid:
        return 24;
    case Int8Oid:
        return 25;
    default:
        return 0;
    }
}

void GridExporter::exportView(const grid::GridView &view, const QString &fileName,
                              bool workbook)
{
    TQorvExporter exporter;
    exporter.FWantExcel = workbook;
    exporter.FDelimiter = QLatin1Char('\t');
    exporter.FFileName = fileName;
    const grid::RowSource *source = view.source();
    struct Declared
    {
        int column;
        QString token;
    };
    // Pairs the view's column with its token, because skipped columns make positions in the export
    // differ from those in the view.
    std::vector<Declared> declared;
    QStringList tokens;
    for (int c : view.visibleColumns()) {
        // A column bound to no field, or a view without a source, has no type to declare and is
        // passed over without a message.
        const int field = view.columnField(c);
        if (field < 0 || !source)
            continue;
        const QString caption = view.column(c).displayCaption();
        const int number = fieldTypeNumber(source->fieldOid(field));
        // Two columns with one caption would share a token and mix their values: the
        // second gets a token of its own under the same header.
        QString token = caption;
        // Three columns headed "Titre" get the tokens "Titre", "Titre#2" and "Titre#3". Case is
        // ignored, so "TITRE" after "Titre" becomes "TITRE#2".
        for (int n = 2; tokens.contains(token, Qt::CaseInsensitive); ++n)
            token = QStringLiteral("%1#%2").arg(caption).arg(n);
        switch (number) {
        case 1:
        case 24:
            exporter.AddString(token, caption);
            break;
        case 3:
        case 25:
            exporter.AddInteger(token, caption);
            break;
        case 5:
            exporter.AddBoolean(token, caption);
            break;
        case 6:
            exporter.AddFloat(token, caption);
            break;
        case 9:
        case 11:
            exporter.AddDate(token, caption);
            break;
        default:
            // Small integers (2), times (10), binary (15) and unknown types (0) end here. The
            // continue applies to the column loop, so the token is not recorded and no value is
            // set for it later.
            Notifier::current().showMessage(
                Format(QStringLiteral("Unknown field type %d "), {Variant(number)}));
            continue;
        }
        tokens.append(token);
        declared.push_back(Declared{c, token});
    }
    exporter.WriteHeader();
    for (int v = 0; v < view.viewCount(); ++v) {
        // v counts the rows as the view shows them, filtered and sorted; values are fetched by the
        // source's row number, hence the conversion.
        const int row = view.sourceRow(v);
        exporter.NewLine();
        for (const Declared &d : declared)
            exporter.SetValue(d.token, view.value(row, d.column));
    }
    exporter.SaveFile();
}

void ExportGridViewToExcel(const QString &AFileName, const grid::GridView &AView)
{
    // "ventes.XLS" and "ventes.xlsx" stay as they are, while "ventes.csv" becomes
    // "ventes.csv.xlsx".
    static const QRegularExpression workbookExtension(
        QStringLiteral("\\.xlsx?$"), QRegularExpression::CaseInsensitiveOption);
    QString fileName = AFileName;
    if (!workbookExtension.match(fileName).hasMatch())
        fileName += QStringLiteral(".xlsx");
    GridExporter::exportView(AView, fileName);
}
