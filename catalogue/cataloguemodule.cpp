#include "catalogue/cataloguemodule.h"

#include "catalogue/smartlistglobals.h"

#include "catalogue/sheetenvironment.h"
#include "catalogue/tffichesupport.h"
#include "catalogue/tffichetitre.h"

#include "core/dbpreparation.h"
#include "core/mirvoprogram.h"
#include "core/windowregistry.h"
#include "core/startupsequence.h"

#include "platform/notifier/notifier.h"

void registerCatalogue(MirvoProgram &program)
{
    SmartListConnection = &program.startup().connection();
    RecordSheetEnvironment = {&program.startup().connection(), &Notifier::current(),
                              &program.preparation().globalTables()};
    WindowRegistry::instance().registerRecordSheet(QStringLiteral("idtitre"), [](int id) {
        SheetEnvironment environment = RecordSheetEnvironment;
        environment.notifier = &Notifier::current();
        return new TFFicheTitre(environment, id);
    });
    WindowRegistry::instance().registerRecordSheet(QStringLiteral("idsupport"), [](int id) {
        SheetEnvironment environment = RecordSheetEnvironment;
        environment.notifier = &Notifier::current();
        return new TFFicheSupport(environment, id);
    });
}
