/*
 * Starts a Qt application with a single window. The configuration is read from the program's own
 * folder and handed to a CertificateRequest, on which the window then works by reference. The
 * notifier is made current before the request exists, so it is in place for everything that
 * follows.
 */
#include "csr_tool/certificaterequest.h"
#include "csr_tool/querlinconfig.h"
#include "csr_tool/tform1.h"
#include "platform/ui/dialognotifier.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QScreen>
#include <QUrl>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Qorv"));
    QCoreApplication::setApplicationName(QStringLiteral("Querlin"));

    // The tool's own folder, where its configuration lies and a copy of openssl is found first.
    const QString appDir = QDir(QCoreApplication::applicationDirPath()).absolutePath() + '/';

    ui::DialogNotifier notifier;
    notifier.setDefaultTitle(QStringLiteral("Querlin 1.1"));
    Notifier::setCurrent(&notifier);
    CertificateRequest request(QuerlinConfig::load(appDir + QuerlinConfig::fileName()));
    request.setOpensslProgram(CertificateRequest::defaultOpensslProgram(appDir));
    request.setOpenFolder(
        [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });

    // Declared after the request it refers to, so it is destroyed before it.
    TForm1 form(request);
    notifier.setParentWindow(&form);
    form.adjustSize();
    if (const QScreen *screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show();
    return app.exec();
}
