#include "catalogue/cataloguemodule.h"

#include "catalogue/smartlistglobals.h"

#include "core/mirvoprogram.h"
#include "core/startupsequence.h"

void registerCatalogue(MirvoProgram &program)
{
    SmartListConnection = &program.startup().connection();
}
