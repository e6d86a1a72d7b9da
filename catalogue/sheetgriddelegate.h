#pragma once

#include "platform/grid/griddelegate.h"
#include "platform/value/variant.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace db {
class Dataset;
}

namespace grid {
class DataGrid;
}

// The cells of a record sheet's grid that show something else than their value: a key shown
// as the fields of its row in a lookup dataset and chosen from a drop-down of those rows
// (typed text searched in any part), a text or a colour of the sheet's own for some rows.
// Installed over the grid's own delegate; the other columns paint and edit as before.
class SheetGridDelegate : public grid::GridDelegate
{
    Q_OBJECT

public:
    using TextHook = std::function<std::optional<QString>(int sourceRow, const Variant &value)>;
    using ColorHook = std::function<std::optional<QColor>(int sourceRow, const Variant &value)>;

    explicit SheetGridDelegate(grid::DataGrid *grid);

    // `field` holds a key of `rows` (not owned): shown as the `shown` fields of its row joined
    // by " - ", or as the key itself while the row is unknown.
    void addLookup(const QString &field, db::Dataset *rows, const QString &key,
                   const QStringList &shown);
    void setTextHook(const QString &field, TextHook hook);
    void setColorHook(const QString &field, ColorHook hook);
    // What an edited cell's typed text becomes before the grid reads it.
    using InputHook = std::function<QString(const QString &typed)>;
    void setInputHook(const QString &field, InputHook hook);

    // The text a cell of the field shows for a source row.
    QString cellText(int sourceRow, const QString &field) const;
    // The lookup's text of a key value; empty when the key is unknown or the field has none.
    QString lookupText(const QString &field, const Variant &key) const;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    struct Lookup
    {
        QPointer<db::Dataset> rows;
        QString key;
        QStringList shown;
        mutable QHash<QString, QString> texts;
        mutable bool stale = true;
    };

    QString fieldOf(const QModelIndex &index) const;
    const Lookup *lookupOf(const QString &field) const;
    void fill(const Lookup &lookup) const;

    grid::DataGrid *m_grid;
    QHash<QString, Lookup> m_lookups;
    QHash<QString, TextHook> m_texts;
    QHash<QString, ColorHook> m_colors;
    QHash<QString, InputHook> m_inputs;
};
