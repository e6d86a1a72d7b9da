/*
 * Drives the modal questions, messages and password prompt of a notifier, along with its toasts,
 * by answering them from inside their own event loop. Each blocking call is preceded by
 * whenModalShown, which queues the action that will press a button or close the box; reversing the
 * two would leave the call waiting with nothing to answer it. The tests share one notifier and the
 * global language manager, whose English file is written in initTestCase and whose language is put
 * back to French after each test.
 */
#include "platform/ui/dialognotifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/ui/passworddialog.h"
#include "platform/ui/toast.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Runs `act` on the modal dialog as soon as it is shown.
void whenModalShown(std::function<void(QWidget *)> act)
{
    // A zero timer fires only once an event loop runs, which here is the one the modal dialog
    // starts. The action is copied into the lambda because this function returns long before then.
    QTimer::singleShot(0, [act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            // The loop can turn before the dialog is up, so the action is queued again until a
            // modal widget exists.
            whenModalShown(act);
            return;
        }
        act(modal);
    });
}

QStringList buttonTexts(QWidget *box)
{
    QStringList texts;
    for (QPushButton *button : box->findChildren<QPushButton *>())
        texts.append(button->text());
    // Sorting makes the result independent of the platform's button order. The ampersand sorts
    // before letters, so "&Non" and "&Oui" come ahead of "Annuler" in the expected lists.
    texts.sort();
    return texts;
}

void clickButton(QWidget *box, const QString &text)
{
    for (QPushButton *button : box->findChildren<QPushButton *>()) {
        if (button->text() == text) {
            // The click may end the dialog's event loop, so the search stops here and leaves the
            // remaining buttons untouched.
            button->click();
            return;
        }
    }
    // Listing the texts that were found shows at once whether the language or the button set was
    // the wrong one.
    QFAIL(qPrintable(QStringLiteral("no button %1 in %2").arg(text, buttonTexts(box).join(','))));
}

} // namespace

class TestDialogNotifier : public QObject
{
    Q_OBJECT

private:
    ui::DialogNotifier m_notifier;
    QTemporaryDir m_langs;

private slots:
    void initTestCase()
    {
        QFile english(m_langs.filePath(QStringLiteral("en.lng")));
        QVERIFY(english.open(QIODevice::WriteOnly));
        // Each line is a key, a tab and the text. Only the three buttons used by the English test
        // are given.
        english.write("@Dialogs.Btn_Yes\t&Yes\n@Dialogs.Btn_No\t&No\n@Dialogs.Btn_Cancel\tCancel\n");
        // Closing flushes the text to disk before the language manager gets to read the file.
        english.close();
        ui::LanguageManager::instance().setLanguageFolder(m_langs.path());
    }

    // Runs after every test and every data row, even a failed one, so a switch to English cannot
    // leak into tests that look for French buttons.
    void cleanup() { ui::LanguageManager::instance().setLanguage(QStringLiteral("fr")); }

    void confirmAnswersWithTheClickedButton_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("shown");
        // The enums travel through the data table as int and are cast back in the test, which
        // spares them a metatype of their own.
        const int yesNo = int(ConfirmButtons::YesNo);
        const int all = int(ConfirmButtons::YesNoCancel);
        // The texts include the mnemonic ampersand, because buttons are matched on their full
        // text.
        QTest::newRow("yes") << yesNo << "&Oui" << int(ConfirmResult::Yes) << QStringList{"&Non", "&Oui"};
        QTest::newRow("no") << yesNo << "&Non" << int(ConfirmResult::No) << QStringList{"&Non", "&Oui"};
        QTest::newRow("cancel") << all << "Annuler" << int(ConfirmResult::Cancel)
                                << QStringList{"&Non", "&Oui", "Annuler"};
        QTest::newRow("yes or cancel") << int(ConfirmButtons::YesCancel) << "Annuler"
                                       << int(ConfirmResult::Cancel) << QStringList{"&Oui", "Annuler"};
        const int retryQuit = int(ConfirmButtons::RetryQuit);
        // Retry and quit have no results of their own: retry answers Yes and quit answers Cancel,
        // so callers handle them like any other question.
        QTest::newRow("retry") << retryQuit << "Réessayer" << int(ConfirmResult::Yes)
                               << QStringList{"Quitter", "Réessayer"};
        QTest::newRow("quit") << retryQuit << "Quitter" << int(ConfirmResult::Cancel)
                              << QStringList{"Quitter", "Réessayer"};
    }

    void confirmAnswersWithTheClickedButton()
    {
        QFETCH(int, buttons);
        QFETCH(QString, click);
        QFETCH(int, answer);
        QFETCH(QStringList, shown);
        QStringList seen;
        // Capturing by reference is sound because confirm() does not return until the dialog is
        // done, so these locals outlive the action.
        whenModalShown([&](QWidget *box) {
            seen = buttonTexts(box);
            clickButton(box, click);
        });
        // The call must come before the check of the seen texts, as they are filled in while it
        // blocks.
        QCOMPARE(int(m_notifier.confirm(QStringLiteral("Enregistrer ?"), ConfirmButtons(buttons))), answer);
        QCOMPARE(seen, shown);
    }

    void closingAQuestionIsItsEscapeAnswer()
    {
        // Closing the box presses no button, so the answer depends on the set offered: Cancel
        // where there is one, otherwise No.
        whenModalShown([](QWidget *box) { box->close(); });
        QCOMPARE(m_notifier.confirm(QStringLiteral("?"), ConfirmButtons::YesNoCancel), ConfirmResult::Cancel);
        whenModalShown([](QWidget *box) { box->close(); });
        QCOMPARE(m_notifier.confirm(QStringLiteral("?"), ConfirmButtons::YesNo), ConfirmResult::No);
    }

    void buttonsFollowTheLanguage()
    {
        // The language is switched before the question is asked, so the box is built with the
        // English texts.
        QVERIFY(ui::LanguageManager::instance().setLanguage(QStringLiteral("en")));
        QStringList seen;
        whenModalShown([&](QWidget *box) {
            seen = buttonTexts(box);
            clickButton(box, QStringLiteral("&Yes"));
        });
        QCOMPARE(m_notifier.confirm(QStringLiteral("Save?"), ConfirmButtons::YesNoCancel), ConfirmResult::Yes);
        QCOMPARE(seen, (QStringList{"&No", "&Yes", "Cancel"}));
    }

    void messagesShowTheirTextAsPlainText()
    {
        QString text;
        whenModalShown([&](QWidget *box) {
            // The cast is unchecked and relies on showError() using a QMessageBox as its modal
            // widget.
            text = static_cast<QMessageBox *>(box)->text();
            QCOMPARE(static_cast<QMessageBox *>(box)->textFormat(), Qt::PlainText);
            clickButton(box, QStringLiteral("OK"));
        });
        // The tags in the message must come back unchanged. Were the format left to detection, Qt
        // could take them for rich text and show a bold x.
        m_notifier.showError(QStringLiteral("Erreur SQL <b>x</b>"));
        QCOMPARE(text, QStringLiteral("Erreur SQL <b>x</b>"));
    }

    void revealButtonShowsAndHidesThePassword()
    {
        ui::PasswordDialog dialog;
        QAction *reveal = dialog.findChild<QAction *>(QStringLiteral("revealPassword"));
        QVERIFY(reveal);
        // The first rendering is kept as the reference: the icon must differ from it while the
        // password is shown and match it pixel for pixel once hidden again.
        const QImage hidden = reveal->icon().pixmap(16).toImage();
        QVERIFY(!hidden.isNull());
        QCOMPARE(reveal->toolTip(), QStringLiteral("Afficher le mot de passe"));
        reveal->trigger();
        QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(reveal->toolTip(), QStringLiteral("Masquer le mot de passe"));
        QVERIFY(reveal->icon().pixmap(16).toImage() != hidden); // the eye is crossed out
        reveal->trigger();
        QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(reveal->icon().pixmap(16).toImage(), hidden);
    }

    void passwordPromptGivesTheTextOrNothing()
    {
        whenModalShown([](QWidget *dialog) {
            auto *prompt = qobject_cast<ui::PasswordDialog *>(dialog);
            QVERIFY(prompt);
            QCOMPARE(prompt->passwordEdit()->echoMode(), QLineEdit::Password);
            // Typing through key events exercises the field as a user would, rather than setting
            // its text directly.
            QTest::keyClicks(prompt->passwordEdit(), QStringLiteral("s3cret"));
            clickButton(dialog, QStringLiteral("Ok"));
        });
        QCOMPARE(m_notifier.askPassword(QStringLiteral("Entrez le mot de passe de votre clé privée")),
                 std::optional<QString>(QStringLiteral("s3cret")));
        // Cancelling gives an empty optional, which callers can tell apart from a password left
        // blank.
        whenModalShown([](QWidget *dialog) { clickButton(dialog, QStringLiteral("Annuler")); });
        QCOMPARE(m_notifier.askPassword(QStringLiteral("?")), std::nullopt);
    }

    void alertsAreToasts()
    {
        m_notifier.alert(QStringLiteral("Nouvelle version"), QStringLiteral("Version 2 disponible"), 50);
        QCOMPARE(ui::Toast::visibleToasts().size(), 1);
        QCOMPARE(ui::Toast::visibleToasts().first()->text(), QStringLiteral("Version 2 disponible"));
        // Nothing here closes the toast, so it has to vanish by itself; the macro keeps the event
        // loop turning meanwhile.
        QTRY_VERIFY(ui::Toast::visibleToasts().isEmpty());
    }
};

QTEST_MAIN(TestDialogNotifier)
#include "tst_dialognotifier.moc"
