/*
 * Drives the certificate request window through its real widgets and checks what reaches the
 * screen, the notifier and the disk. Each test builds a RecordingNotifier, then a
 * CertificateRequest from the shared test configuration, then a TForm1 working on that request.
 * Fields are found by object name and filled with key events, because the proposed file name hangs
 * on focus moving from one field to the next. The generation test runs once to a finished key and
 * once with a failing conversion, and compares what each run leaves in the folder.
 */
#include "csr_tool/certificaterequest.h"
#include "csr_tool/querlinconfig.h"
#include "csr_tool/tform1.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/buttonedit.h"

#include "csrcheck.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives null when no descendant has both this type and this object name. Callers use the result
// unchecked, so the names must match those the window sets.
template<typename T> T *child(QWidget &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}

// Types into a field as the user does: focus, then one key per character (accented ones
// too, which QTest::keyClicks cannot map to keys).
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    // With the old text selected, the first key replaces it. An empty text sends no key and so
    // leaves the field as it was.
    edit->selectAll();
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

class TstWindow : public QObject
{
    Q_OBJECT

private slots:
    void initialState();
    void leavingFullNameProposesFileName();
    void revealPassword();
    void generateByClick_data();
    void generateByClick();
};

void TstWindow::initialState()
{
    // Declared ahead of the window and so destroyed after it; messages raised while the window
    // goes away still have a notifier.
    RecordingNotifier notifier;
    CertificateRequest request(CsrCheck::testConfig());
    TForm1 window(request);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), QStringLiteral("Querlin 1.1"));
    QCOMPARE(child<QLineEdit>(window, "EDest")->text(), CertificateRequest::defaultDestination());
    // EDest is not in this list because it starts filled with the default destination.
    for (const char *name : {"ESociete", "EFullName", "EEmail", "EMotDePasse", "EFileName"})
        QVERIFY2(child<QLineEdit>(window, name)->text().isEmpty(), name);
    QCOMPARE(child<QLineEdit>(window, "EMotDePasse")->echoMode(), QLineEdit::Password);
    QVERIFY(child<QPushButton>(window, "BTestData")->isHidden());
    QVERIFY(child<QPushButton>(window, "BGenerer")->isEnabled());
    QCOMPARE(child<QPushButton>(window, "BGenerer")->text(), QStringLiteral("Générer / Generate"));
    // A widget holds the application's focus only inside the active window, so activation has to
    // come before the focus check, which then waits for the events to settle.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(QApplication::focusWidget(), child<QLineEdit>(window, "ESociete"));
    QVERIFY(notifier.calls().isEmpty());
}

void TstWindow::leavingFullNameProposesFileName()
{
    RecordingNotifier notifier;
    CertificateRequest request(CsrCheck::testConfig());
    TForm1 window(request);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    auto *fileName = child<QLineEdit>(window, "EFileName");
    // Typed first to show that the name survives while the full name is being typed and is
    // replaced only once that field is left.
    type(fileName, QStringLiteral("mine"));
    auto *fullName = child<QLineEdit>(window, "EFullName");
    type(fullName, QStringLiteral("Zoé  Lætitia Brontë"));
    QCOMPARE(fileName->text(), QStringLiteral("mine"));
    // Leaving the field does both rewrites: accents go and "æ" becomes "ae" in the full name,
    // which keeps its double space, while the file name loses its spaces too.
    QTest::keyClick(fullName, Qt::Key_Tab);
    QCOMPARE(fullName->text(), QStringLiteral("Zoe  Laetitia Bronte"));
    QCOMPARE(fileName->text(), QStringLiteral("ZoeLaetitiaBronte"));

    // Leaving it again rewrites whatever was typed in the file name meanwhile.
    type(fileName, QStringLiteral("other"));
    // The full name gets the focus and loses it with no key typed, so the rewrite follows from
    // leaving the field and not from editing it.
    fullName->setFocus();
    child<QLineEdit>(window, "EEmail")->setFocus();
    QCOMPARE(fileName->text(), QStringLiteral("ZoeLaetitiaBronte"));
}

void TstWindow::revealPassword()
{
    RecordingNotifier notifier;
    CertificateRequest request(CsrCheck::testConfig());
    TForm1 window(request);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *edit = child<ui::ButtonEdit>(window, "EMotDePasse");
    QAction *reveal = edit->buttonAction(0);
    // The same action works as a toggle: the first trigger shows the text, the second hides it
    // again.
    reveal->trigger();
    QCOMPARE(edit->echoMode(), QLineEdit::Normal);
    reveal->trigger();
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
}

void TstWindow::generateByClick_data()
{
    QTest::addColumn<bool>("failing");
    QTest::newRow("request made, window closed") << false;
    QTest::newRow("failing key conversion, window stays") << true;
}

void TstWindow::generateByClick()
{
    QFETCH(bool, failing);

    QTemporaryDir root;
    // The space in the folder name takes such a path through the whole run, down to the files
    // checked below.
    const QString dest = root.filePath(QStringLiteral("Mes certificats"));
    QVERIFY(QDir().mkpath(dest));
    RecordingNotifier notifier;
    CertificateRequest request(CsrCheck::testConfig());
    request.setWorkingFolder(root.filePath(QStringLiteral("work")));
    request.setOpensslProgram(
        failing ? CsrCheck::writeOpensslStandIn(root.path(), QStringLiteral("rsa"), 1,
                                                QStringLiteral("bad decrypt (simulated)"))
                : QStringLiteral("openssl"));
    QStringList opened;
    // Records the folder instead of opening it on the desktop. The list is captured by reference,
    // so it has to outlive the request's use of the callback.
    request.setOpenFolder([&opened](const QString &folder) { opened << folder; });

    TForm1 window(request);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    type(child<QLineEdit>(window, "EDest"), dest);
    type(child<QLineEdit>(window, "ESociete"), QStringLiteral("Disques Émeraude"));
    type(child<QLineEdit>(window, "EFullName"), QStringLiteral("Jean Dupré"));
    type(child<QLineEdit>(window, "EEmail"), QStringLiteral("jean@example.org"));
    // The spaces at both ends are expected to be trimmed, in the field itself and in the password
    // that opens the key.
    type(child<QLineEdit>(window, "EMotDePasse"), QStringLiteral(" Phr4se-du-test "));
    // The checks below follow without any waiting, so the whole generation must be over when the
    // click returns.
    QTest::mouseClick(child<QPushButton>(window, "BGenerer"), Qt::LeftButton);

    const QString csr = dest + QStringLiteral("/JeanDupre.csr");
    const QString key = dest + QStringLiteral("/JeanDupre.key");
    QCOMPARE(child<QLineEdit>(window, "EMotDePasse")->text(), QStringLiteral("Phr4se-du-test"));
    QVERIFY(child<QPushButton>(window, "BGenerer")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    // Searches the whole temporary tree, work folder included: the password may not be left in
    // clear in a file, whether the run failed or not.
    QCOMPARE(CsrCheck::filesContaining(root.path(), "Phr4se-du-test"), QStringList());

    if (failing) {
        QVERIFY(window.isVisible());
        const QStringList errors = notifier.texts(RecordingNotifier::Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QLatin1String("bad decrypt (simulated)")),
                 qPrintable(errors.first()));
        QVERIFY(opened.isEmpty());
        // A failed conversion leaves the request and the .pem behind, but no .key.
        QVERIFY(QFile::exists(csr));
        QVERIFY(QFile::exists(dest + QStringLiteral("/JeanDupre.pem")));
        QVERIFY(!QFile::exists(key));
        return;
    }

    QVERIFY(!window.isVisible());
    QCOMPARE(opened, QStringList{dest + '/'});
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error), QStringList());
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message).size(), 1);
    QVERIFY(notifier.texts(RecordingNotifier::Kind::Message).first().contains(csr));
    // Hidden files are listed as well, and the list must match exactly, so the .pem seen in the
    // failing run may not remain here.
    QCOMPARE(QDir(dest).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"JeanDupre.csr", "JeanDupre.key"}));
    QVERIFY(CsrCheck::opensslVerifies(csr));
    // The two names are treated differently: OU keeps its accent, while CN is the full name after
    // rewriting, "Dupré" having become "Dupre".
    const QMap<QString, QString> subject = CsrCheck::requestSubject(csr);
    QCOMPARE(subject.value("OU"), QStringLiteral("Disques Émeraude"));
    QCOMPARE(subject.value("CN"), QStringLiteral("Jean Dupre"));
    QCOMPARE(subject.value("emailAddress"), QStringLiteral("jean@example.org"));
    const CsrCheck::KeyCheck check = CsrCheck::checkKey(key, "Phr4se-du-test", csr);
    QVERIFY(check.opened && check.encrypted && check.aes256 && check.matches);
}

QTEST_MAIN(TstWindow)
#include "tst_window.moc"
