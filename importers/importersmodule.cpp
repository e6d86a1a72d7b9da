#include "importers/importersmodule.h"

#include "importers/tfimportbeneficiaires.h"
#include "importers/tfimportprovisions.h"
#include "importers/tfimporttitres.h"
#include "importers/tfimporttitresbelieve.h"
#include "importers/tfimporttitressppf.h"
#include "importers/tftool_importreffromupc.h"
#include "importers/tfventessppf.h"

#include "core/mirvoprogram.h"
#include "core/startupsequence.h"
#include "core/windowregistry.h"
#include "core/dbpreparation.h"
#include "core/globaltables.h"
#include "importers/tfimportventes.h"
#include "importers/tfimports.h"
#include "importers/tfsalesduplicates.h"

namespace {

// A window class made on the shared connection.
template<typename T>
void registerOnConnection(WindowRegistry &registry, const QString &className,
                          db::Connection &connection)
{
    registry.registerWindowClass(className, &T::staticMetaObject,
                                 [&connection](const WindowContext &) -> QWidget * {
                                     return new T(connection);
                                 });
}

} // namespace

void registerImporters(MirvoProgram &program)
{
    WindowRegistry &registry = WindowRegistry::instance();
    db::Connection &connection = program.startup().connection();

    // Catalogue, title and beneficiary imports: child windows.
    registerOnConnection<TFImportTitresBelieve>(registry, QStringLiteral("TFImportTitresBelieve"),
                                                connection);
    registerOnConnection<TFImportTitres>(registry, QStringLiteral("TFImportTitres"), connection);
    registerOnConnection<TFImportTitresSppf>(registry, QStringLiteral("TFImportTitresSppf"),
                                             connection);
    registerOnConnection<TFImportBeneficiaires>(registry, QStringLiteral("TFImportBeneficiaires"),
                                                connection);
    // Provisions and references: dialogs shown modally.
    registerOnConnection<TFImportProvisions>(registry, QStringLiteral("TFImportProvisions"),
                                             connection);
    registerOnConnection<TFTool_ImportRefFromUPC>(
        registry, QStringLiteral("TFTool_ImportRefFromUPC"), connection);
    // The SPPF sales declaration: a child window; its workbooks go to the start-up folder.
    const QString tempFolder = program.startup().state().startFolder;
    registry.registerWindowClass(QStringLiteral("TFVentesSPPF"), &TFVentesSPPF::staticMetaObject,
                                 [&connection, tempFolder](const WindowContext &) -> QWidget * {
                                     return new TFVentesSPPF(connection, tempFolder);
                                 });

    // Sales import: a child window over the shared filter list; the developer test hands it
    // the files to list ("files").
    GlobalTables &globals = program.preparation().globalTables();
    registry.registerWindowClass(
        QStringLiteral("TFImportVentes"), &TFImportVentes::staticMetaObject,
        [&connection, &globals](const WindowContext &context) -> QWidget * {
            auto *window = new TFImportVentes(connection, globals.filters(),
                                              [&globals] { globals.RefreshFilterList(); });
            for (const QString &file : context.value(QStringLiteral("files")).toStringList())
                window->AddFileOrDir(file);
            return window;
        });

    // The import list (whose exports start in the start-up folder) and the duplicate search:
    // child windows on the shared connection. The list opens the matching window of a batch.
    registry.registerWindowClass(QStringLiteral("TFImports"), &TFImports::staticMetaObject,
                                 [&connection, tempFolder](const WindowContext &) -> QWidget * {
                                     return new TFImports(connection, tempFolder);
                                 });
    registerOnConnection<TFSalesDuplicates>(registry, QStringLiteral("TFSalesDuplicates"),
                                            connection);
}
