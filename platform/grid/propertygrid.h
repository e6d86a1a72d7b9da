#pragma once

#include "platform/db/dataset.h"
#include "platform/grid/propertyrow.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QGridLayout;
class QLabel;

namespace grid {

// A vertical grid of editors, one row per property: captions on the left, editors on the
// right, rows grouped under bold category headers, two rows on one line where a row names
// its pair. It holds its own values, or shows and edits the current row of a dataset
// (bind): a change puts the dataset in edit and sets the field; a move of the dataset shows
// the new row.
//
// A check box row of a grid holding its own values stays NULL until it is clicked.
class PropertyGrid : public QWidget
{
    Q_OBJECT

public:
    explicit PropertyGrid(QWidget *parent = nullptr);
    ~PropertyGrid() override;

    void addRow(const PropertyRow &row);
    void clearRows();
    int rowCount() const { return int(m_rows.size()); }
    const PropertyRow &row(int index) const;
    int rowIndex(const QString &name) const;

    // The width of the captions' column.
    void setHeaderWidth(int width);

    Variant value(const QString &name) const;
    void setValue(const QString &name, const Variant &value);
    // The values of every row, by name.
    QHash<QString, Variant> values() const;
    // The editor widget of a row (QLineEdit, QComboBox or QCheckBox).
    QWidget *editor(const QString &name) const;
    QLabel *captionLabel(const QString &name) const;

    void bind(db::Dataset *dataset);
    db::Dataset *dataset() const { return m_dataset; }

signals:
    void valueChanged(const QString &name, const Variant &value);
    // A typed value that does not read, or a change the dataset refused.
    void errorOccurred(const QString &message);

private:
    struct Entry;
    void build();
    QWidget *makeEditor(Entry &entry);
    void commit(Entry &entry, const Variant &value);
    void showValue(Entry &entry);
    void reload();
    Entry *find(const QString &name) const;
    void report(const QString &message);

    std::vector<std::unique_ptr<Entry>> m_rows;
    QGridLayout *m_layout;
    QWidget *m_body;
    QList<QWidget *> m_made;
    int m_headerWidth = 158;
    QPointer<db::Dataset> m_dataset;
    bool m_loading = false;
};

} // namespace grid
