#pragma once

#include "platform/value/variant.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QLabel;

namespace db {
class Connection;
}
namespace grid {
class PropertyGrid;
class ResultRowSource;
} // namespace grid

// "Modification de ventes": collects new values for several sales lines at once. Every row
// starts empty (NULL) and a row left empty, check boxes included, leaves its column as it is.
class TFMassSaleChanges : public QDialog
{
    Q_OBJECT

public:
    explicit TFMassSaleChanges(db::Connection &connection, QWidget *parent = nullptr);
    ~TFMassSaleChanges() override;

    QLabel *Label1() const { return m_label; }
    grid::PropertyGrid *vg() const { return m_vg; }
    // The "NULL" box of "Titre ou Support".
    QCheckBox *torsNull() const { return m_torsNull; }

    // Every row's value by row name (Null when left empty).
    QHash<QString, Variant> values() const;
    bool isTorsNull() const;

private:
    grid::ResultRowSource *lookup(db::Connection &connection, const char *sql);

    grid::PropertyGrid *m_vg;
    QLabel *m_label;
    QCheckBox *m_torsNull;
};
