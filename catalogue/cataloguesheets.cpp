#include "catalogue/cataloguesheets.h"

#include "catalogue/sheetenvironment.h"
#include "catalogue/tfficheprojet.h"

#include "core/windowregistry.h"

#include "platform/notifier/notifier.h"

QWidget *OpenCatalogueSheet(const QString &key, const Variant &value)
{
    if (key.toLower() != QLatin1String("idprojet"))
        return WindowRegistry::instance().openRecordSheetByKey(key, value);
    WindowRegistry &registry = WindowRegistry::instance();
    if (value.isNullOrEmpty() || !registry.host() || !RecordSheetEnvironment.connection)
        return nullptr;
    SheetEnvironment environment = RecordSheetEnvironment;
    environment.notifier = &Notifier::current();
    auto *sheet = new TFFicheProjet(environment, value.toInt());
    registry.host()->showChild(sheet);
    return sheet;
}
