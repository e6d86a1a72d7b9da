// The catalogue's entry point in the started program: the list frames work on the program's
// shared connection once it has run.
#include "catalogue/cataloguemodule.h"
#include "catalogue/smartlistentity.h"
#include "catalogue/smartlistglobals.h"
#include "catalogue/tflisteannuaire.h"
#include "catalogue/tfrmsmartlist.h"
#include "catalogue/tsltable.h"

#include "core/mirvoprogram.h"
#include "core/startupsequence.h"
#include "core/tfmain.h"
#include "core/windowregistry.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/ui/ribbon.h"
#include "tests/support/testserver.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A single test walks the path a user's session takes: start the program against a throwaway
// database, register the catalogue, then open windows and a list. The order matters, because the
// checks on the connection, the registry and the commands are made on what start() and
// registerCatalogue() leave behind.
class TestModule : public QObject
{
    Q_OBJECT

private:
    // Holds the settings and is also the last folder handed to MirvoProgram. As a member it
    // outlives the program object, which is local to the test.
    QTemporaryDir m_dir;

    static QString programFolder()
    {
        return qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // QSettings::setPath does not affect QSettings objects that already exist, so it has to
        // run here, before the program is built. It keeps the test away from the user's own
        // settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("settings")));
        ui::LanguageManager::instance().setLanguageFolder(programFolder() +
                                                          QStringLiteral("/Langs"));
    }

    void listsRunOnTheProgramsConnection()
    {
        // Both conditions are needed: a server to connect to, and the name of the template from
        // which TestDatabase is built. Without either one the test is skipped, not failed.
        if (!TestServer::isAvailable() ||
            qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE").isEmpty())
            QSKIP("no test server with the schema template (run through ./test.sh)");
        TestDatabase database(qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE"));
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        RecordingNotifier notifier;
        const QStringList arguments{QStringLiteral("srv=") + TestServer::host(),
                                    QStringLiteral("port=%1").arg(TestServer::port()),
                                    QStringLiteral("db=") + database.name(),
                                    QStringLiteral("user=") + TestServer::passwordUser(),
                                    QStringLiteral("owner=") + TestServer::passwordUser(),
                                    QStringLiteral("pwd=") + TestServer::password(),
                                    QStringLiteral("root=") + TestServer::rootCert()};
        // Declared after the database and the notifier, so it is destroyed before them, while both
        // still exist.
        MirvoProgram program(notifier, arguments, programFolder(), m_dir.path());
        QVERIFY2(program.start(), qPrintable(notifier.texts(RecordingNotifier::Kind::Error)
                                                 .join(QStringLiteral(" | "))));
        registerCatalogue(program);
        // Compares addresses, not settings: a second connection opened with the same arguments
        // would fail here.
        QCOMPARE(SmartListConnection, &program.startup().connection());
        // The list commands of the main window find their windows.
        for (const char *name : {"TFListeTitres", "TFListeSupports", "TFListeAd", "TFListeProjets",
                                 "TFListeContrats", "TFListeBeneficiaires", "TFListeAnnuaire",
                                 "TFListeVentes", "TFCampagnesPubs", "TFGestionCorrespondancesTitres",
                                 "TFGestionCorrespondancesSupports", "TFCorrespondancesPays",
                                 "TFRegles", "TFImprimeComptes"})
            QVERIFY2(WindowRegistry::instance().isRegistered(QString::fromLatin1(name)), name);
        // The main window enables the commands of the catalogue's tools.
        QVERIFY(program.mainWindow());
        // (The rules command is hidden, so disabled as Qt does it, but has no reason left.)
        for (const char *command : {"aCampagnesPubs", "aEditCorrespTitres", "aEditCorrespSupports",
                                    "aGestionCorrespondancesPays", "aListeRules",
                                    "aImprimeComptes"}) {
            QAction *action = program.mainWindow()->action(QString::fromLatin1(command));
            // A hidden command passes this check even though Qt reports it as disabled. The next
            // check has no such exception, so a leftover reason fails for hidden commands too.
            QVERIFY2(action->isEnabled() || !action->isVisible(), command);
            QVERIFY2(action->property(ui::RibbonButton::DisabledReasonProperty).toString().isEmpty(),
                     command);
        }
        // The unique_ptr deletes the window at the end of the test, before the program goes, since
        // it was declared later.
        std::unique_ptr<QWidget> directory(
            WindowRegistry::instance().create(QStringLiteral("TFListeAnnuaire")));
        QVERIFY(qobject_cast<TFListeAnnuaire *>(directory.get()));

        const SmartListEntity &titles = *SmartListEntity::byMainTable(QStringLiteral("titres"));
        // Must be declared before the frame, which receives the bare pointer: locals are destroyed
        // in reverse order, so the table is still there while the frame is torn down.
        std::unique_ptr<TSLTable> table(titles.createTable());
        // The id is looked up by table and name, so the test relies on the schema template holding
        // a 'default' list template for titres.
        const db::Result id = program.startup().connection().exec(QStringLiteral(
            "SELECT idlisttemplate FROM listtemplates WHERE maintable = 'titres' "
            "AND name = 'default'"));
        TfrmSmartList frame;
        QVERIFY(frame.SetupList(id.toInt(0, 0), table.get(), titles.mainTable, titles.alias,
                                QStringLiteral("Test\\titres"), titles.addField, {}, {}, {}, {},
                                titles.captionUnit, {}, false));
        QVERIFY(frame.isListShown());
        // The count depends on that default template, so changing its fields in the schema
        // template means changing this number.
        QCOMPARE(frame.GList()->view().columnCount(), 9);
    }
};

// Windows are created here, so the test needs the full GUI application object that QTEST_MAIN sets
// up.
QTEST_MAIN(TestModule)
#include "tst_module.moc"
