// The configuration window's widgets over its rules: the navigation list, typing and
// "Valider", the closing questions through the window, the tag frame's "Export SCPP", and
// the pictures of the pages "Général" and "Sociétés".
#include "tests/admin/admintestdb.h"

#include "admin/configurationeditor.h"
#include "admin/tfconfiguration.h"

#include "core/globaltables.h"
#include "core/pgconnectparams.h"
#include "core/storedsecret.h"
#include "core/tdm.h"
#include "core/tdmtesmaro.h"
#include "core/zandorel.h"
#include "tests/support/testhttpsserver.h"
#include "core/userconfig.h"
#include "core/windowregistry.h"

#include "platform/db/query.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridnavigator.h"
#include "platform/grid/gridtreeview.h"
#include "platform/grid/propertygrid.h"
#include "platform/grid/rowspayload.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/languagemanager.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// QSKIP returns from the function it expands in, so this must be a macro used directly in the test
// slot; inside a helper, the slot would carry on. The server is asked first, so the schema
// template is not requested when no server answers.
#define REQUIRE_SCHEMA()                                                                           \
    do {                                                                                           \
        if (!TestServer::isAvailable() || AdminTestDb::schemaTemplate().isEmpty())                 \
            QSKIP("no test server with the product's schema");                                     \
    } while (false)

// One passphrase for the data module, the editor's environment and the tests' own StoredSecret, so
// that a test can open what the window sealed and the window can open what a test sealed.
const QString Passphrase = QStringLiteral("window test passphrase");

// Holds what one test needs: a database, a recording notifier, a data module over both, and the
// window made from them. The notifier queues answers to questions and keeps what was shown, so no
// message box waits for a user.
struct WindowFixture
{
    WindowFixture()
        : dm(database.connection(), notifier, params, Passphrase)
    {
        // The recorder also becomes the current notifier, for code that does not receive one as an
        // argument.
        previous = Notifier::setCurrent(&notifier);
    }
    ~WindowFixture()
    {
        // The window's editor works on dm, so the window goes before the members are destroyed. If
        // the test has deleted it already, the QPointer is null and the delete does nothing.
        delete window.data();
        // Must happen before the notifier member is destroyed, or the current notifier would point
        // at a dead object.
        Notifier::setCurrent(previous);
    }
    // Builds the window over this fixture's database. Realms and globals stay the caller's; left
    // null, the window runs without the platform and without the global lists. Call it once per
    // fixture: only the last window made is remembered for deletion.
    TFConfiguration *make(TDMTesmaro *realms = nullptr, GlobalTables *globals = nullptr)
    {
        ConfigurationEditor::Environment environment;
        environment.loginRole = QStringLiteral("bob");
        environment.ownerRole = TestServer::passwordUser();
        environment.machinePrefix = QStringLiteral("FFFF.bob");
        environment.sqlFolder = qEnvironmentVariable("MIRVO_SOURCE_DIR") + "/data/sql";
        environment.passphrase = Passphrase;
        environment.realms = realms;
        environment.globals = globals;
        // The window takes ownership of the editor. The temporary folder given here is the one the
        // file dialogs start in, which fileDialogs() checks.
        window = new TFConfiguration(
            std::make_unique<ConfigurationEditor>(dm, notifier, environment), QDir::tempPath());
        // The tests read the window and its editor after it has closed, and the fixture deletes
        // it, so closing must not.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        return window;
    }
    void exec(const QString &sql) { database.connection().exec(sql); }
    // Reads the first cell of the first row, so the query should be a "SELECT count(*)" or another
    // that yields a single number.
    int count(const QString &sql) { return database.connection().exec(sql).toInt(0, 0); }

    // The order matters: dm is built from the connection, the notifier and the parameters, so they
    // are declared before it and destroyed after it.
    AdminTestDb database;
    RecordingNotifier notifier;
    PgConnectParams params;
    TDM dm;
    QPointer<TFConfiguration> window;
    Notifier *previous = nullptr;
};

// A stand-in for the exports window that records the tag it was given.
class FakeExports : public QDialog
{
public:
    // The tag is written at construction into the caller's variable, which has to live at least
    // until then.
    explicit FakeExports(int *tag, int given) { *tag = given; }

protected:
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        // The zero timer fires when the event loop next runs, after the show is complete, so the
        // dialog closes itself and a modal opening returns without a user.
        QTimer::singleShot(0, this, &QDialog::reject);
    }
};

} // namespace

// Each test builds its own WindowFixture, acts on widgets looked up by name or on the editor's
// datasets, then checks the result where it ends up: the database, the user settings, or the
// notifier's record. Tests that need the database start with REQUIRE_SCHEMA and then check that it
// is valid.
class TestConfigurationWindow : public QObject
{
    Q_OBJECT

private:
    // Holds the settings, the pictures and the files chosen in the tests; it is removed with the
    // test object.
    QTemporaryDir m_dir;

    // Saves the window's picture where the developer asked (MIRVO_SCREENSHOT_DIR) or in the
    // test's folder; the picture must not be empty.
    void picture(QWidget *window, const QString &name)
    {
        const QString folder = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR", m_dir.path());
        const QImage image = window->grab().toImage();
        // A failed QVERIFY returns only from this helper: the calling test is marked as failed but
        // goes on with its next line.
        QVERIFY(!image.isNull());
        QVERIFY(image.save(QDir(folder).filePath(name)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // setPath affects only QSettings objects created after it. It stands here because
        // initTestCase() runs once, before init() opens the first one.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("settings")));
    }
    // Qt Test calls this before each test, so a setting stored under these names by one test is
    // not found by the next.
    void init() { QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo")).clear(); }

    void navigation()
    {
        REQUIRE_SCHEMA();
        WindowFixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        f.exec("INSERT INTO societes (nom, smtphost, smtpport) VALUES ('Disques Martin', "
               "'smtp.martin.fr', 587), ('Éditions Bleues', NULL, 465)");
        TFConfiguration *window = f.make();
        // A fixed size set before showing keeps the pages laid out alike in the pictures from one
        // run to the next.
        window->resize(1280, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QListWidget *nb = window->navigation();
        // count() includes hidden items, so the 17 says nothing about what the user sees; the
        // visibility of row 12 is checked separately below.
        QCOMPARE(nb->count(), 17);
        QCOMPARE(nb->item(0)->text(), QStringLiteral("Général"));
        QCOMPARE(nb->item(16)->text(), QStringLiteral("Tesmaro"));
        QVERIFY(!nb->item(12)->isHidden()); // "Permissions" for a superuser
        QCOMPARE(window->pages()->currentIndex(), int(ConfigurationEditor::General));
        picture(window, QStringLiteral("configuration-general.png"));

        // Each link shows the page of its tag.
        for (int i = 0; i < nb->count(); ++i) {
            nb->setCurrentRow(i);
            // The page number is carried in the item's UserRole data, so the test follows that
            // value and does not assume that row and page numbers agree.
            QCOMPARE(window->pages()->currentIndex(), nb->item(i)->data(Qt::UserRole).toInt());
            // The row is padded to two digits, so row 3 gives "configuration-page-03.png" and the
            // files sort in the order of the list.
            picture(window, QStringLiteral("configuration-page-%1.png").arg(i, 2, 10, QLatin1Char('0')));
        }
        // Without the platform the realm rows are not there.
        QVERIFY(!window->propertyGrid(QStringLiteral("pgSociete"))->editor(QStringLiteral("idrealm")));
        nb->setCurrentRow(1);
        QCOMPARE(window->pages()->currentIndex(), int(ConfigurationEditor::Societes));
        // The two companies inserted before the window was made.
        QCOMPARE(window->grid(QStringLiteral("vSocietes"))->view().viewCount(), 2);
        picture(window, QStringLiteral("configuration-societes.png"));
        // Checked last, so it covers the visit to all the pages above.
        QVERIFY(f.notifier.texts(RecordingNotifier::Kind::Error).isEmpty());
    }

    // Typing reaches the rules; "Valider" stores and closes.
    void typingThenValider()
    {
        REQUIRE_SCHEMA();
        WindowFixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        TFConfiguration *window = f.make();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QLineEdit *token = window->lineEdit(QStringLiteral("EMantisToken"));
        QCOMPARE(token->echoMode(), QLineEdit::Password);
        // Key events go through the field as a user's typing would, so this also tests the path
        // from the widget to the editor.
        QTest::keyClicks(token, QStringLiteral("tok-77"));
        QCOMPARE(window->lineEdit(QStringLiteral("EPassword"))->echoMode(), QLineEdit::Password);
        QCOMPARE(qobject_cast<QLineEdit *>(window->propertyGrid(QStringLiteral("pgOverloads"))
                                               ->editor(QStringLiteral("smtppassword")))
                     ->echoMode(),
                 QLineEdit::Password);
        QTest::mouseClick(window->okButton(), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        // The setting is read back as stored: it must be in sealed form, and opening it with the
        // shared passphrase must give the typed text.
        const QString stored = ReadUserConfigString(QStringLiteral("MantisToken"));
        QVERIFY(StoredSecret::isSealed(stored));
        QCOMPARE(StoredSecret(Passphrase).open(stored), QStringLiteral("tok-77"));
    }

    // "Annuler" drops what was typed; a "Valider" that fails keeps the window and its edits.
    void annulerAndAFailedValider()
    {
        REQUIRE_SCHEMA();
        WindowFixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        TFConfiguration *window = f.make();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->showPage(ConfigurationEditor::CategoriesPrix);
        // The insert is made on the editor's dataset directly; the window has to notice it when
        // "Valider" is clicked.
        window->editor().categoriesPrix().insert(); // no name, no price: the save fails
        // A second pending change, valid by itself, shows that a failed save loses neither the
        // inserted row nor the typed token.
        QTest::keyClicks(window->lineEdit(QStringLiteral("EMantisToken")), QStringLiteral("t-1"));
        QTest::mouseClick(window->okButton(), Qt::LeftButton);
        QVERIFY(window->isVisible());
        // One failure is told once, and the dataset stays in Insert so that the user can complete
        // the row.
        QCOMPARE(f.notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
        QCOMPARE(window->editor().categoriesPrix().state(), db::Dataset::State::Insert);
        QCOMPARE(window->lineEdit(QStringLiteral("EMantisToken"))->text(), QStringLiteral("t-1"));

        QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        // Unlike closing the window with a pending edit, as in closingAsks(), "Annuler" asks
        // nothing.
        QVERIFY(f.notifier.texts(RecordingNotifier::Kind::Confirm).isEmpty());
        QCOMPARE(window->editor().categoriesPrix().state(), db::Dataset::State::Browse);
        // Still empty after both clicks: the failed "Valider" did not store the token before the
        // price category was refused, and "Annuler" did not store it either.
        QVERIFY(ReadUserConfigString(QStringLiteral("MantisToken")).isEmpty());
        QCOMPARE(f.count("SELECT count(*) FROM categoriesprix"), 0);
    }

    // A pending label edit asks when the window is closed; Cancel keeps it open.
    void closingAsks()
    {
        REQUIRE_SCHEMA();
        WindowFixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        TFConfiguration *window = f.make();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->editor().labels().insert();
        window->editor().labels().setValue(u"name", Variant(QStringLiteral("Label C")));
        // The answer has to be queued before close(), which asks the question while it runs.
        f.notifier.queueConfirm(ConfirmResult::Cancel);
        // close() returns false when the window refuses the close event, which is how the Cancel
        // answer shows here.
        QVERIFY(!window->close());
        // The window opened on "Général" and the test never changed the page, so it was the
        // closing that moved it to the page of the pending edit.
        QCOMPARE(window->pages()->currentIndex(), int(ConfigurationEditor::Labels));
        f.notifier.queueConfirm(ConfirmResult::Yes);
        QVERIFY(window->close());
        // Answering Yes saved the label before the window closed.
        QCOMPARE(f.count("SELECT count(*) FROM public.labels WHERE name = 'Label C'"), 1);
    }

    // The file dialogs of the pages: what they ask, and what the chosen file does.
    void fileDialogs()
    {
        REQUIRE_SCHEMA();
        WindowFixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        f.exec("INSERT INTO societes (nom) VALUES ('Disques Martin')");
        f.exec("INSERT INTO categoriesprix (nom, prix) VALUES ('Budget', 4.99)");
        TFConfiguration *window = f.make();
        QList<TFConfiguration::FileRequest> asked;
        QString answer;
        // Replaces the real file dialog. Each request is recorded, and answer is captured by
        // reference, so assigning it before a click decides what the next dialog returns; an empty
        // string stands for a cancelled dialog.
        window->setFileChooser([&asked, &answer](QWidget *, const TFConfiguration::FileRequest &r) {
            asked.append(r);
            return answer;
        });
        window->show();
        window->showPage(ConfigurationEditor::Societes);
        grid::PropertyGrid *company = window->propertyGrid(QStringLiteral("pgSociete"));
        auto *attachment =
            qobject_cast<QLineEdit *>(company->editor(QStringLiteral("smtpattachmentfile")));
        // The dialog is opened by an action inside the line edit, the only one it has.
        QVERIFY(attachment);
        QCOMPARE(attachment->actions().size(), 1);
        // No such file is created: only the chosen path goes into the company's field.
        answer = m_dir.filePath(QStringLiteral("conditions.pdf"));
        attachment->actions().first()->trigger();
        QCOMPARE(asked.last().title, QStringLiteral("Fichier à joindre"));
        QCOMPARE(window->editor().societes().value(u"smtpattachmentfile").toString(), answer);
        auto *password =
            qobject_cast<QLineEdit *>(company->editor(QStringLiteral("smtppassword_clear")));
        QCOMPARE(password->echoMode(), QLineEdit::Password);

        // Cancelling the dialog changes nothing.
        window->editor().societes().cancel();
        // The edit started by the first choice was cancelled just before, so the dataset is in
        // Browse; it must still be there after an empty answer.
        answer.clear();
        attachment->actions().first()->trigger();
        QCOMPARE(window->editor().societes().state(), db::Dataset::State::Browse);

        window->showPage(ConfigurationEditor::CategoriesPrix);
        grid::DataGrid *prices = window->grid(QStringLiteral("VCategoriesDePrix"));
        answer = m_dir.filePath(QStringLiteral("categories.xlsx"));
        // Custom navigator buttons are numbered after the standard ones: on this grid
        // StandardCount exports and StandardCount + 1 imports.
        prices->clickNavigator(grid::GridNavigator::StandardCount);
        QCOMPARE(asked.last().title, QStringLiteral("Enregistrer les catégories de prix"));
        QVERIFY(asked.last().save);
        QCOMPARE(asked.last().suffix, QStringLiteral("xlsx"));
        QCOMPARE(asked.last().start, QDir::tempPath());
        QVERIFY(QFile::exists(answer));
        // The answer is unchanged, so the import reads the file just exported. Its "Budget" row is
        // added to the one in the table and does not replace it, hence the count of 2 below.
        prices->clickNavigator(grid::GridNavigator::StandardCount + 1);
        QCOMPARE(asked.last().title, QStringLiteral("Importer des catégories de prix"));
        QVERIFY(!asked.last().save);
        QCOMPARE(f.count("SELECT count(*) FROM categoriesprix WHERE nom = 'Budget'"), 2);
        // Two alerts in all, after one export and one import.
        QCOMPARE(f.notifier.texts(RecordingNotifier::Kind::Alert).size(), 2);
    }

    // "Actualiser la liste des filtres" offers the filters found since the window opened.
    void filtersRefreshed()
    {
        REQUIRE_SCHEMA();
        WindowFixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        QTemporaryDir program;
        QVERIFY(QDir(program.path()).mkdir(QStringLiteral("Filters")));
        GlobalTables globals(f.database.connection(), f.notifier, f.dm.fCFG());
        globals.setProgramFolder(program.path());
        // The lists are opened while the "Filters" folder is still empty, so the box starts with
        // no entry.
        globals.OpenGlobalTables();
        TFConfiguration *window = f.make(nullptr, &globals);
        window->show();
        window->showPage(ConfigurationEditor::Distributeurs);
        // The box is looked up again at each call, so the checks hold even if refreshing builds a
        // new editor for the row.
        auto filterBox = [window] {
            return qobject_cast<QComboBox *>(
                window->propertyGrid(QStringLiteral("pgDistributeur"))
                    ->editor(QStringLiteral("filterfilename")));
        };
        QVERIFY(filterBox());
        QCOMPARE(filterBox()->count(), 0);
        QFile filter(program.filePath(QStringLiteral("Filters/acme.mirvosalesfilter")));
        QVERIFY(filter.open(QIODevice::WriteOnly));
        filter.write("<filters><filter name=\"Acme ventes\"/></filters>");
        filter.close();
        // On this grid the second custom button is the one that refreshes the filters.
        window->grid(QStringLiteral("vDistributeurs"))
            ->clickNavigator(grid::GridNavigator::StandardCount + 1);
        QCOMPARE(filterBox()->count(), 1);
        // The box shows the name attribute written in the file, not the file name "acme".
        QCOMPARE(filterBox()->itemText(0), QStringLiteral("Acme ventes"));
        // globals is declared after the fixture, so it is destroyed first. Without this line the
        // window would outlive the lists it uses; the fixture's QPointer turns null and its own
        // delete does nothing.
        delete window; // before the data module's lists it refers to
    }

    // The company's password row shows the opened password of the company shown, masked;
    // typing seals it.
    void companyPassword()
    {
        REQUIRE_SCHEMA();
        WindowFixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        const StoredSecret secret(Passphrase);
        // Company A gets a sealed password and B one in clear, so both stored forms are tested.
        // The sealed text is computed at run time and is bound as a parameter.
        db::Query insert(QStringLiteral("INSERT INTO societes (nom, smtppassword) VALUES "
                                        "('A', :a), ('B', 'clear-b')"));
        insert.bind(QStringLiteral("a"), secret.seal(QStringLiteral("sealed-a")));
        f.database.connection().exec(insert);
        TFConfiguration *window = f.make();
        window->show();
        window->showPage(ConfigurationEditor::Societes);
        grid::PropertyGrid *company = window->propertyGrid(QStringLiteral("pgSociete"));
        // The row is named smtppassword_clear while the column is smtppassword: the editor works
        // on the opened value, the table keeps the stored one.
        auto *password =
            qobject_cast<QLineEdit *>(company->editor(QStringLiteral("smtppassword_clear")));
        QVERIFY(password);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->text(), QStringLiteral("sealed-a"));
        window->editor().societes().next();
        // A stored value that is not sealed is shown as it is.
        QCOMPARE(password->text(), QStringLiteral("clear-b"));
        // Selecting first makes the typing replace "clear-b"; otherwise the new text would be
        // added to it.
        password->selectAll();
        QTest::keyClicks(password, QStringLiteral("typed-b"));
        // Return commits the text of the row to the dataset, before validate() saves it.
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(window->editor().validate());
        const QString stored = f.database.connection()
                                   .exec(QStringLiteral("SELECT smtppassword FROM societes "
                                                        "WHERE nom = 'B'"))
                                   .text(0, 0);
        QVERIFY(StoredSecret::isSealed(stored));
        QCOMPARE(secret.open(stored), QStringLiteral("typed-b"));
        // Saving seals the column, but the row still shows the opened text.
        QCOMPARE(password->text(), QStringLiteral("typed-b"));
    }

    // With the platform reachable, the realm rows show, and the solo-realm beneficiary only
    // for a company whose realm is a solo one.
    void realmRows()
    {
        REQUIRE_SCHEMA();
        TestHttpsServer server;
        const QString started = server.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        Zandorel &client = Zandorel::instance();
        // Both API versions are directed to the one local server, whose certificate authority is
        // given below so that the TLS connection is accepted.
        client.ApiV0Url = client.ApiV1Url = server.baseUrl();
        client.ApiV0Port = client.ApiV1Port = server.port();
        client.CaCertificates = server.caCertificates();
        client.TimeoutMs = 5000;
        client.BearerProvider = [&client](bool) {
            return client.GetBearer(QStringLiteral("a@b.fr"), QStringLiteral("pw"));
        };
        // The client is a single instance shared by the whole process. The guard clears the
        // provider on every way out, including the early return of a failed check.
        auto forget = qScopeGuard([&client] { client.BearerProvider = nullptr; });
        server.setReply("POST", "/auth/login",
                        {200, "{\"code\": null, \"data\": {\"token\": \"t\", \"newToken\": \"u\"}}"});
        // Realm 7 has a pricetag and realm 3 has null. Company "A solo" is on 7 and must show the
        // beneficiary row; "B label" is on 3 and must hide it.
        server.setReply("GET", "/v3/realms",
                        {200, "{\"data\": [{\"idrealm\": 7, \"name\": \"Solo\", "
                              "\"pricetag\": \"12\"}, {\"idrealm\": 3, \"name\": \"Label\", "
                              "\"pricetag\": null}]}"});
        WindowFixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        f.exec("INSERT INTO societes (nom, idrealm) VALUES ('A solo', 7), ('B label', 3)");
        TDMTesmaro realms;
        // Checked before the window is made, so that a failed exchange with the server is reported
        // here and not as a missing row later.
        QVERIFY(realms.realmsAvailable());
        TFConfiguration *window = f.make(&realms);
        window->show();
        window->showPage(ConfigurationEditor::Societes);
        QVERIFY(window->editor().beneficiaires().isOpen());
        grid::PropertyGrid *company = window->propertyGrid(QStringLiteral("pgSociete"));
        QVERIFY(company->editor(QStringLiteral("idrealm")));
        // This editor exists for both companies and is only shown or hidden, so the pointer is
        // still used after moving to the next company.
        QWidget *solo = company->editor(QStringLiteral("idbenefsolorealm"));
        QVERIFY(solo);
        QCOMPARE(window->editor().societes().value(u"nom").toString(), QStringLiteral("A solo"));
        QVERIFY(solo->isVisible());
        window->editor().societes().next();
        QVERIFY(!solo->isVisible());
        QVERIFY(f.notifier.texts(RecordingNotifier::Kind::Error).isEmpty());
    }

    // A new translation takes its keys in the editor under the list, shown while inserting.
    void newTranslation()
    {
        REQUIRE_SCHEMA();
        WindowFixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        TFConfiguration *window = f.make();
        window->show();
        window->showPage(ConfigurationEditor::Translations);
        grid::PropertyGrid *keys = window->propertyGrid(QStringLiteral("pgNewTranslation"));
        QVERIFY(!keys->isVisible());
        window->grid(QStringLiteral("vTranslations"))->clickNavigator(grid::GridNavigator::Insert);
        QVERIFY(keys->isVisible());
        // The first pair names its type so that the two bare ones can take it. Each text is
        // followed by Return, which commits that key before the next is typed.
        for (const auto &[name, text] :
             {std::pair<QString, QString>{"language", "en"}, {"context", "Statement"},
              {"token", "_Balance"}}) {
            auto *edit = qobject_cast<QLineEdit *>(keys->editor(name));
            QVERIFY(edit);
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        // The translated text is not one of the keys and is set on the dataset directly;
        // validate() then saves the whole row.
        window->editor().translations().setValue(u"translation", Variant(QStringLiteral("Balance")));
        QVERIFY2(window->editor().validate(),
                 qPrintable(f.notifier.texts(RecordingNotifier::Kind::Error).join(" | ")));
        // The key editor goes away once the insertion is saved.
        QVERIFY(!keys->isVisible());
        QCOMPARE(f.count("SELECT count(*) FROM translations WHERE language = 'en' AND context = "
                         "'Statement' AND token = '_Balance' AND translation = 'Balance'"),
                 1);
    }

    // Titles dropped on the links of a saved tag become its links.
    void dropOnTheLinks()
    {
        REQUIRE_SCHEMA();
        WindowFixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        f.exec("INSERT INTO tags (idtag, name) VALUES (5, 'Noël')");
        f.exec("INSERT INTO titres (idtitre, nom) VALUES (21, 'Un'), (22, 'Deux')");
        TFConfiguration *window = f.make();
        window->show();
        window->showPage(ConfigurationEditor::Tags);
        grid::DataGrid *links = window->grid(QStringLiteral("vTagLinks"));
        // Built like the payload of a drag from another grid: one column, idtitre, and a row for
        // each of the titles 21 and 22.
        grid::RowsPayload payload;
        payload.columns = {QStringLiteral("idtitre")};
        payload.rows = {{Variant(21)}, {Variant(22)}};
        // The unique_ptr keeps ownership: the two events only point to the data, which has to
        // outlive both.
        std::unique_ptr<QMimeData> mime(payload.toMimeData());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(links->treeView()->viewport()->isVisible());
        // Item views take drag events on their viewport, so the events go there. As in a real
        // drag, the enter event must be accepted before the drop is sent.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(links->treeView()->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(links->treeView()->viewport(), &drop);
        QVERIFY2(f.notifier.calls().isEmpty(),
                 qPrintable(f.notifier.calls().value(0).text));
        // Counted without any call to validate(): the drop itself writes the links to the
        // database.
        QCOMPARE(f.count("SELECT count(*) FROM taglinks WHERE idtag = 5"), 2);
        QCOMPARE(links->view().viewCount(), 2);
    }

    // Checks that each text registered under the configuration window's prefix has an entry in the
    // English language file. It needs no database and so does not skip without a server.
    void englishTexts()
    {
        QHash<QString, QString> english;
        QString error;
        QVERIFY2(ui::LanguageManager::readLanguageFile(
                     qEnvironmentVariable("MIRVO_SOURCE_DIR") + "/data/Langs/en.lng", &english,
                     &error),
                 qPrintable(error));
        int seen = 0;
        for (const ui::ResourceString *string : ui::ResourceString::all()) {
            if (!string->key().startsWith(QLatin1String("@FicheConfiguration.")))
                continue;
            ++seen;
            QVERIFY2(english.contains(string->key()), qPrintable(string->key()));
        }
        // Guards against an empty pass: if the prefix matched nothing, the loop would check
        // nothing and still succeed.
        QVERIFY(seen > 100);
    }

    void exportScpp()
    {
        REQUIRE_SCHEMA();
        WindowFixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        f.exec("INSERT INTO tags (idtag, name) VALUES (41, 'Été 2026')");
        // The registry is shared by the whole process, so the test first makes sure that no
        // exports window is registered.
        WindowRegistry::instance().unregisterWindowClass(QStringLiteral("TFExports"));
        TFConfiguration *window = f.make();
        window->show();
        window->showPage(ConfigurationEditor::Tags);
        QPushButton *button = window->exportScppButton();
        QVERIFY(!button->isEnabled());
        QVERIFY(!button->toolTip().isEmpty());

        // A value no tag here has, so a factory that was never called cannot pass for one that
        // received 41.
        int given = -1;
        // The factory captures given by reference and therefore must be unregistered before this
        // test ends. Registering it while the window is open must be enough to enable the button.
        WindowRegistry::instance().registerWindowClass(
            QStringLiteral("TFExports"), &QDialog::staticMetaObject,
            [&given](const WindowContext &context) -> QWidget * {
                return new FakeExports(&given, context.value(QStringLiteral("idtag")).toInt());
            });
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        WindowRegistry::instance().unregisterWindowClass(QStringLiteral("TFExports"));
        QCOMPARE(given, 41);
        // Unregistering the class disables the button again, with the window still open.
        QVERIFY(!button->isEnabled());
    }
};

QTEST_MAIN(TestConfigurationWindow)
#include "tst_configurationwindow.moc"
