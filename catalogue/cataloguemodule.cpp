#include "catalogue/cataloguemodule.h"

#include "catalogue/smartlistglobals.h"
#include "catalogue/tflistead.h"
#include "catalogue/tflisteannuaire.h"
#include "catalogue/tflistebeneficiaires.h"
#include "catalogue/tflistecontrats.h"
#include "catalogue/tflisteprojets.h"
#include "catalogue/tflistesupports.h"
#include "catalogue/tflistetitres.h"
#include "catalogue/tflisteventes.h"

#include "core/mirvoprogram.h"
#include "core/startupsequence.h"
#include "core/windowregistry.h"

namespace {

// A list window made on the shared connection.
template<typename T>
void registerList(WindowRegistry &registry, const QString &className, db::Connection &connection)
{
    registry.registerWindowClass(className, &T::staticMetaObject,
                                 [&connection](const WindowContext &) -> QWidget * {
                                     return new T(connection);
                                 });
}

} // namespace

void registerCatalogue(MirvoProgram &program)
{
    db::Connection &connection = program.startup().connection();
    SmartListConnection = &connection;

    WindowRegistry &registry = WindowRegistry::instance();
    registerList<TFListeTitres>(registry, QStringLiteral("TFListeTitres"), connection);
    registerList<TFListeSupports>(registry, QStringLiteral("TFListeSupports"), connection);
    registerList<TFListeAd>(registry, QStringLiteral("TFListeAd"), connection);
    registerList<TFListeProjets>(registry, QStringLiteral("TFListeProjets"), connection);
    registerList<TFListeContrats>(registry, QStringLiteral("TFListeContrats"), connection);
    registerList<TFListeBeneficiaires>(registry, QStringLiteral("TFListeBeneficiaires"),
                                       connection);
    registerList<TFListeVentes>(registry, QStringLiteral("TFListeVentes"), connection);
    // The directory of this program: neither of the two others' flags.
    registry.registerWindowClass(QStringLiteral("TFListeAnnuaire"),
                                 &TFListeAnnuaire::staticMetaObject,
                                 [&connection](const WindowContext &) -> QWidget * {
                                     return new TFListeAnnuaire(nullptr, false, true, false,
                                                                connection);
                                 });
}
