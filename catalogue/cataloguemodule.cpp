/*
 * Ties the catalogue's windows to the program by registering factories, so no window is built
 * until it is asked for. registerCatalogue first publishes the startup connection through two
 * globals, SmartListConnection and RecordSheetEnvironment, then registers the lists, the record
 * sheets and the tools. List factories hold a reference to the connection, while sheet factories
 * read RecordSheetEnvironment when a sheet opens. The connection must therefore outlive the
 * registrations, and the environment must be filled before the first sheet opens. Sheets are split
 * between WindowRegistry, whose factories get a bare id, and CatalogueSheets, whose factories get
 * a whole request.
 */
#include "catalogue/cataloguemodule.h"

#include "catalogue/cataloguesheets.h"
#include "catalogue/sheetenvironment.h"
#include "catalogue/smartlistglobals.h"
#include "catalogue/tffichead.h"
#include "catalogue/tfficheannuaire.h"
#include "catalogue/tffichebeneficiaire.h"
#include "catalogue/tffichecontrat.h"
#include "catalogue/tfficheprojet.h"
#include "catalogue/tffichesupport.h"
#include "catalogue/tffichetitre.h"
#include "catalogue/tffichevente.h"
#include "catalogue/tflistead.h"
#include "catalogue/tflisteannuaire.h"
#include "catalogue/tflistebeneficiaires.h"
#include "catalogue/tflistecontrats.h"
#include "catalogue/tflisteprojets.h"
#include "catalogue/tflistesupports.h"
#include "catalogue/tflistetitres.h"
#include "catalogue/tflisteventes.h"
#include "catalogue/tfcampagnespubs.h"
#include "catalogue/tfcorrespondancespays.h"
#include "catalogue/tfgestioncorrespondances.h"
#include "catalogue/tfimprimecomptes.h"
#include "catalogue/tfregles.h"

#include "core/dbpreparation.h"
#include "core/mirvoprogram.h"
#include "core/startupsequence.h"
#include "core/windowregistry.h"

#include "platform/notifier/notifier.h"

namespace {

// A list window made on the shared connection.
template<typename T>
void registerList(WindowRegistry &registry, const QString &className, db::Connection &connection)
{
    // The lambda captures the connection by reference, so it must live as long as the
    // registration. The window context is ignored: T has to be constructible from the connection
    // alone.
    registry.registerWindowClass(className, &T::staticMetaObject,
                                 [&connection](const WindowContext &) -> QWidget * {
                                     // No pointer is kept here, so two calls give two separate
                                     // windows.
                                     return new T(connection);
                                 });
}

// The environment of a record sheet, under the notifier current when it opens.
SheetEnvironment sheetEnvironment()
{
    // Works on a copy, so replacing the notifier below leaves the global environment untouched.
    SheetEnvironment environment = RecordSheetEnvironment;
    // The notifier stored at registration may no longer be the current one by the time a sheet
    // opens.
    environment.notifier = &Notifier::current();
    return environment;
}

// Sheet needs a constructor taking a SheetEnvironment and an id. The environment is built inside
// the lambda, that is at each opening and not at registration.
template<typename Sheet> WindowRegistry::SheetFactory sheetFactory()
{
    return [](int id) { return new Sheet(sheetEnvironment(), id); };
}

} // namespace

// Fills the globals before registering, so a factory finds them ready whenever it runs.
void registerCatalogue(MirvoProgram &program)
{
    db::Connection &connection = program.startup().connection();
    // Both globals hold addresses, not copies: the program keeps ownership of the connection and
    // of the global tables.
    SmartListConnection = &connection;
    RecordSheetEnvironment = {&connection, &Notifier::current(),
                              &program.preparation().globalTables()};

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
                                     // This constructor takes a parent and three flags before the
                                     // connection, so registerList cannot build it.
                                     return new TFListeAnnuaire(nullptr, false, true, false,
                                                                connection);
                                 });
    registerCatalogueSheets();
    registerCatalogueTools(connection);
}

// Takes the connection as a parameter and reads no global, so it works without a MirvoProgram. The
// same lifetime rule applies as for the lists: the factories keep a reference.
void registerCatalogueTools(db::Connection &connection)
{
    WindowRegistry &registry = WindowRegistry::instance();
    registerList<TFGestionCorrespondancesTitres>(
        registry, QStringLiteral("TFGestionCorrespondancesTitres"), connection);
    registerList<TFGestionCorrespondancesSupports>(
        registry, QStringLiteral("TFGestionCorrespondancesSupports"), connection);
    registerList<TFCorrespondancesPays>(registry, QStringLiteral("TFCorrespondancesPays"),
                                        connection);
    registerList<TFCampagnesPubs>(registry, QStringLiteral("TFCampagnesPubs"), connection);
    registerList<TFRegles>(registry, QStringLiteral("TFRegles"), connection);
    // The main window's modal command shows it; reading the rows may fail, the command tells.
    registerList<TFImprimeComptes>(registry, QStringLiteral("TFImprimeComptes"), connection);
}

// Takes no connection because the factories look it up in RecordSheetEnvironment when they run.
// The environment may thus be set after this call, as long as that happens before a sheet opens.
void registerCatalogueSheets()
{
    WindowRegistry &registry = WindowRegistry::instance();
    // The string names the kind of id the sheet opens on; the factory then receives the id's
    // value.
    registry.registerRecordSheet(QStringLiteral("idtitre"), sheetFactory<TFFicheTitre>());
    registry.registerRecordSheet(QStringLiteral("idsupport"), sheetFactory<TFFicheSupport>());
    registry.registerRecordSheet(QStringLiteral("idad"), sheetFactory<TFFicheAD>());
    registry.registerRecordSheet(QStringLiteral("idvente"), sheetFactory<TFFicheVente>());
    registry.registerRecordSheet(QStringLiteral("idcontrat"), sheetFactory<TFFicheContrat>());
    registry.registerRecordSheet(QStringLiteral("idbeneficiaire"),
                                 sheetFactory<TFFicheBeneficiaire>());
    // The directory sheet takes the flags and the connection of the list that opens it; a new
    // entry waits to be filled in.
    CatalogueSheets::registerSheet(QStringLiteral("idannuaire"),
                                   [](const CatalogueSheetRequest &request) -> QWidget * {
                                       // The connection of the request wins; the shared one serves
                                       // only when the request brings none.
                                       db::Connection *connection =
                                           request.connection ? request.connection
                                                              : RecordSheetEnvironment.connection;
                                       // The constructor takes a reference, so a null pointer must
                                       // be stopped here. The caller then gets a null sheet.
                                       if (!connection)
                                           return nullptr;
                                       auto *sheet = new TFFicheAnnuaire(
                                           nullptr, request.id, request.isBrondel,
                                           request.isMirvo, request.isPemtic, *connection,
                                           &Notifier::current());
                                       // A negative id stands for a new entry: -1 starts an insert
                                       // on the sheet's own query, while 12 opens the sheet
                                       // without one.
                                       if (request.id < 0) {
                                           // A failed insert is shown to the user and goes no
                                           // further, so the sheet is still returned, without its
                                           // new entry.
                                           try {
                                               sheet->qAnnuaire().insert();
                                           } catch (const std::exception &e) {
                                               Notifier::current().showError(
                                                   QString::fromUtf8(e.what()));
                                           }
                                       }
                                       return sheet;
                                   });
    CatalogueSheets::registerSheet(QStringLiteral("idprojet"),
                                   [](const CatalogueSheetRequest &request) -> QWidget * {
                                       // Only the id of the request is used; the connection comes
                                       // from the shared environment.
                                       return new TFFicheProjet(sheetEnvironment(), request.id);
                                   });
}
