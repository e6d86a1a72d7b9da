/*
 * Feeds seven fixed sales rows through a pivot model and compares the laid-out rows, columns and
 * totals with sums worked out by hand. Each test sets the source, calls syncFields() to create the
 * fields, moves fields into areas and then asks for a layout, which render() flattens into short
 * strings. That order matters, because fields must exist before they can be moved. The last test
 * goes through the widget instead, checking cell colours and a click on a group.
 */
#include "platform/ui/pivotmodel.h"
#include "platform/ui/pivotsource.h"
#include "platform/ui/pivotview.h"

#include <QAction>
#include <QMenu>
#include <QTableView>

#include <QTest>

#include <optional>

namespace {

// A few sales: year, quarter, label (texts), qty (integer), amount (number or NULL).
class Rows : public ui::PivotSource
{
public:
    // A field's number is its position in this list, and each row below keeps its cells in the
    // same order.
    QStringList names = {"year", "quarter", "label", "qty", "amount"};
    // The years 9 and 10 are there to tell numeric order from text order, in which "10" would come
    // before "9". The missing year and amount test NULL as a group and as a value.
    QList<QList<std::optional<QString>>> rows = {
        {"2023", "Q1", "A", "1", "10"},      {"2023", "Q1", "B", "2", std::nullopt},
        {"2023", "Q2", "A", "3", "5.5"},     {"2024", "Q1", "A", "4", "1"},
        {std::nullopt, "Q1", "B", "5", "2"}, {"10", "Q2", "B", "6", "1"},
        {"9", "Q2", "B", "7", "1"},
    };
    int rowCount() const override { return int(rows.size()); }
    int fieldCount() const override { return int(names.size()); }
    QString fieldName(int field) const override { return names[field]; }
    bool isFieldNumeric(int field) const override
    {
        // Year counts as numeric although it is used for grouping, which is why its groups are
        // expected in number order.
        return names[field] == QLatin1String("qty") || names[field] == QLatin1String("amount") ||
               names[field] == QLatin1String("year");
    }
    // NULL reads as an empty string here; isNull() is what tells the two apart.
    QString text(int row, int field) const override { return rows[row][field].value_or(QString()); }
    bool number(int row, int field, double &out) const override
    {
        bool ok = false;
        out = text(row, field).toDouble(&ok);
        // A NULL cell is refused even though out has already been written, so callers must look at
        // the result before using the number.
        return rows[row][field].has_value() && ok;
    }
    bool isNull(int row, int field) const override { return !rows[row][field].has_value(); }
};

// "text=v1|v2" per row, "-" for an absent value, "." for a row without values.
QStringList render(const ui::PivotModel &model, const ui::PivotModel::Layout &layout)
{
    // The header text and its values go into one string, so a wrong row shows up whole in a failed
    // comparison.
    QStringList out;
    for (int r = 0; r < layout.rows.size(); ++r) {
        QStringList values;
        for (int c = 0; c < layout.columns.size(); ++c) {
            const QString v = model.valueText(layout, r, c);
            values << (v.isEmpty() ? QStringLiteral("-") : v);
        }
        // An open group that leaves its sums to a subtotal line has no values, which gives "Q1=."
        // rather than a row of dashes.
        out << layout.rows[r].text + QLatin1Char('=') +
                   (layout.rows[r].hasValues ? values.join(QLatin1Char('|')) : QStringLiteral("."));
    }
    return out;
}

} // namespace

class TestPivot : public QObject
{
    Q_OBJECT

private slots:
    void layouts_data();
    void layouts();
    void columnsAndCounts();
    void syncKeepsAndAddsFields();
    void expandAndCollapseAllButInnermost();
    void filterExcludesValues();
    void focusedRowDrawnApart();
};

void TestPivot::layouts_data()
{
    // rows, columns, data ("qty" summed unless "#qty" counted); options: "nosub", "nogrand",
    // "collapse".
    QTest::addColumn<QStringList>("rowFields");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("expected");
    // The quantities add up per year: 2023 has 1+2+3=6, the NULL year 5, and all seven rows 28.
    QTest::newRow("one row field, NULL first, numbers in order")
        << QStringList{"year"} << QStringList{}
        << QStringList{"=5", "9=7", "10=6", "2023=6", "2024=4", "Total général=28"};
    // Q1 holds A=1+4=5 and B=2+5=7, so its subtotal is 12. Q2 holds A=3 and B=6+7=13, giving 16.
    QTest::newRow("two row fields with subtotals")
        << QStringList{"quarter", "label"} << QStringList{}
        << QStringList{"Q1=.", "A=5",  "B=7",         "Total Q1=12",     "Q2=.",
                       "A=3",  "B=13", "Total Q2=16", "Total général=28"};
    QTest::newRow("no subtotals, no grand total")
        << QStringList{"quarter", "label"} << QStringList{"nosub", "nogrand"}
        << QStringList{"Q1=.", "A=5", "B=7", "Q2=.", "A=3", "B=13"};
    // A closed group shows its sum on its own line, so the separate subtotal lines disappear.
    QTest::newRow("collapsed") << QStringList{"quarter", "label"} << QStringList{"collapse"}
                               << QStringList{"Q1=12", "Q2=16", "Total général=28"};
    // Without a row field the grand total is the only line left.
    QTest::newRow("no row field") << QStringList{} << QStringList{}
                                  << QStringList{"Total général=28"};
}

void TestPivot::layouts()
{
    QFETCH(QStringList, rowFields);
    QFETCH(QStringList, options);
    QFETCH(QStringList, expected);
    Rows rows;
    ui::PivotModel model;
    model.setSource(&rows);
    // Has to follow setSource(), as the fields are taken from the source.
    model.syncFields();
    // Fields nest in the order they are moved: the first becomes the outer group.
    for (const QString &f : rowFields)
        model.moveField(f, ui::PivotModel::Area::Row);
    model.moveField(QStringLiteral("qty"), ui::PivotModel::Area::Data);
    model.setSubtotalsVisible(!options.contains(QLatin1String("nosub")));
    model.setGrandTotalsVisible(!options.contains(QLatin1String("nogrand")));
    if (options.contains(QLatin1String("collapse")))
        model.collapseAll();
    QCOMPARE(render(model, model.layout()), expected);
    // Every group opened, as the text export asks, whatever was collapsed.
    if (options.contains(QLatin1String("collapse")))
        QCOMPARE(render(model, model.layout(true)).size(), 9);
}

void TestPivot::columnsAndCounts()
{
    Rows rows;
    ui::PivotModel model;
    model.setSource(&rows);
    model.syncFields();
    model.moveField(QStringLiteral("label"), ui::PivotModel::Area::Row);
    model.moveField(QStringLiteral("quarter"), ui::PivotModel::Area::Column);
    model.moveField(QStringLiteral("qty"), ui::PivotModel::Area::Data);
    model.moveField(QStringLiteral("amount"), ui::PivotModel::Area::Data);
    // Only amount is switched to counting; qty keeps its sum, so the two kinds of summary stand
    // side by side in each column group.
    model.setSummary(QStringLiteral("amount"), ui::PivotModel::Summary::Count);
    const ui::PivotModel::Layout layout = model.layout();
    QStringList columns;
    for (const ui::PivotModel::Header &c : layout.columns)
        columns << c.text;
    // Two quarters and the grand total, each split by the two data fields, make six columns.
    QCOMPARE(columns, (QStringList{"Q1 - qty", "Q1 - amount", "Q2 - qty", "Q2 - amount",
                                   "Total général - qty", "Total général - amount"}));
    // The count leaves NULL out: B in Q1 has two rows, one amount.
    QCOMPARE(render(model, layout),
             (QStringList{"A=5|2|3|1|8|3", "B=7|1|13|2|20|3", "Total général=12|3|16|3|28|6"}));
}

void TestPivot::syncKeepsAndAddsFields()
{
    Rows rows;
    ui::PivotModel model;
    model.setSource(&rows);
    model.syncFields();
    QCOMPARE(model.fields().size(), 5);
    // New fields start in the filter area, so none takes part in the table until it is moved.
    QCOMPARE(model.areaFields(ui::PivotModel::Area::Filter).size(), 5);
    model.moveField(QStringLiteral("year"), ui::PivotModel::Area::Row);
    Rows other;
    other.names = {"year", "qty", "extra"};
    other.rows = {{"2023", "1", "x"}};
    // Year exists in both sources and keeps its row area. Extra is added to the filter area, while
    // quarter, label and amount go away with the old source.
    model.setSource(&other);
    model.syncFields();
    QStringList names;
    for (const ui::PivotModel::Field &f : model.fields())
        names << f.name + QLatin1Char('@') + QString::number(int(f.area));
    // Sorted so that the check does not depend on the order in which fields were kept or added.
    // The number after the @ is the area: 0 for filter, 1 for row.
    names.sort();
    QCOMPARE(names, (QStringList{"extra@0", "qty@0", "year@1"}));
    // Unlike syncFields(), this forgets where fields were placed, so year leaves the row area.
    model.rebuildFields();
    QCOMPARE(model.areaFields(ui::PivotModel::Area::Row).size(), 0);
    model.setSource(nullptr);
    // With no source there is nothing to take fields from, and the list ends up empty.
    model.syncFields();
    QVERIFY(model.fields().isEmpty());
}

void TestPivot::expandAndCollapseAllButInnermost()
{
    Rows rows;
    ui::PivotModel model;
    model.setSource(&rows);
    model.syncFields();
    model.moveField(QStringLiteral("quarter"), ui::PivotModel::Area::Row);
    model.moveField(QStringLiteral("label"), ui::PivotModel::Area::Row);
    model.moveField(QStringLiteral("qty"), ui::PivotModel::Area::Data);
    model.collapseAll();
    ui::PivotModel::Layout layout = model.layout();
    QVERIFY(layout.rows[0].expandable && !layout.rows[0].expanded);
    // The path taken from the layout identifies the group to open. Only Q1 is opened, so Q2 stays
    // a single line with its sum of 16.
    model.setExpanded(ui::PivotModel::Area::Row, layout.rows[0].path, true);
    QCOMPARE(render(model, model.layout()),
             (QStringList{"Q1=.", "A=5", "B=7", "Total Q1=12", "Q2=16", "Total général=28"}));
    model.expandAll();
    // A layout is a snapshot, so it has to be fetched again after groups are opened.
    layout = model.layout();
    QCOMPARE(layout.rows.size(), 9);
    QVERIFY(!layout.rows[1].expandable); // the innermost field has no groups
}

void TestPivot::filterExcludesValues()
{
    Rows rows;
    ui::PivotModel model;
    model.setSource(&rows);
    model.syncFields();
    model.moveField(QStringLiteral("qty"), ui::PivotModel::Area::Data);
    // Each distinct value is listed once, in number order, with NULL first as an empty string.
    QCOMPARE(model.fieldValues(QStringLiteral("year")),
             (QStringList{"", "9", "10", "2023", "2024"}));
    // Year stays in the filter area and still restricts the rows: dropping 2024 (4) and the NULL
    // year (5) leaves 28-4-5=19.
    model.setExcluded(QStringLiteral("year"), {QStringLiteral("2024"), QString()});
    QCOMPARE(render(model, model.layout()), QStringList{"Total général=19"});
}

void TestPivot::focusedRowDrawnApart()
{
    // The focused cell on bright blue, the rest of its row on dark blue, other rows as usual;
    // a click on a group's header closes it.
    Rows rows;
    ui::PivotView view;
    view.resize(800, 500);
    view.model().setSource(&rows);
    view.model().syncFields();
    view.model().moveField(QStringLiteral("quarter"), ui::PivotModel::Area::Row);
    view.model().moveField(QStringLiteral("label"), ui::PivotModel::Area::Row);
    view.model().moveField(QStringLiteral("qty"), ui::PivotModel::Area::Data);
    view.model().moveField(QStringLiteral("amount"), ui::PivotModel::Area::Data);
    // The model was changed directly, so the view is told to rebuild its table before being shown.
    view.refresh();
    view.show();
    QTableView *table = view.table();
    table->setCurrentIndex(table->model()->index(1, 1));
    // Gives the event loop time to show and lay out the window before pixels are read.
    QTest::qWait(50);
    const QImage image = table->viewport()->grab().toImage();
    // Samples a point just inside the cell's top left corner, to read the background rather than
    // the text.
    const auto colour = [&](int row, int column) {
        const QRect rect = table->visualRect(table->model()->index(row, column));
        return image.pixelColor(rect.left() + 2, rect.top() + 2);
    };
    // Row 1 has the focus in column 1, so column 2 stands for the rest of that row.
    QCOMPARE(colour(1, 2), QColor(0, 0, 139));
    QVERIFY(colour(1, 1) != QColor(0, 0, 139) && colour(1, 1).blue() > 200);
    QVERIFY(colour(2, 2) != QColor(0, 0, 139));
    QCOMPARE(view.currentLayout().rows.size(), 9);
    // The rectangle is in viewport coordinates, so the click is sent to the viewport and not to
    // the table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(0, 0)).center());
    // Q1 took four lines while open (header, A, B and subtotal) and takes one when closed: 9-3=6.
    QCOMPARE(view.currentLayout().rows.size(), 6); // Q1 closed: its row, then Q2's group
    // Options switch the totals in pairs.
    view.Voirlessoustotaux1Click();
    QVERIFY(!view.model().subtotalsVisible());
    // The menu entry must follow the model's state, or its tick would no longer match the table.
    QVERIFY(view.optionsMenu()->actions()[0]->isChecked() == false);
}

QTEST_MAIN(TestPivot)
#include "tst_pivot.moc"
