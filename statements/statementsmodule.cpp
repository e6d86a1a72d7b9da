#include "statements/statementsmodule.h"

#include "statements/emailtaskexecutor.h"
#include "statements/tfexports.h"

#include "core/installationconfig.h"
#include "core/mirvoprogram.h"
#include "core/startupsequence.h"
#include "core/windowregistry.h"

#include <QDir>
#include <QStandardPaths>

void registerExportsWindow(db::Connection &connection,
                           const TScpp_DeclareTitles::Settings &settings)
{
    WindowRegistry::instance().registerWindowClass(
        QStringLiteral("TFExports"), &TFExports::staticMetaObject,
        [&connection, settings](const WindowContext &context) -> QWidget * {
            auto *window = new TFExports(connection, settings);
            const QVariant tag = context.value(QStringLiteral("idtag"));
            if (tag.isValid())
                window->setTag(tag.toInt());
            return window;
        });
}

void registerStatements(MirvoProgram &program)
{
    StartupSequence &startup = program.startup();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    registerExportsWindow(startup.connection(),
                          {startup.state().programVersion, documents,
                           startup.installationConfig().scppNamespaceUri(),
                           startup.installationConfig().scppSchemaLocation()});
    EmailTaskExecutor::install(startup.connection(),
                               {startup.installationConfig().encipherPassphrase(),
                                startup.installationConfig().mailCaFile()});
}
