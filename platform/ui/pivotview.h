#pragma once

#include "platform/ui/pivotmodel.h"

#include <QWidget>

class QListWidget;
class QMenu;
class QPushButton;
class QTableView;

namespace ui {

class PivotTableModel;

// The pivot grid: the four areas of fields (filter, columns, rows, data) whose fields are
// dragged from one to the other or moved by their menu, the table of the pivot with its
// groups opened and closed by a click on a row or column header, "Tout ouvrir",
// "Tout fermer" and "Options" ("Voir les sous-totaux", "Voir le total général"). The focused
// row is drawn apart: its cells white on dark blue, the focused cell on bright blue, its
// header in bold.
class PivotView : public QWidget
{
    Q_OBJECT

public:
    explicit PivotView(QWidget *parent = nullptr);
    ~PivotView() override;

    PivotModel &model() { return m_model; }
    // The model changed (fields, areas, totals): shows it again.
    void refresh();
    // The field areas (hidden for an export of the table as shown, then shown again).
    void setFieldAreasVisible(bool visible);
    bool fieldAreasVisible() const;

    void bPivotToutOuvrirClick();
    void bPivotToutFermerClick();
    void Voirlessoustotaux1Click();
    void Voirletotalgnral1Click();
    // Opens or closes the group of a row (or column) header of the current layout.
    void toggleRow(int row);
    void toggleColumn(int column);

    QTableView *table() const { return m_table; }
    const PivotModel::Layout &currentLayout() const;
    QListWidget *area(PivotModel::Area area) const;
    QMenu *optionsMenu() const { return m_options; }

signals:
    void changed();

private:
    void areasToModel();
    void fillAreas();
    void fieldMenu(QListWidget *list, const QPoint &pos);
    // The values a field lets through, checked in a list.
    void chooseValues(const QString &name);

    PivotModel m_model;
    PivotTableModel *m_tableModel = nullptr;
    QTableView *m_table = nullptr;
    QWidget *m_areas = nullptr;
    QListWidget *m_lists[4] = {nullptr, nullptr, nullptr, nullptr};
    QMenu *m_options = nullptr;
    QAction *m_subtotals = nullptr;
    QAction *m_grandTotals = nullptr;
    bool m_filling = false;
};

} // namespace ui
