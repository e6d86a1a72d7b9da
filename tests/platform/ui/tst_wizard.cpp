/*
 * Tests the wizard's model by itself and then the frame that displays it. A click on the model is
 * dropped if the button is unavailable; otherwise it goes to the owner's hook, and unless that
 * marks it handled, the model moves to the next visible page or asks to be closed. A page change
 * first asks onPageChanging, which may veto it, and reports through onPageChanged afterwards. The
 * frame mirrors the model's state and turns clicks on its widgets into clicks on the model. The
 * last test switches the shared language manager and has to set French again.
 */
#include "platform/ui/languagemanager.h"
#include "platform/ui/wizardframe.h"
#include "platform/ui/wizardmodel.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using ui::WizardButton;
using ui::WizardModel;

// Lets QVariant carry the enum, which the click lists in the data table rely on. It has to stand
// at global scope.
Q_DECLARE_METATYPE(WizardButton)

namespace {

// Four pages, the second hidden: "a", ["b"], "c", "d".
void addPages(WizardModel &wizard)
{
    // The first page added becomes the current one without a further call; the tests count on
    // starting at "a".
    wizard.addPage(QStringLiteral("a"), QStringLiteral("Page A"), QStringLiteral("First"));
    wizard.addPage(QStringLiteral("b"), QStringLiteral("Page B"));
    wizard.addPage(QStringLiteral("c"), QStringLiteral("Page C"));
    wizard.addPage(QStringLiteral("d"), QStringLiteral("Page D"));
    wizard.setPageVisible(QStringLiteral("b"), false);
}

} // namespace

class TestWizard : public QObject
{
    Q_OBJECT

private slots:
    void defaultMoves_data();
    void defaultMoves();
    void hooksDecide();
    void closingButtons();
    void unavailableButtonsDoNothing();
    void disabledBarKeepsTheOwnersStates();
    void frameShowsTheModel();
    void captionsFollowTheLanguage();
};

void TestWizard::defaultMoves_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<WizardButton>>("clicks");
    QTest::addColumn<QString>("end");
    using B = WizardButton;
    // "a" is followed by the hidden "b", so Next lands on "c".
    QTest::newRow("next skips a hidden page") << "a" << QList<B>{B::Next} << "c";
    // The first Next goes from "c" to "d"; the second finds no later page and leaves "d" in place.
    QTest::newRow("next on the last page stays") << "c" << QList<B>{B::Next, B::Next} << "d";
    QTest::newRow("back skips a hidden page") << "c" << QList<B>{B::Back} << "a";
    QTest::newRow("back on the first page stays") << "a" << QList<B>{B::Back} << "a";
    // Hidden only means skipped by Next and Back: setCurrentPage still accepts "b", and moves from
    // there count from its own position.
    QTest::newRow("from a hidden page shown by name") << "b" << QList<B>{B::Next} << "c";
    QTest::newRow("back from a hidden page") << "b" << QList<B>{B::Back} << "a";
    QTest::newRow("help moves nothing") << "c" << QList<B>{B::Help} << "c";
}

void TestWizard::defaultMoves()
{
    QFETCH(QString, start);
    QFETCH(QList<WizardButton>, clicks);
    QFETCH(QString, end);
    WizardModel wizard;
    addPages(wizard);
    QCOMPARE(wizard.currentPage(), QStringLiteral("a"));
    // Must succeed for the hidden "b" too, otherwise its two rows would silently start from "a".
    QVERIFY(wizard.setCurrentPage(start));
    for (WizardButton click : clicks)
        wizard.click(click);
    QCOMPARE(wizard.currentPage(), end);
}

void TestWizard::hooksDecide()
{
    WizardModel wizard;
    addPages(wizard);
    QStringList events;
    // Runs before the model's default action, so the page logged is the one the click came from.
    // The log shows Back as 0 and Next as 1.
    wizard.onButtonClick = [&](WizardButton which, bool &handled) {
        events << QStringLiteral("click %1 on %2").arg(int(which)).arg(wizard.currentPage());
        if (which == WizardButton::Next && wizard.currentPage() == QLatin1String("a")) {
            // Without this the model would go on with its default move, which from "a" leads to
            // "c". Changing the page from inside the hook is allowed.
            handled = true;
            wizard.setCurrentPage(QStringLiteral("d"));
        }
    };
    // Asked before the change, with the target as argument; the current page is still the old one.
    wizard.onPageChanging = [&](const QString &page, bool &allow) {
        events << QStringLiteral("changing to %1").arg(page);
        allow = page != QLatin1String("c");
    };
    // Takes no argument because the model already holds the new page by then.
    wizard.onPageChanged = [&] { events << QStringLiteral("changed to %1").arg(wizard.currentPage()); };

    wizard.click(WizardButton::Next); // handled: the owner goes to "d"
    QCOMPARE(wizard.currentPage(), QStringLiteral("d"));
    // A veto ends the move: Back from "d" tries "c", is refused, and does not look further back
    // for "a".
    wizard.click(WizardButton::Back); // "c" vetoed
    QCOMPARE(wizard.currentPage(), QStringLiteral("d"));
    QVERIFY(!wizard.setCurrentPage(QStringLiteral("c")));
    QVERIFY(!wizard.setCurrentPage(QStringLiteral("nowhere")));
    // The refused "c" appears twice, once from Back and once from setCurrentPage, with no
    // "changed" after it. "nowhere" is missing because an unknown name is rejected before the hook
    // is asked.
    QCOMPARE(events, (QStringList{"click 1 on a", "changing to d", "changed to d", "click 0 on d",
                                  "changing to c", "changing to c"}));

    QString custom;
    bool infoHandled = false;
    wizard.addCustomButton(QStringLiteral("bJournal"), QStringLiteral("Journal"));
    wizard.onCustomButtonClick = [&](const QString &name) { custom = name; };
    wizard.onInfoPanelClick = [&](bool &handled) { infoHandled = handled = true; };
    wizard.clickCustomButton(QStringLiteral("bJournal"));
    QCOMPARE(custom, QStringLiteral("bJournal"));
    // The info panel starts hidden, and a hidden panel swallows the click without calling its
    // hook.
    wizard.clickInfoPanel(); // hidden: nothing
    QVERIFY(!infoHandled);
    wizard.setInfoPanelVisible(true);
    wizard.clickInfoPanel();
    QVERIFY(infoHandled);
}

void TestWizard::closingButtons()
{
    WizardModel wizard;
    addPages(wizard);
    QSignalSpy close(&wizard, &WizardModel::closeRequested);
    wizard.click(WizardButton::Cancel);
    wizard.click(WizardButton::Finish);
    // The model only asks to be closed and keeps no closed state, so Cancel followed by Finish
    // gives two requests.
    QCOMPARE(close.count(), 2);
    // A handled click keeps the request from being sent, which lets the owner hold the wizard
    // open.
    wizard.onButtonClick = [](WizardButton, bool &handled) { handled = true; };
    wizard.click(WizardButton::Cancel);
    QCOMPARE(close.count(), 2);
}

void TestWizard::unavailableButtonsDoNothing()
{
    WizardModel wizard;
    addPages(wizard);
    int clicks = 0;
    wizard.onButtonClick = [&](WizardButton, bool &) { ++clicks; };
    wizard.setButtonEnabled(WizardButton::Next, false);
    wizard.click(WizardButton::Next);
    // Enabled again before hiding, so that the second click tests visibility alone.
    wizard.setButtonEnabled(WizardButton::Next, true);
    wizard.setButtonVisible(WizardButton::Next, false);
    wizard.click(WizardButton::Next);
    // The hook was not called either: availability is checked before the owner is asked.
    QCOMPARE(clicks, 0);
    QCOMPARE(wizard.currentPage(), QStringLiteral("a"));

    QString custom;
    wizard.onCustomButtonClick = [&](const QString &name) { custom = name; };
    wizard.addCustomButton(QStringLiteral("bDebug"), QStringLiteral("Debug"));
    wizard.setCustomButtonVisible(QStringLiteral("bDebug"), false);
    wizard.clickCustomButton(QStringLiteral("bDebug"));
    // An unknown name is ignored in the same way as a hidden button.
    wizard.clickCustomButton(QStringLiteral("bUnknown"));
    QCOMPARE(custom, QString());
}

void TestWizard::disabledBarKeepsTheOwnersStates()
{
    WizardModel wizard;
    addPages(wizard);
    wizard.addCustomButton(QStringLiteral("bJournal"), QStringLiteral("Journal"));
    {
        // Disables the whole bar, custom buttons included, for as long as this object lives.
        WizardModel::ButtonsDisabled during(wizard);
        QVERIFY(!wizard.isButtonEnabled(WizardButton::Back));
        QVERIFY(!wizard.isCustomButtonEnabled(QStringLiteral("bJournal")));
        {
            // The inner guard ends here while the outer one is still active. Its end must not
            // enable anything, so the model has to keep track of nesting.
            WizardModel::ButtonsDisabled nested(wizard);
        }
        QVERIFY(!wizard.isButtonEnabled(WizardButton::Cancel));
        wizard.click(WizardButton::Next);
        QCOMPARE(wizard.currentPage(), QStringLiteral("a"));
        // Recorded while the bar is off and applied when the guard ends. Restoring a snapshot
        // taken at the start would lose this change and turn Next on again.
        wizard.setButtonEnabled(WizardButton::Next, false); // the run decides meanwhile
    }
    QVERIFY(!wizard.isButtonEnabled(WizardButton::Next));
    // Back is enabled even on the first page: the model does not grey it out, a click there just
    // moves nothing.
    QVERIFY(wizard.isButtonEnabled(WizardButton::Back));
    QVERIFY(wizard.isCustomButtonEnabled(QStringLiteral("bJournal")));
}

void TestWizard::frameShowsTheModel()
{
    WizardModel wizard;
    addPages(wizard);
    wizard.addCustomButton(QStringLiteral("bJournal"), QStringLiteral("Journal"));
    wizard.addCustomButton(QStringLiteral("bRestart"), QStringLiteral("Recommencer"));
    wizard.setButtonVisible(WizardButton::Help, false);
    wizard.setInfoPanelText(QStringLiteral("Des erreurs ont été détectées !"));
    // Created after the model is filled, so it has to pick up existing pages, buttons and
    // visibility, not just later changes. It works on this model by reference, and the declaration
    // order makes the model outlive it.
    ui::WizardFrame frame(wizard);
    auto *pageA = new QLabel(QStringLiteral("content a"));
    auto *pageC = new QLabel(QStringLiteral("content c"));
    frame.setPageWidget(QStringLiteral("a"), pageA);
    frame.setPageWidget(QStringLiteral("c"), pageC);
    frame.resize(800, 500);
    frame.show();

    // Found by object name, so renaming the label in the frame breaks this lookup.
    auto *title = frame.findChild<QLabel *>(QStringLiteral("wizardTitle"));
    QCOMPARE(title->text(), QStringLiteral("Page A"));
    QVERIFY(pageA->isVisible());
    QVERIFY(!frame.buttonWidget(WizardButton::Help)->isVisible());
    QVERIFY(!frame.findChild<QLabel *>(QStringLiteral("wizardInfoPanel"))->isVisible());
    // Custom buttons on the left, in their order.
    QVERIFY(frame.customButtonWidget(QStringLiteral("bJournal"))->x() <
            frame.customButtonWidget(QStringLiteral("bRestart"))->x());
    // x() is relative to the parent, so these comparisons mean something only while the buttons
    // share one.
    QVERIFY(frame.customButtonWidget(QStringLiteral("bRestart"))->x() <
            frame.buttonWidget(WizardButton::Back)->x());

    // Goes the whole way round: widget, model, then title and page content back in the frame. It
    // also skips the hidden "b".
    QTest::mouseClick(frame.buttonWidget(WizardButton::Next), Qt::LeftButton);
    QCOMPARE(wizard.currentPage(), QStringLiteral("c"));
    QCOMPARE(title->text(), QStringLiteral("Page C"));
    QVERIFY(pageC->isVisible());
    QVERIFY(!pageA->isVisible());

    // Set on the model alone; the frame must follow without being told.
    wizard.setButtonEnabled(WizardButton::Next, false);
    QVERIFY(!frame.buttonWidget(WizardButton::Next)->isEnabled());
    {
        WizardModel::ButtonsDisabled during(wizard);
        QVERIFY(!frame.buttonWidget(WizardButton::Back)->isEnabled());
        QVERIFY(!frame.customButtonWidget(QStringLiteral("bJournal"))->isEnabled());
    }
    QVERIFY(frame.buttonWidget(WizardButton::Back)->isEnabled());

    bool info = false;
    wizard.onInfoPanelClick = [&](bool &handled) { info = handled = true; };
    wizard.setInfoPanelVisible(true);
    auto *panel = frame.findChild<QLabel *>(QStringLiteral("wizardInfoPanel"));
    QVERIFY(panel->isVisible());
    // Looks for the text inside the label instead of comparing it whole, which leaves room for
    // link markup around it.
    QVERIFY(panel->text().contains(QStringLiteral("Des erreurs ont été détectées !")));
    // Emitted directly, which spares the test from finding the link's position. The frame must
    // pass it to the model, whose hook then sets the flag.
    emit panel->linkActivated(QStringLiteral("info"));
    QVERIFY(info);
    // Saves a picture only when the variable names a folder; the result of saving does not affect
    // the test.
    if (const QString dir = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR"); !dir.isEmpty())
        frame.grab().save(dir + QStringLiteral("/wizard-frame.png"));
}

void TestWizard::captionsFollowTheLanguage()
{
    WizardModel wizard;
    addPages(wizard);
    // A caption set by the owner takes precedence and must survive each language change below.
    wizard.setButtonCaption(WizardButton::Finish, QStringLiteral("Fermer"));
    ui::WizardFrame frame(wizard);
    // French is what the frame shows before any language is loaded; the ampersand marks the
    // shortcut letter.
    QCOMPARE(frame.buttonWidget(WizardButton::Next)->text(), QStringLiteral("&Suivant"));
    QCOMPARE(frame.buttonWidget(WizardButton::Back)->text(), QStringLiteral("&Précédent"));
    ui::LanguageManager &languages = ui::LanguageManager::instance();
    languages.setLanguageFolder(qEnvironmentVariable("MIRVO_SOURCE_DIR") + "/data/Langs");
    QVERIFY(languages.setLanguage(QStringLiteral("en")));
    // The frame built earlier changes its captions in place, without being recreated.
    QCOMPARE(frame.buttonWidget(WizardButton::Next)->text(), QStringLiteral("&Next >"));
    QCOMPARE(frame.buttonWidget(WizardButton::Cancel)->text(), QStringLiteral("Cancel"));
    QCOMPARE(frame.buttonWidget(WizardButton::Finish)->text(), QStringLiteral("Fermer"));
    // Checks the way back and also restores the manager, a single instance that would otherwise
    // stay in English for later tests in the process.
    QVERIFY(languages.setLanguage(ui::LanguageManager::French));
    QCOMPARE(frame.buttonWidget(WizardButton::Next)->text(), QStringLiteral("&Suivant"));
}

QTEST_MAIN(TestWizard)
#include "tst_wizard.moc"
