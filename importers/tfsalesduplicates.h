#pragma once

#include "importers/salesduplicates.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace db {
class Connection;
}
namespace grid {
class DataGrid;
class ResultRowSource;
} // namespace grid

// "Recherche de doublons de ventes": support lines that share support, quantity, territory
// and distributor, grouped by their digest, and the merge of the ticked lines of one group.
class TFSalesDuplicates : public QWidget
{
    Q_OBJECT

public:
    explicit TFSalesDuplicates(db::Connection &connection, QWidget *parent = nullptr);
    ~TFSalesDuplicates() override;

    // Where the grid's layout is kept.
    static QString layoutKey();

    QComboBox *EIdImport() const { return m_import; }
    QComboBox *EIdDistributeur() const { return m_distributor; }
    QLineEdit *EDateMin() const { return m_dateMin; }
    QLineEdit *EDateMax() const { return m_dateMax; }
    grid::DataGrid *vDuplicates() const { return m_grid; }
    QMenu *pm() const { return m_menu; }

    void BSearchClick();
    void miMergeLinesClick();

private:
    void build();
    void restoreLayout();

    SalesDuplicates m_duplicates;
    grid::DataGrid *m_grid = nullptr;
    grid::ResultRowSource *m_source = nullptr;
    QComboBox *m_import = nullptr;
    QComboBox *m_distributor = nullptr;
    QLineEdit *m_dateMin = nullptr;
    QLineEdit *m_dateMax = nullptr;
    QMenu *m_menu = nullptr;
    bool m_layoutRestored = false;
};
