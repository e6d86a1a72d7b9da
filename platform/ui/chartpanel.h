#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QChart;
class QChartView;

namespace ui {

// A chart of a category and up to two series of values: columns at first, bars, lines or a
// pie on demand (its tool box). Pie slices are captioned with the category, the value and the
// share "(0.00%)" joined by " : ", outside the pie with leader lines; a pie shows the first
// series.
class ChartPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Columns, Bars, Lines, Pie };
    struct Series
    {
        QString name;
        QList<double> values; // one per category
    };

    explicit ChartPanel(QWidget *parent = nullptr);
    ~ChartPanel() override;

    void setData(const QStringList &categories, const QList<Series> &series);
    void clear();
    const QStringList &categories() const { return m_categories; }
    const QList<Series> &series() const { return m_series; }
    bool isEmpty() const { return m_series.isEmpty(); }

    void setKind(Kind kind);
    Kind kind() const { return m_kind; }
    QChart *chart() const;
    QComboBox *kindBox() const { return m_kindBox; }

    static QString pieLabel(const QString &category, double value, double share);

private:
    void rebuild();

    QStringList m_categories;
    QList<Series> m_series;
    Kind m_kind = Kind::Columns;
    QChartView *m_view = nullptr;
    QComboBox *m_kindBox = nullptr;
};

} // namespace ui
