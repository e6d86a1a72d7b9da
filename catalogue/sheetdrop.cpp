#include "catalogue/sheetdrop.h"

#include <QSettings>
#include <QWidget>

QList<int> SheetDrop::takenRows(const grid::RowsPayload &payload)
{
    QList<int> rows;
    if (payload.rowCount() == 0)
        return rows;
    if (payload.singleSelection)
        return {0};
    for (int row = 0; row < payload.rowCount(); ++row)
        rows.append(row);
    return rows;
}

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

void SheetDrop::restorePlacement(QWidget *window, const QString &name)
{
    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    settings.beginGroup(name);
    const QRect rect = settings.value(QStringLiteral("geometry")).toRect();
    if (rect.isValid() && rect.width() > 100 && rect.height() > 100)
        window->setGeometry(rect);
}

void SheetDrop::savePlacement(const QWidget *window, const QString &name)
{
    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    settings.beginGroup(name);
    settings.setValue(QStringLiteral("geometry"), window->geometry());
}
