/*
 * Helpers for sheets that receive dropped grid rows and edit records: they read keys from the
 * dropped rows, write codes and title-support links, put unsaved values back into a dataset,
 * remember window placement and set up grids. The functions share no state; what they work on is
 * passed in by the caller. The database helpers run their statements directly on the given
 * connection and start no transaction themselves, so grouping several of them is up to the caller.
 */
#include "catalogue/sheetdrop.h"

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/ui/languagemanager.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QSettings>
#include <QWidget>

QList<int> SheetDrop::takenRows(const grid::RowsPayload &payload)
{
    QList<int> rows;
    if (payload.rowCount() == 0)
        return rows;
    // With a single selection just the first row is taken, however many the payload holds.
    if (payload.singleSelection)
        return {0};
    for (int row = 0; row < payload.rowCount(); ++row)
        rows.append(row);
    return rows;
}

// Returns -1 for an empty value and also for one that cannot be converted, so a caller can test
// for a usable key without handling exceptions.
int SheetDrop::intValue(const grid::RowsPayload &payload, int row, QStringView field)
{
    const Variant value = payload.value(row, field);
    if (value.isNullOrEmpty())
        return -1;
    bool ok = true;
    int result = -1;
    try {
        result = value.toInt();
    } catch (...) {
        ok = false;
    }
    return ok ? result : -1;
}

namespace {

// Restores a window's geometry at its first show and saves it at each hide. The window is its
// parent, so it is destroyed along with it.
class PlacementKeeper : public QObject
{
public:
    PlacementKeeper(QWidget *window, const QString &name)
        : QObject(window)
        , m_name(name)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWidget *>(watched);
        // Later shows must not move a window the user has placed since, hence the flag.
        if (event->type() == QEvent::Show && !m_restored) {
            m_restored = true;
            QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
            settings.beginGroup(m_name);
            const QRect rect = settings.value(QStringLiteral("geometry")).toRect();
            // A missing setting gives an empty rectangle, which fails this test and leaves the
            // window's own size. A stored 100 x 100 is ignored too; 101 x 101 is restored.
            if (rect.width() > 100 && rect.height() > 100)
                frame(window)->setGeometry(rect);
        } else if (event->type() == QEvent::Hide) {
            QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
            settings.beginGroup(m_name);
            settings.setValue(QStringLiteral("geometry"), frame(window)->geometry());
        }
        // The event is only observed; returning true would keep it from the window.
        return false;
    }

private:
    static QWidget *frame(QWidget *window)
    {
        // Inside an MDI area the position belongs to the sub-window around the widget. The parent
        // is looked up at each event, so the window may be placed in its sub-window after
        // keepPlacement was called.
        QWidget *parent = window->parentWidget();
        return qobject_cast<QMdiSubWindow *>(parent) ? parent : window;
    }

    QString m_name;
    bool m_restored = false;
};

} // namespace

void SheetDrop::keepPlacement(QWidget *window, const QString &name)
{
    // No pointer is kept here: the window owns the object.
    new PlacementKeeper(window, name);
}

// An unchanged code does nothing. Otherwise the old row is deleted if asked, and a new one is
// added unless the new code is empty, so clearing a code with deleteBefore set simply removes it.
void SheetDrop::replaceCode(db::Connection &connection, const QString &codeType,
                            const QString &keyColumn, int id, const QString &before,
                            const QString &now, bool deleteBefore)
{
    if (now == before)
        return;
    // This is just the placeholder's name. For idtitre the DELETE reads "code=:isrc AND
    // idtitre=:idtitre"; for another key column it uses :upc.
    const QString parameter = keyColumn == QLatin1String("idtitre") ? QStringLiteral("isrc")
                                                                   : QStringLiteral("upc");
    if (deleteBefore) {
        db::Query remove(QStringLiteral("DELETE FROM codes WHERE codetype=:codetype AND code=:%1 "
                                        "AND %2=:%2")
                             .arg(parameter, keyColumn));
        remove.bind(QStringLiteral("codetype"), codeType)
            .bind(parameter, before)
            .bind(keyColumn, id);
        connection.exec(remove);
    }
    if (!now.isEmpty()) {
        db::Query add(QStringLiteral("INSERT INTO codes (codetype,code,%1) VALUES "
                                     "(:codetype,:code,:%1) ")
                          .arg(keyColumn));
        add.bind(QStringLiteral("codetype"), codeType)
            .bind(QStringLiteral("code"), now)
            .bind(keyColumn, id);
        connection.exec(add);
    }
}

// Values are matched to fields by position, so they must be in the dataset's field order. A row
// that the refresh no longer finds is inserted anew, this time with its key, since inserted is
// false.
void SheetDrop::restorePending(db::Dataset &dataset, bool inserted,
                               const std::vector<Variant> &values, const QString &keyField)
{
    try {
        dataset.refresh();
        if (inserted || dataset.isEmpty())
            dataset.insert();
        else
            dataset.edit();
        for (int field = 0; field < int(values.size()) && field < dataset.fieldCount(); ++field) {
            const Variant &value = values[size_t(field)];
            // For a new row the key and the NULL values are not copied, so whatever insert() put
            // in those fields stays.
            if (inserted && (dataset.fieldName(field) == keyField || value.isNull()))
                continue;
            if (dataset.isReadOnlyField(field))
                continue;
            // Equal values are not set again, which limits the assignments to fields that differ.
            if (!(dataset.value(field) == value))
                dataset.setValue(field, value);
        }
    } catch (const std::exception &) {
        // The connection itself failed: the original error is the one the caller shows.
    }
}

grid::GridColumn SheetDrop::column(const QString &field, const QString &caption, bool visible,
                                   int width)
{
    grid::GridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.visible = visible;
    c.width = width;
    c.readOnly = true;
    return c;
}

QString SheetDrop::text(const Variant &value)
{
    return value.isNullOrEmpty() ? QString() : value.toString();
}

bool SheetDrop::linkTitleSupport(db::Connection &connection, int idtitre, int idsupport,
                                 bool nameOfTitle, QString *linkedName)
{
    // Both queries test the same pair of keys; they differ in the name they fetch, the title's or
    // the support's, for telling the user what is already linked.
    db::Query present(nameOfTitle
                          ? QStringLiteral("SELECT nom FROM titresupport ts JOIN titres t ON "
                                           "t.idtitre=ts.idtitre WHERE ts.idsupport=:idsupport "
                                           "AND ts.idtitre=:idtitre")
                          : QStringLiteral("SELECT nom FROM titresupport ts JOIN supports s ON "
                                           "s.idsupport=ts.idsupport WHERE ts.idtitre=:idtitre "
                                           "AND ts.idsupport=:idsupport"));
    present.bind(QStringLiteral("idtitre"), idtitre).bind(QStringLiteral("idsupport"), idsupport);
    const db::Result found = connection.exec(present);
    // An existing link is reported by false and adds no row. linkedName is written in this case
    // alone, so it keeps its former content when a link is created.
    if (found.rowCount() > 0) {
        if (linkedName)
            *linkedName = found.text(0, 0);
        return false;
    }
    db::Query add(
        QStringLiteral("INSERT INTO titresupport (idtitre,idsupport) VALUES (:idtitre,:idsupport)"));
    add.bind(QStringLiteral("idtitre"), idtitre).bind(QStringLiteral("idsupport"), idsupport);
    connection.exec(add);
    return true;
}

namespace {
const ui::ResourceString SaleInError("@RecordSheet.Sales_InError", "Vente en erreur");
} // namespace

void SheetDrop::narrowToSale(grid::GridView &sales, int idvente)
{
    // Earlier conditions are dropped first, so that they cannot hide the wanted sale, and the
    // filter is switched on once its condition is in place.
    sales.clearFilter();
    sales.setCodeFilter({{QStringLiteral("idvente"), grid::FilterOperator::Equal,
                          QString::number(idvente)}},
                        SaleInError);
    sales.setFilterActive(true);
}
