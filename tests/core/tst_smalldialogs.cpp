/*
 * Opens the splash, the date and amount prompts and the rich message box as real widgets, and
 * checks their results, layout and texts. exec() blocks, so a test first queues a zero-delay timer
 * that presses a button or closes the window once the dialog's event loop runs. Table-driven tests
 * take their rows from the _data slot of the same name. Each test builds its own objects, so the
 * order of the tests does not matter.
 */
#include "core/globalresourcestrings.h"
#include "core/installationconfig.h"
#include "core/mirvoprogram.h"
#include "core/tfaskamount.h"
#include "core/tfaskdate.h"
#include "core/tfinfo.h"
#include "core/tfqorvshowmessage.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Lets QVariant hold this pointer type, which addColumn() and QFETCH need for the "string" column
// of sharedTexts().
Q_DECLARE_METATYPE(const ui::ResourceString *)

class TestSmallDialogs : public QObject
{
    Q_OBJECT

private slots:
    void everyProgressLineIsKept()
    {
        TFInfo info;
        info.show();
        for (int step = 1; step <= 10; ++step)
            info.NewInfo(QStringLiteral("Étape %1").arg(step));
        // Ten calls must leave ten lines: checking the first as well as the last shows that a new
        // line is added to the earlier ones and does not replace them.
        QCOMPARE(info.lines().size(), 10);
        QCOMPARE(info.lines().first(), QStringLiteral("Étape 1"));
        QCOMPARE(info.LastInfo(), QStringLiteral("Étape 10"));
        info.SetProgress(40);
        QCOMPARE(info.progressBar()->value(), 40);
        // An unknown resource name is reported through the return value.
        QVERIFY(!info.LoadLogoResource(QStringLiteral("NOSUCHRESOURCE")));
    }

    void splashIsCentredOnTheScreen()
    {
        TFInfo info;
        info.show();
        QCOMPARE(info.size(), QSize(612, 428));
        const QPoint centre = info.screen()->availableGeometry().center();
        // manhattanLength() is |dx| + |dy|, so the tolerance covers one pixel of rounding on a
        // single axis. QRect::center() works in whole pixels: a 612 wide window at x = 0 has its
        // centre at 305.
        QVERIFY2((info.geometry().center() - centre).manhattanLength() <= 1,
                 qPrintable(QStringLiteral("%1,%2").arg(info.x()).arg(info.y())));
    }

    void promptsAcceptOnlyThroughValidate()
    {
        TFAskDate date;
        date.l1->setText(QStringLiteral("Date de la vente"));
        // Closing the window without pressing a button must count as a refusal.
        QTimer::singleShot(0, &date, [&date] { date.close(); });
        QCOMPARE(date.exec(), int(QDialog::Rejected));

        TFAskAmount amount;
        QCOMPARE(amount.windowTitle(), QStringLiteral("Amount input"));
        // The value is entered while the dialog runs and read after exec() returns, so it has to
        // survive the closing of the dialog.
        QTimer::singleShot(0, &amount, [&amount] {
            amount.EMontant->setValue(12.5);
            amount.bValidate->click();
        });
        QCOMPARE(amount.exec(), int(QDialog::Accepted));
        QCOMPARE(amount.EMontant->value(), 12.5);
        // The default button is the one that Enter presses in a dialog.
        QVERIFY(amount.bValidate->isDefault());
        // Both prompts show the validation image of the small image list.
        for (const QPushButton *validate : {date.bValidate, amount.bValidate})
            QVERIFY(!validate->icon().isNull());
    }

    // The prompts show their longest values whole, and "Annuler" gives up.
    void promptsFitTheirValuesAndCancel()
    {
        TFAskAmount amount;
        amount.l1->setText(QStringLiteral("Montant de la provision"));
        // setValue() clamps to the range of the box, so a narrower range would shorten the text
        // measured below.
        amount.EMontant->setValue(-999999999999.99);
        TFAskDate date;
        date.l1->setText(QStringLiteral("Date de la vente"));
        date.EDate->setDate(QDate(2026, 12, 28));
        for (QDialog *dialog : {static_cast<QDialog *>(&amount), static_cast<QDialog *>(&date)}) {
            dialog->show();
            // The widths are measured only once the window is exposed, because the layout may not
            // have its final size before that.
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            // Both editors derive from QAbstractSpinBox and draw their text in an inner QLineEdit.
            // Its width is what the text must fit, not that of the whole box.
            QAbstractSpinBox *editor = dialog->findChild<QAbstractSpinBox *>();
            QLineEdit *line = editor->findChild<QLineEdit *>();
            QVERIFY2(line->fontMetrics().horizontalAdvance(line->text()) < line->width(),
                     qPrintable(line->text()));
            const QString shots = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR");
            if (!shots.isEmpty())
                dialog->grab().save(shots + "/" + dialog->windowTitle() + ".png");
        }
        QCOMPARE(amount.bCancel->text(), QStringLiteral("Annuler"));
        // Both dialogs are still visible from the loop above; exec() then runs them modally as
        // they stand.
        QTimer::singleShot(0, &amount, [&amount] { amount.bCancel->click(); });
        QCOMPARE(amount.exec(), int(QDialog::Rejected));
        QTimer::singleShot(0, &date, [&date] { date.bCancel->click(); });
        QCOMPARE(date.exec(), int(QDialog::Rejected));
    }

    void splashShowsItsLinesWhole()
    {
        TFInfo info;
        info.setNotice(QStringLiteral("2004-2026\nQorv"));
        info.show();
        QVERIFY(QTest::qWaitForWindowExposed(&info));
        QPlainTextEdit *lines = info.findChild<QPlainTextEdit *>();
        // mapTo() turns the list's top left corner into splash coordinates; the whole rectangle
        // must lie inside, so no edge of the list is cut off.
        QVERIFY(info.rect().contains(QRect(lines->mapTo(&info, QPoint(0, 0)), lines->size())));
        QVERIFY(lines->height() >= 300);
        const QString shots = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR");
        // These lines serve the picture; the layout was checked before they were added.
        for (int step = 1; step <= 12; ++step)
            info.NewInfo(QStringLiteral("Étape %1").arg(step));
        if (!shots.isEmpty())
            info.grab().save(shots + "/splash.png");
    }

    void noticeNamesAConfiguredPlatformOnly_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("notice");
        QTest::newRow("none") << QString() << "2004-2026\nQorv";
        QTest::newRow("placeholder") << "https://auth.zandorel.invalid"
                                     << "2004-2026\nQorv";
        QTest::newRow("configured") << "https://auth.example.org:8443"
                                    << "2004-2026\nQorv\nauth.example.org";
    }

    void noticeNamesAConfiguredPlatformOnly()
    {
        QFETCH(QString, address);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QSettings conf(folder.filePath(InstallationConfig::fileName()), QSettings::IniFormat);
        conf.setValue(QStringLiteral("platform/v1url"), address);
        // Writes the file now: conf is still alive, and QSettings otherwise saves at a later
        // moment.
        conf.sync();
        QTEST(MirvoProgram::productNotice(folder.path()), "notice");
    }

    void sharedTexts_data()
    {
        QTest::addColumn<const ui::ResourceString *>("string");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("french");
        using namespace GlobalResourceStrings;
        // The item name serves both as row name and as end of the key: "button_create" gives
        // "@GlobalResourceStrings.button_create". The reference parameter matters, since the
        // address stored in the row must be that of the shared object and not of a copy.
        const auto row = [](const ui::ResourceString &string, const char *item,
                            const char *french) {
            QTest::newRow(item) << &string
                                << QStringLiteral("@GlobalResourceStrings.") + QLatin1String(item)
                                << QString::fromUtf8(french);
        };
        row(button_create, "button_create", "Créer");
        row(button_SaveWithoutClosing, "button_SaveWithoutClosing", "Enregistrer sans fermer");
        row(nomad_short, "nomad_short", "Nom artiste");
        row(nomad_long, "nomad_long", "Nom de l'artiste");
        row(idtypesupport_short, "idtypesupport_short", "idTypeSupport");
        row(idtypesupport_long, "idtypesupport_long", "idTypeSupport");
        row(nomprojet_short, "nomprojet_short", "Nom projet");
        row(nomprojet_long, "nomprojet_long", "Nom du projet");
        row(nomsociete_short, "nomsociete_short", "Société");
        row(nomsociete_long, "nomsociete_long", "Nom de la société");
        row(libellenaturecontrat_short, "libellenaturecontrat_short", "Nature contrat");
        row(libellenaturecontrat_long, "libellenaturecontrat_long", "Nature de contrat");
        row(idimport_short, "idimport_short", "IdImport");
        row(idimport_long, "idimport_long", "N° d'import");
    }

    // Each shared text is found under its key with its French text.
    void sharedTexts()
    {
        QFETCH(const ui::ResourceString *, string);
        QFETCH(QString, key);
        // Compares addresses: the lookup has to return the shared object itself, and an equal text
        // elsewhere would not do.
        QCOMPARE(ui::ResourceString::find(key), string);
        QTEST(string->french(), "french");
    }

    void richMessageShowsLinkCaptions()
    {
        TFQorvShowMessage message;
        message.setMarkup(QStringLiteral("[B]Nouvelle version[/B] : [URL=https://example.org/dl]télécharger[/URL] <x>"));
        const QString html = message.Label1->text();
        QVERIFY(html.contains(QStringLiteral(">télécharger</a>")));
        QVERIFY(html.contains(QStringLiteral("<b>Nouvelle version</b>")));
        // Text in angle brackets that is not markup must be escaped, or the label would read it as
        // an HTML tag and not show it.
        QVERIFY(html.contains(QStringLiteral("&lt;x&gt;")));
        // With this off, QLabel does not open the browser by itself and emits linkActivated()
        // instead.
        QVERIFY(!message.Label1->openExternalLinks());
        QVERIFY(!message.BOk->icon().isNull());
    }
};

// QTEST_MAIN creates the QApplication that widgets need.
QTEST_MAIN(TestSmallDialogs)
#include "tst_smalldialogs.moc"
