#include "catalogue/cataloguemodule.h"

#include "catalogue/smartlistglobals.h"

#include "catalogue/sheetenvironment.h"
#include "catalogue/tffichead.h"
#include "catalogue/tffichesupport.h"
#include "catalogue/tffichetitre.h"
#include "catalogue/tffichevente.h"

#include "core/dbpreparation.h"
#include "core/mirvoprogram.h"
#include "core/windowregistry.h"
#include "core/startupsequence.h"

#include "platform/notifier/notifier.h"

namespace {

// A record sheet made under the notifier current when it opens.
template<typename Sheet> WindowRegistry::SheetFactory sheetFactory()
{
    return [](int id) {
        SheetEnvironment environment = RecordSheetEnvironment;
        environment.notifier = &Notifier::current();
        return new Sheet(environment, id);
    };
}

} // namespace

void registerCatalogue(MirvoProgram &program)
{
    SmartListConnection = &program.startup().connection();
    RecordSheetEnvironment = {&program.startup().connection(), &Notifier::current(),
                              &program.preparation().globalTables()};
    WindowRegistry &registry = WindowRegistry::instance();
    registry.registerRecordSheet(QStringLiteral("idtitre"), sheetFactory<TFFicheTitre>());
    registry.registerRecordSheet(QStringLiteral("idsupport"), sheetFactory<TFFicheSupport>());
    registry.registerRecordSheet(QStringLiteral("idad"), sheetFactory<TFFicheAD>());
    registry.registerRecordSheet(QStringLiteral("idvente"), sheetFactory<TFFicheVente>());
}
