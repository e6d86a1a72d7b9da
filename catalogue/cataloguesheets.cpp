/*
 * Keeps the catalogue's own sheet factories in one table for the whole process and looks there
 * first when a sheet is opened, falling back to the window registry for other keys. Keys are
 * lowered both when stored and when looked up, so "IdProjet" and "idprojet" meet.
 */
#include "catalogue/cataloguesheets.h"

#include "core/windowregistry.h"

#include <QHash>

namespace {

QHash<QString, CatalogueSheets::Factory> &ownSheets()
{
    // Built on first use, so a registration made during static initialisation finds the table
    // ready.
    static QHash<QString, CatalogueSheets::Factory> sheets;
    return sheets;
}

} // namespace

void CatalogueSheets::registerSheet(const QString &key, Factory factory)
{
    // A second registration under the same key replaces the first.
    ownSheets().insert(key.toLower(), std::move(factory));
}

void CatalogueSheets::unregisterSheet(const QString &key)
{
    ownSheets().remove(key.toLower());
}

bool CatalogueSheets::hasSheet(const QString &key)
{
    const QString lower = key.toLower();
    return ownSheets().contains(lower) || WindowRegistry::instance().hasRecordSheet(lower);
}

QWidget *CatalogueSheets::open(const CatalogueSheetRequest &request)
{
    const QString lower = request.key.toLower();
    const auto own = ownSheets().constFind(lower);
    WindowRegistry &registry = WindowRegistry::instance();
    // The registry receives the key and the id alone; the flags and the connection reach only the
    // catalogue's own factories.
    if (own == ownSheets().constEnd())
        return registry.openRecordSheetByKey(lower, Variant(request.id));
    QWidget *sheet = (*own)(request);
    if (sheet && registry.host())
        registry.host()->showChild(sheet);
    return sheet;
}
