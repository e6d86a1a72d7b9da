/*
 * Shows series of numbers over named categories as columns, bars, lines or a pie, with a box to
 * switch between them. setData(), clear() and setKind() store their part of the state and call
 * rebuild(), which empties the chart and draws it again from the stored categories, series and
 * kind. The QChart itself is created once and stays the same.
 */
#include "platform/ui/chartpanel.h"

#include "platform/ui/languagemanager.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QVBoxLayout>
#include <QValueAxis>

namespace ui {

namespace {
const ResourceString rsDiagram("@Chart.Diagram", "Diagramme");
const ResourceString rsColumns("@Chart.Columns", "Colonnes");
const ResourceString rsBars("@Chart.Bars", "Barres");
const ResourceString rsLines("@Chart.Lines", "Lignes");
const ResourceString rsPie("@Chart.Pie", "Secteurs");
} // namespace

ChartPanel::ChartPanel(QWidget *parent)
    : QWidget(parent)
{
    m_view = new QChartView(new QChart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_kindBox = new QComboBox(this);
    // The entries must follow the order of Kind, because the index is cast straight to it. They
    // are added before the signal is connected, as the first one changes the current index and
    // would start a rebuild.
    m_kindBox->addItems({rsColumns, rsBars, rsLines, rsPie});
    connect(m_kindBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { setKind(Kind(index)); });
    auto *tools = new QHBoxLayout;
    tools->addWidget(new QLabel(rsDiagram, this));
    tools->addWidget(m_kindBox);
    tools->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tools);
    layout->addWidget(m_view, 1);
}

ChartPanel::~ChartPanel() = default;

QChart *ChartPanel::chart() const
{
    return m_view->chart();
}

// The share is a fraction of 1: "Nord", 25 and 0.125 give "Nord : 25 : (12.50%)". The value is
// shown with at most six significant digits.
QString ChartPanel::pieLabel(const QString &category, double value, double share)
{
    return category + QStringLiteral(" : ") + QString::number(value) + QStringLiteral(" : (") +
           QString::number(share * 100.0, 'f', 2) + QStringLiteral("%)");
}

void ChartPanel::setData(const QStringList &categories, const QList<Series> &series)
{
    m_categories = categories;
    m_series = series;
    rebuild();
}

void ChartPanel::clear()
{
    m_categories.clear();
    m_series.clear();
    rebuild();
}

void ChartPanel::setKind(Kind kind)
{
    m_kind = kind;
    // A choice made in the box already matches; a call from code does not. Signals are blocked so
    // that moving the box does not call setKind() again and draw twice.
    if (m_kindBox->currentIndex() != int(kind)) {
        const QSignalBlocker blocker(m_kindBox);
        m_kindBox->setCurrentIndex(int(kind));
    }
    rebuild();
}

void ChartPanel::rebuild()
{
    QChart *chart = m_view->chart();
    // removeAllSeries() deletes the series but leaves the axes, which would otherwise pile up with
    // each rebuild.
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis); // gives the axis back to us
        delete axis;
    }
    if (m_series.isEmpty())
        return;
    // Needed after a pie, which hides the legend because its slices carry their own labels.
    chart->legend()->setVisible(true);
    if (m_kind == Kind::Pie) {
        auto *pie = new QPieSeries;
        // A pie shows the first series only. With values 1 and 3 the total is 4, and the first
        // slice gets 25.00%; a total of 0 gives shares of 0 instead of a division by zero.
        const Series &first = m_series.first();
        double total = 0;
        for (double v : first.values)
            total += v;
        for (int i = 0; i < m_categories.size() && i < first.values.size(); ++i) {
            const double v = first.values[i];
            QPieSlice *slice = pie->append(m_categories[i], v);
            slice->setLabel(pieLabel(m_categories[i], v, total == 0 ? 0 : v / total));
            slice->setLabelVisible(true);
            slice->setLabelPosition(QPieSlice::LabelOutside);
        }
        pie->setPieSize(0.6);
        chart->addSeries(pie);
        chart->legend()->setVisible(false);
        return;
    }
    auto *axisX = new QBarCategoryAxis;
    axisX->append(m_categories);
    auto *axisY = new QValueAxis;
    if (m_kind == Kind::Lines) {
        chart->addAxis(axisX, Qt::AlignBottom);
        chart->addAxis(axisY, Qt::AlignLeft);
        for (const Series &s : m_series) {
            auto *line = new QLineSeries;
            line->setName(s.name);
            // The index serves as x because a category axis places its first category at 0, the
            // next at 1 and so on.
            for (int i = 0; i < s.values.size(); ++i)
                line->append(i, s.values[i]);
            chart->addSeries(line);
            line->attachAxis(axisX);
            line->attachAxis(axisY);
        }
        return;
    }
    // Both classes take the same sets, so only the direction differs; for horizontal bars the
    // categories move to the left side and the values to the bottom.
    QAbstractBarSeries *bars = m_kind == Kind::Bars
                                   ? static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries)
                                   : static_cast<QAbstractBarSeries *>(new QBarSeries);
    for (const Series &s : m_series) {
        auto *set = new QBarSet(s.name);
        for (double v : s.values)
            set->append(v);
        bars->append(set);
    }
    chart->addSeries(bars);
    chart->addAxis(axisX, m_kind == Kind::Bars ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(axisY, m_kind == Kind::Bars ? Qt::AlignBottom : Qt::AlignLeft);
    // Attaching works only once the series and the axis both belong to the chart.
    bars->attachAxis(axisX);
    bars->attachAxis(axisY);
}

} // namespace ui
