// The program Mirvo: splash window, start-up, main window, message loop.
//
// Developer option: when the environment variable MIRVO_SCREENSHOT names a PNG file, the
// program saves its main window into it once the window has shown and settled, and ends; the
// dialogs that come up meanwhile are closed unanswered, their texts written to the error output.
// MIRVO_SCREENSHOT_OPEN may name what to open first: a main-window command ("aListeTitres"),
// run through its action, or a record sheet as "key=id" ("idtitre=3"); a dialog that the
// command shows is saved instead of the main window.
#include "admin/adminmodule.h"
#include "catalogue/cataloguemodule.h"
#include "core/mirvoprogram.h"
#include "core/startupsequence.h"
#include "core/tfinfo.h"
#include "core/tfmain.h"
#include "core/windowregistry.h"
#include "importers/importersmodule.h"
#include "queries/queriesmodule.h"
#include "statements/statementsmodule.h"

#include "platform/ui/dialognotifier.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirvo"));
    QApplication::setOrganizationName(QStringLiteral("Qorv"));
    // No display name: the platform would add it to the main window's caption, which names
    // the program already.

    ui::DialogNotifier notifier;
    notifier.setDefaultTitle(QStringLiteral("Mirvo"));
    Notifier::setCurrent(&notifier);

    const QString programFolder = QCoreApplication::applicationDirPath();
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    MirvoProgram program(notifier, arguments, programFolder, QDir::currentPath());

    const QString screenshot = qEnvironmentVariable("MIRVO_SCREENSHOT");
    QTimer dismiss;
    if (!screenshot.isEmpty()) {
        QObject::connect(&dismiss, &QTimer::timeout, [] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                if (auto *box = qobject_cast<QMessageBox *>(dialog))
                    qWarning("dialog closed: %s", qPrintable(box->text()));
                dialog->reject();
            }
        });
        dismiss.start(300);
    }

    bool started = false;
    {
        TFInfo splash;
        splash.setNotice(MirvoProgram::productNotice(programFolder));
        splash.setGradientEnd(QColor(0x7E, 0xE9, 0x9B));
        splash.LoadLogoResource(QStringLiteral("LOGO"));
        splash.show();
        QCoreApplication::processEvents();
        started = program.start(&splash);
    }
    if (program.startup().state().usageShown)
        return 0;
    if (!started || !program.mainWindow())
        return 1;
    registerStatements(program);
    registerCatalogue(program);
    registerImporters(program);
    registerAdmin(program);
    registerQueries(program);

    TFMain *main = program.mainWindow();
    notifier.setParentWindow(main);
    main->showMaximized();

    if (!screenshot.isEmpty()) {
        const QString open = qEnvironmentVariable("MIRVO_SCREENSHOT_OPEN");
        if (!open.isEmpty()) {
            QTimer::singleShot(500, main, [main, open, &dismiss] {
                const int equals = open.indexOf(QLatin1Char('='));
                if (equals > 0) {
                    bool ok = false;
                    const int id = open.mid(equals + 1).toInt(&ok);
                    if (ok)
                        OpenRecordSheetByKey(open.left(equals), Variant(id));
                    else
                        qWarning("not a record key: %s", qPrintable(open));
                } else if (QAction *action = main->action(open)) {
                    dismiss.stop(); // a dialog the command shows is the picture
                    action->trigger();
                } else {
                    qWarning("no command %s", qPrintable(open));
                }
            });
        }
        QTimer::singleShot(1500, main, [main, screenshot] {
            QWidget *modal = QApplication::activeModalWidget();
            const bool saved = (modal ? modal : main)->grab().save(screenshot, "PNG");
            QCoreApplication::exit(saved ? 0 : 2);
        });
    }
    const int code = QApplication::exec();
    Notifier::setCurrent(nullptr);
    // A failed unattended backup (backup=) ends the program with a failure status.
    return code != 0 ? code : main->exitStatus();
}
