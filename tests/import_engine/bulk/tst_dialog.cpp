/*
 * Exercises the bulk import dialog from both sides: the user's, by setting and clicking widgets
 * found by name, and the host program's, by passing DoImport three callbacks for start, rows and
 * stop. Most tests write a small file, load it with the reload button and read back the grid, the
 * status and the recorded messages. DoImport returns only when the dialog closes, so a timer set
 * beforehand clicks Import and closes the window. The tests share one temporary folder and use
 * different file names in it; the interface language is global and is put back by the test that
 * changes it.
 */
#include "bulkfixtures.h"

#include "import_engine/bulk/tfbulkimporter.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/buttonedit.h"
#include "platform/ui/languagemanager.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// Ends the whole program on an unknown name, so callers can use the result without a null check.
template<typename T> T *child(QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Clicks a button of the file name's editor: 0 browse, 1 reload.
void clickFileButton(TFBulkImporter &dialog, int index)
{
    child<ui::ButtonEdit>(&dialog, "EFilename")->buttonAction(index)->trigger();
}

// The type is set after the name because the dialog may pick a type from a new name, as the
// dropped file tests show. An empty delimiter leaves it to the load to find one.
void prepareText(TFBulkImporter &dialog, const QString &path, const QString &delim = QString())
{
    child<ui::ButtonEdit>(&dialog, "EFilename")->setText(path);
    child<QComboBox>(&dialog, "EType")->setCurrentText(QStringLiteral("CSV"));
    child<QLineEdit>(&dialog, "EDelim")->setText(delim);
}

QAbstractItemModel *grid(TFBulkImporter &dialog)
{
    return child<QTableView>(&dialog, "tvOriginal")->model();
}

// Plays the host program and logs its callbacks in the order they come. The callbacks hold a
// pointer to this object, so it must stay in place and outlive the run.
struct Events
{
    QStringList log;
    TBulkImporterStartCallback start()
    {
        return [this](const QString &file, const QString &tab) {
            // Only the bare file name is logged, which keeps the expected text free of the
            // temporary folder's path. For a text file the part after the bar is empty.
            log << QStringLiteral("start %1|%2").arg(QFileInfo(file).fileName(), tab);
        };
    }
    // Rows are numbered from 1, so the default of 0 never fails. The row is logged before the
    // throw, and a refused row thus still shows in the log.
    TBulkImporterPostCallback post(int failAt = 0)
    {
        return [this, failAt](int n, const QString &json) {
            log << QStringLiteral("post %1 %2").arg(n).arg(json);
            if (n == failAt)
                throw std::runtime_error("the host refused the row");
        };
    }
    TBulkImporterStopCallback stop()
    {
        return [this](bool ok) {
            log << (ok ? QStringLiteral("stop true") : QStringLiteral("stop false"));
        };
    }
};

// Saves a picture of the window when MIRVO_SCREENSHOT_DIR names a folder, for a person to
// look at; does nothing otherwise.
void saveShot(QWidget &window, const char *name)
{
    const QString dir = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window.grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + ".png");
}

// Shows the dialog modally through DoImport, clicks Import once it is up, then closes it.
void importThroughDoImport(TFBulkImporter &dialog, Events &events, int failAt = 0)
{
    // Has to be set before DoImport, which does not return while the dialog is open; the timer
    // fires once the modal loop runs. The click comes back after the import has ended or been
    // refused, and close then lets DoImport return.
    QTimer::singleShot(0, &dialog, [&dialog] {
        QTest::mouseClick(child<QPushButton>(&dialog, "bImport"), Qt::LeftButton);
        dialog.close();
    });
    dialog.DoImport(events.start(), events.post(failAt), events.stop());
}

} // namespace

class TestBulkDialog : public QObject
{
    Q_OBJECT

private slots:
    void reloadLoadsTheFile();
    void browsePutsTheChosenFileAndLoads_data();
    void browsePutsTheChosenFileAndLoads();
    void makeHeadersUniqueButton();
    void importSendsRowsAfterTheHeader();
    void importWithNothingLoaded();
    void newFileNameForgetsTheLoadedFile_data();
    void newFileNameForgetsTheLoadedFile();
    void contentOfAnotherTypeIsToldBeforeLoading_data();
    void contentOfAnotherTypeIsToldBeforeLoading();
    void statusTellsTheLineLimit();
    void interruptEndsTheRunAsFailed();
    void closingDuringARunAsks_data();
    void closingDuringARunAsks();
    void runCannotBeCutInto();
    void errorsReachTheUser_data();
    void errorsReachTheUser();
    void tooManyColumnsAreReported();
    void copyActions();
    void headerRowStyle();
    void settingsKeptBetweenOpenings();
    void droppedFileIsNamedNotLoaded();
    void everyTextInEnglish();

private:
    // Shared by the tests and removed with the test object, so a file written by one test is still
    // there during the next.
    QTemporaryDir m_dir;
};

void TestBulkDialog::reloadLoadsTheFile()
{
    // It is never handed to the dialog: creating it is enough for the dialog's messages to land
    // here, where a real message box would wait for a click.
    RecordingNotifier notifier;
    // The first line has two semicolons and one comma, and no delimiter is given: the load must
    // settle on the semicolon and show it in EDelim. Three fields and the line number column make
    // the four columns expected below.
    const QString path = BulkFixtures::writeFile(m_dir.path(), QStringLiteral("r.csv"),
                                                 "Titre;Artiste,x;Prix\nA;B;1\n");
    TFBulkImporter dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Import en masse"));
    prepareText(dialog, path);
    clickFileButton(dialog, 1);
    QCOMPARE(child<QLineEdit>(&dialog, "EDelim")->text(), QStringLiteral(";"));
    QAbstractItemModel *model = grid(dialog);
    QCOMPARE(model->columnCount(), 4);
    QCOMPARE(model->rowCount(), 3);
    // The heading joins the column's letter, its number and the title as written, while the key in
    // row 0 is the title in lower case without the comma.
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("B.2 Artiste,x"));
    QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("artistex"));
    QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("2"));
    QVERIFY(notifier.calls().isEmpty());

    // Cells may be edited, keys included.
    QVERIFY(model->setData(model->index(0, 2), QStringLiteral("artist")));
    // Read back from the dialog's own model, which uses the same row and column numbers as the
    // grid.
    QCOMPARE(dialog.model().cell(0, 2), QStringLiteral("artist"));
}

void TestBulkDialog::browsePutsTheChosenFileAndLoads_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("a file chosen") << true;
    QTest::newRow("dialog cancelled") << false;
}

void TestBulkDialog::browsePutsTheChosenFileAndLoads()
{
    QFETCH(bool, choose);
    RecordingNotifier notifier;
    const QString path =
        BulkFixtures::writeFile(m_dir.path(), QStringLiteral("b.csv"), "a;b\n1;2\n");
    TFBulkImporter dialog;
    // An old name is put in first, to show that the chooser is offered it and that cancelling
    // keeps it.
    prepareText(dialog, QStringLiteral("/old/name.csv"), QStringLiteral(";"));
    QString offered;
    // Stands in for the file dialog; an empty string is the answer of a cancelled one.
    dialog.setFileChooser([&](QWidget *, const QString &current) {
        offered = current;
        return choose ? path : QString();
    });
    clickFileButton(dialog, 0);
    QCOMPARE(offered, QStringLiteral("/old/name.csv"));
    QCOMPARE(child<ui::ButtonEdit>(&dialog, "EFilename")->text(),
             choose ? path : QStringLiteral("/old/name.csv"));
    // A chosen file is loaded at once, without the reload button: the key row and two lines make 3
    // rows.
    QCOMPARE(grid(dialog)->rowCount(), choose ? 3 : 0);
}

void TestBulkDialog::makeHeadersUniqueButton()
{
    RecordingNotifier notifier;
    TFBulkImporter dialog;
    // The four titles cover the cases that clash: "Total" and "total" give the same key, while the
    // empty title and "(€)" hold nothing usable and both become "col". The second of each pair
    // gets a 1 at its end.
    prepareText(dialog,
                BulkFixtures::writeFile(m_dir.path(), QStringLiteral("u.csv"),
                                        "Total;total;;(€)\n1;2;3;4\n"),
                QStringLiteral(";"));
    clickFileButton(dialog, 1);
    QTest::mouseClick(child<QPushButton>(&dialog, "bMakeHeadersUnique"), Qt::LeftButton);
    QAbstractItemModel *model = grid(dialog);
    QStringList keys;
    // Starts at 1 to pass over the line number column.
    for (int c = 1; c < model->columnCount(); ++c)
        keys << model->index(0, c).data().toString();
    QCOMPARE(keys, (QStringList{"total", "total1", "col", "col1"}));
}

void TestBulkDialog::importSendsRowsAfterTheHeader()
{
    RecordingNotifier notifier;
    // The empty artist in row B has no cell in the workbook, yet it must reach the host as an
    // empty text and not drop out of the JSON.
    const QString path = BulkFixtures::writeWorkbook(
        m_dir.path(), QStringLiteral("sales.xlsx"),
        {{QStringLiteral("Ventes"),
          {{"Titre", "Artiste", QString::fromUtf8("Prix (€)")}, {"A", "X", "1"}, {"B", "", "2"}}}});
    TFBulkImporter dialog;
    child<ui::ButtonEdit>(&dialog, "EFilename")->setText(path);
    child<QComboBox>(&dialog, "EType")->setCurrentText(QStringLiteral("XLS"));
    clickFileButton(dialog, 1);
    QCOMPARE(child<QComboBox>(&dialog, "EXlsTab")->count(), 1);
    Events events;
    importThroughDoImport(dialog, events);
    // The header line is not sent, and numbering starts at 1 with the first row after it. The
    // sheet's name is passed to start, and "Prix (€)" gives the key "prix".
    QCOMPARE(events.log, (QStringList{"start sales.xlsx|Ventes",
                                      "post 1 {\"titre\":\"A\",\"artiste\":\"X\",\"prix\":\"1\"}",
                                      "post 2 {\"titre\":\"B\",\"artiste\":\"\",\"prix\":\"2\"}",
                                      "stop true"}));
    QCOMPARE(child<QLabel>(&dialog, "LStatus")->text(), QStringLiteral("2"));
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
             QStringList{QString::fromUtf8("Import terminé, 2 ligne(s)")});
}

void TestBulkDialog::importWithNothingLoaded()
{
    // Nothing loaded, or a load that failed: the import is refused and no batch recorded.
    RecordingNotifier notifier;
    TFBulkImporter dialog;
    Events events;
    importThroughDoImport(dialog, events);
    // Loading an empty file fails, so the second import finds the dialog with as little to send as
    // the first.
    prepareText(dialog, BulkFixtures::writeFile(m_dir.path(), QStringLiteral("e.csv"), ""));
    clickFileButton(dialog, 1);
    importThroughDoImport(dialog, events);
    QCOMPARE(events.log, QStringList{});
    // One warning for each refused import; the failed load is reported as an error and does not
    // count here.
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Warning).size(), 2);
    QVERIFY(notifier.texts(RecordingNotifier::Kind::Warning)
                .first()
                .startsWith(QString::fromUtf8("Aucun fichier n'est chargé")));
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message), QStringList{});
}

// The three rows are the three ways a name can arrive. Typing and dropping only name the file,
// whereas choosing also loads it.
void TestBulkDialog::newFileNameForgetsTheLoadedFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("typeAfter");
    QTest::newRow("typed") << "typed" << "damaged.xlsx" << "XLS";
    QTest::newRow("dropped") << "dropped" << "other.csv" << "CSV";
    QTest::newRow("chosen, then failing to load") << "chosen" << "damaged.xlsx" << "XLS";
}

void TestBulkDialog::newFileNameForgetsTheLoadedFile()
{
    QFETCH(QString, how);
    QFETCH(QString, newName);
    QFETCH(QString, typeAfter);
    RecordingNotifier notifier;
    const QString book = BulkFixtures::writeWorkbook(
        m_dir.path(), QStringLiteral("ventes.xlsx"),
        {{QStringLiteral("Ventes"), {{"Titre"}, {"A"}, {"B"}}}});
    // The content cannot be read as a workbook, so the row that loads at once must end in an error
    // and may not bring the old rows back.
    const QString next = BulkFixtures::writeFile(m_dir.path(), newName, "PK\x03\x04 broken");
    TFBulkImporter dialog;
    auto *name = child<ui::ButtonEdit>(&dialog, "EFilename");
    name->setText(book);
    child<QComboBox>(&dialog, "EType")->setCurrentText(QStringLiteral("XLS"));
    clickFileButton(dialog, 1);
    // The key row and the three lines of the sheet. Without this check the empty grid expected
    // later would prove nothing.
    QCOMPARE(grid(dialog)->rowCount(), 4);
    QVERIFY(!child<QLabel>(&dialog, "LStatus")->text().isEmpty());

    if (how == QLatin1String("typed")) {
        name->clear();
        name->setFocus();
        QTest::keyClicks(name, next);
    } else if (how == QLatin1String("dropped")) {
        // The events keep only a pointer to the data, so mime has to live until both have been
        // sent. The enter event goes first, as in a real drag.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(next)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&dialog, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &drop);
    } else {
        dialog.setFileChooser([&](QWidget *, const QString &) { return next; });
        clickFileButton(dialog, 0);
        // Checked in this branch only, since the other two ways do not load and so cannot fail
        // yet.
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
    }
    QCOMPARE(name->text(), next);
    QCOMPARE(child<QComboBox>(&dialog, "EType")->currentText(), typeAfter);
    // Whatever the way, everything that came from the old file must be gone: rows, sheet names and
    // status.
    QCOMPARE(grid(dialog)->rowCount(), 0);
    QCOMPARE(child<QComboBox>(&dialog, "EXlsTab")->count(), 0);
    QCOMPARE(child<QLabel>(&dialog, "LStatus")->text(), QString());
    Events events;
    importThroughDoImport(dialog, events);
    QCOMPARE(events.log, QStringList{}); // ventes.xlsx's rows never go under the new name
}

void TestBulkDialog::contentOfAnotherTypeIsToldBeforeLoading_data()
{
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");
    QTest::newRow("a workbook read as text") << true << "CSV" << "est un classeur";
    QTest::newRow("a text read as a workbook") << false << "XLS" << "n'est pas un classeur";
}

// The type is chosen to contradict the content, and the user must be told so in words of his own
// instead of getting a parser's error or a grid of garbage.
void TestBulkDialog::contentOfAnotherTypeIsToldBeforeLoading()
{
    QFETCH(bool, workbook);
    QFETCH(QString, type);
    QFETCH(QString, message);
    RecordingNotifier notifier;
    const QString path =
        workbook ? BulkFixtures::writeWorkbook(m_dir.path(), QStringLiteral("k.xlsx"),
                                               {{QStringLiteral("S"), {{"a"}, {"1"}}}})
                 : BulkFixtures::writeFile(m_dir.path(), QStringLiteral("k.txt"), "a;b\n1;2\n");
    TFBulkImporter dialog;
    child<ui::ButtonEdit>(&dialog, "EFilename")->setText(path);
    // Set after the name, so the type under test is the one in force when the file is loaded.
    child<QComboBox>(&dialog, "EType")->setCurrentText(type);
    clickFileButton(dialog, 1);
    const QStringList errors = notifier.texts(RecordingNotifier::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(message), qPrintable(errors.first()));
    QCOMPARE(grid(dialog)->rowCount(), 0);
    // A refused file must count as not loaded at all, besides leaving the grid empty.
    QVERIFY(!dialog.model().isLoaded());
}

void TestBulkDialog::statusTellsTheLineLimit()
{
    RecordingNotifier notifier;
    QByteArray content("h\n");
    // The title and the numbers 1 to 4999 make 5000 lines in all.
    for (int i = 1; i < 5000; ++i)
        content += QByteArray::number(i) + '\n';
    TFBulkImporter dialog;
    prepareText(dialog, BulkFixtures::writeFile(m_dir.path(), QStringLiteral("l.csv"), content),
                QStringLiteral(";"));
    child<QSpinBox>(&dialog, "EMaxLine")->setValue(300);
    clickFileButton(dialog, 1);
    // Only 300 lines are loaded, but the total is still counted to the end of the file.
    QCOMPARE(child<QLabel>(&dialog, "LStatus")->text(),
             QString::fromUtf8("300 lignes chargées sur 5 000"));
    dialog.resize(1000, 640);
    saveShot(dialog, "bulk-importer-loaded");
}

void TestBulkDialog::interruptEndsTheRunAsFailed()
{
    RecordingNotifier notifier;
    TFBulkImporter dialog;
    prepareText(dialog,
                BulkFixtures::writeFile(m_dir.path(), QStringLiteral("i.csv"), "a\n1\n2\n3\n"),
                QStringLiteral(";"));
    clickFileButton(dialog, 1);
    QStringList log;
    QStringList enabledDuringRun;
    QTimer::singleShot(0, &dialog, [&] {
        QTest::mouseClick(child<QPushButton>(&dialog, "bImport"), Qt::LeftButton);
        dialog.close();
    });
    // The callbacks are written out here instead of coming from Events because the row callback
    // has to look at the dialog and click in it while the run is under way.
    dialog.DoImport([&](const QString &, const QString &) { log << "start"; },
                    [&](int n, const QString &) {
                        log << QStringLiteral("post %1").arg(n);
                        // The look at the widgets and the click happen at the first row only; a
                        // later row would just be logged, and the log would then differ from the
                        // expected one.
                        if (n != 1)
                            return;
                        // bInterrupt is in the list on purpose: the result must hold that name
                        // alone, which shows both that it is enabled and that the others are not.
                        for (const char *name : {"EType", "EDelim", "EHeaderH", "EMaxLine",
                                                 "EFilename", "bImport", "bInterrupt"}) {
                            if (child<QWidget>(&dialog, name)->isEnabled())
                                enabledDuringRun << QString::fromLatin1(name);
                        }
                        saveShot(dialog, "bulk-importer-running");
                        // The click comes from inside row 1's callback and must take effect before
                        // row 2 is sent, so the log ends with "stop false" right after "post 1".
                        QTest::mouseClick(child<QPushButton>(&dialog, "bInterrupt"),
                                          Qt::LeftButton);
                    },
                    [&](bool ok) { log << (ok ? "stop true" : "stop false"); });
    QCOMPARE(enabledDuringRun, QStringList{"bInterrupt"});
    QCOMPARE(log, (QStringList{"start", "post 1", "stop false"}));
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message), QStringList{});
    // The count is of rows sent, not kept: the host learns from "stop false" that the run failed,
    // and the user is told nothing was saved.
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Warning),
             QStringList{QString::fromUtf8(
                 "Import interrompu après 1 ligne(s) : rien n'a été enregistré.")});
    // Once the run is over the two buttons have changed places again.
    QVERIFY(child<QPushButton>(&dialog, "bImport")->isEnabled());
    QVERIFY(!child<QPushButton>(&dialog, "bInterrupt")->isEnabled());
}

void TestBulkDialog::closingDuringARunAsks_data()
{
    QTest::addColumn<bool>("mainWindow"); // the window behind is closed, not the importer
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("importer closed, interrupted") << false << true;
    QTest::newRow("importer closed, run goes on") << false << false;
    QTest::newRow("main window closed, interrupted") << true << true;
    QTest::newRow("main window closed, run goes on") << true << false;
}

void TestBulkDialog::closingDuringARunAsks()
{
    QFETCH(bool, mainWindow);
    QFETCH(bool, answerYes);
    RecordingNotifier notifier;
    // Queued before the run because the question comes up inside a row's callback, where nobody
    // could answer it.
    notifier.queueConfirm(answerYes ? ConfirmResult::Yes : ConfirmResult::No);
    // Declared before the dialog it is parent to, so the dialog is destroyed first and its parent
    // never tries to delete it.
    QWidget behind;
    behind.show();
    TFBulkImporter dialog(&behind);
    prepareText(dialog,
                BulkFixtures::writeFile(m_dir.path(), QStringLiteral("q.csv"), "a\n1\n2\n3\n"),
                QStringLiteral(";"));
    clickFileButton(dialog, 1);
    QStringList log;
    QTimer::singleShot(0, &dialog, [&] {
        QTest::mouseClick(child<QPushButton>(&dialog, "bImport"), Qt::LeftButton);
        // After a yes the dialog may have closed already; if it is still open it must be ended
        // here, or DoImport would not return.
        if (dialog.isVisible())
            dialog.reject();
    });
    dialog.DoImport([&](const QString &, const QString &) { log << "start"; },
                    [&](int n, const QString &) {
                        log << QStringLiteral("post %1").arg(n);
                        // Closing at the first row only is what makes exactly one question the
                        // right count below.
                        if (n == 1) {
                            if (mainWindow)
                                behind.close();
                            else
                                dialog.close();
                        }
                    },
                    [&](bool ok) { log << (ok ? "stop true" : "stop false"); });
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm).size(), 1);
    QVERIFY(notifier.answersUsed());
    // A yes stops before row 2 and reports failure. A no lets the three rows through, and the run
    // ends as a success although a close was tried in the middle.
    if (answerYes)
        QCOMPARE(log, (QStringList{"start", "post 1", "stop false"}));
    else
        QCOMPARE(log, (QStringList{"start", "post 1", "post 2", "post 3", "stop true"}));
    QCoreApplication::processEvents(); // the main window's close, queued after the run
    // The main window goes away only in the row where it was closed and the answer was yes; for
    // the other three the condition keeps it visible.
    QCOMPARE(behind.isVisible(), !(mainWindow && answerYes));
}

void TestBulkDialog::runCannotBeCutInto()
{
    // Rows are sent with pending events processed: a second click or closing the window
    // meanwhile must not start another run or end this one.
    RecordingNotifier notifier;
    TFBulkImporter dialog;
    prepareText(dialog, BulkFixtures::writeFile(m_dir.path(), QStringLiteral("n.csv"), "a\n1\n2\n"),
                QStringLiteral(";"));
    clickFileButton(dialog, 1);
    QStringList log;
    // Both flags start with the value that fails, so the test cannot pass if the row callback is
    // never reached.
    bool buttonEnabled = true;
    bool stillVisible = false;
    notifier.queueConfirm(ConfirmResult::No); // closing during the run: do not interrupt
    QTimer::singleShot(0, &dialog, [&] {
        QTest::mouseClick(child<QPushButton>(&dialog, "bImport"), Qt::LeftButton);
        dialog.close();
    });
    dialog.DoImport([&](const QString &, const QString &) { log << "start"; },
                    [&](int n, const QString &) {
                        log << QStringLiteral("post %1").arg(n);
                        if (n == 1) {
                            buttonEnabled = child<QPushButton>(&dialog, "bImport")->isEnabled();
                            // Called directly because the button is disabled during a run and a
                            // click would do nothing; the handler itself must turn a second start
                            // away.
                            dialog.bImportClick();
                            // This asks whether to interrupt, and the queued no must keep the
                            // window open.
                            dialog.close();
                            stillVisible = dialog.isVisible();
                        }
                    },
                    [&](bool ok) { log << (ok ? "stop true" : "stop false"); });
    QVERIFY(!buttonEnabled);
    QVERIFY(stillVisible);
    // A single "start" shows that the nested call began no second run, and both rows arrive
    // although a close was tried after the first.
    QCOMPARE(log, (QStringList{"start", "post 1", "post 2", "stop true"}));
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
             QStringList{QString::fromUtf8("Import terminé, 2 ligne(s)")});
}

void TestBulkDialog::errorsReachTheUser_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("failAt");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("log");
    // A failAt of 0 also means that no import is tried: the error comes from the load, and the log
    // stays empty.
    QTest::newRow("empty file, no delimiter") << QByteArray() << 0 << "est vide" << QStringList{};
    QTest::newRow("post fails: the run ends as failed")
        << QByteArray("a\n1\n2\n3\n") << 2 << "the host refused the row"
        << QStringList{"start p.csv|", "post 1 {\"a\":\"1\"}", "post 2 {\"a\":\"2\"}",
                       "stop false"};
}

void TestBulkDialog::errorsReachTheUser()
{
    QFETCH(QByteArray, content);
    QFETCH(int, failAt);
    QFETCH(QString, error);
    QFETCH(QStringList, log);
    RecordingNotifier notifier;
    TFBulkImporter dialog;
    // No delimiter is given. The empty file offers nothing to find one in, while the single column
    // of the other row must load without one.
    prepareText(dialog, BulkFixtures::writeFile(m_dir.path(), QStringLiteral("p.csv"), content));
    clickFileButton(dialog, 1);
    Events events;
    if (failAt > 0)
        importThroughDoImport(dialog, events, failAt);
    // Row 2 is in the log because Events writes it before throwing; row 3 is never sent.
    QCOMPARE(events.log, log);
    const QStringList errors = notifier.texts(RecordingNotifier::Kind::Error);
    // One error only, carrying the text of the host's exception, and no message of success beside
    // it.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(error), qPrintable(errors.first()));
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message), QStringList{});
    // A failure may not leave the dialog locked: Import must be usable again.
    QVERIFY(child<QPushButton>(&dialog, "bImport")->isEnabled());
}

void TestBulkDialog::tooManyColumnsAreReported()
{
    RecordingNotifier notifier;
    QStringList fields;
    for (int c = 1; c <= 250; ++c)
        fields << QString::number(c);
    TFBulkImporter dialog;
    prepareText(dialog,
                BulkFixtures::writeFile(m_dir.path(), QStringLiteral("w.csv"),
                                        "h\n" + fields.join(';').toUtf8() + "\n"),
                QStringLiteral(";"));
    clickFileButton(dialog, 1);
    QCOMPARE(grid(dialog)->columnCount(), 202);
    QCOMPARE(
        notifier.texts(RecordingNotifier::Kind::Warning),
        QStringList{QString::fromUtf8("Seules les 201 premières colonnes ont été chargées : la "
                                      "ligne 2 a des données jusqu'à la colonne 250.")});
}

void TestBulkDialog::copyActions()
{
    RecordingNotifier notifier;
    TFBulkImporter dialog;
    prepareText(dialog,
                BulkFixtures::writeFile(m_dir.path(), QStringLiteral("c.csv"),
                                        "Titre;Artiste\nSong;Someone\n"),
                QStringLiteral(";"));
    clickFileButton(dialog, 1);
    auto *view = child<QTableView>(&dialog, "tvOriginal");
    view->setCurrentIndex(view->model()->index(2, 2));
    child<QAction>(&dialog, "Copy1")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Someone"));
    child<QAction>(&dialog, "Copydefinition1")->trigger();
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("<field name=\"\" col=\"2\" ghregex=\"artiste\" />"));
}

void TestBulkDialog::headerRowStyle()
{
    RecordingNotifier notifier;
    TFBulkImporter dialog;
    prepareText(dialog, BulkFixtures::writeFile(m_dir.path(), QStringLiteral("s.csv"), "x\nh\n1\n"),
                QStringLiteral(";"));
    child<QSpinBox>(&dialog, "EHeaderH")->setValue(2);
    clickFileButton(dialog, 1);
    QAbstractItemModel *model = grid(dialog);
    for (int row = 0; row < model->rowCount(); ++row) {
        // A cell may give no font at all, which counts as not bold.
        const QVariant font = model->index(row, 1).data(Qt::FontRole);
        QCOMPARE(font.isValid() && font.value<QFont>().bold(), row == 1);
    }
}

void TestBulkDialog::settingsKeptBetweenOpenings()
{
    RecordingNotifier notifier;
    // An ini file in the test's folder keeps the user's own settings out of the test, and it
    // starts empty, so the first dialog shows the defaults.
    QSettings storage(m_dir.filePath(QStringLiteral("dialog.ini")), QSettings::IniFormat);
    {
        TFBulkImporter dialog(nullptr, &storage);
        // Checked before anything is changed: 300 and 1 are what the dialog uses when nothing is
        // stored.
        QCOMPARE(child<QSpinBox>(&dialog, "EMaxLine")->value(), 300);
        QCOMPARE(child<QSpinBox>(&dialog, "EHeaderH")->value(), 1);
        child<ui::ButtonEdit>(&dialog, "EFilename")->setText(QStringLiteral("/data/book.xlsx"));
        child<QComboBox>(&dialog, "EType")->setCurrentText(QStringLiteral("CSV"));
        child<QLineEdit>(&dialog, "EDelim")->setText(QStringLiteral("$09"));
        // Seven digits go in and six are expected back, as the field cuts its text to six
        // characters.
        child<QLineEdit>(&dialog, "EGiveupAfter")->setText(QStringLiteral("1234567"));
        child<QSpinBox>(&dialog, "EHeaderH")->setValue(4);
        // Zero differs from the default of 300 and must come back as zero, not be taken for a
        // value that was never stored.
        child<QSpinBox>(&dialog, "EMaxLine")->setValue(0);
        child<QCheckBox>(&dialog, "cbUnQuote")->setChecked(true);
        dialog.reject();
    }
    TFBulkImporter dialog(nullptr, &storage);
    QCOMPARE(child<QLineEdit>(&dialog, "EDelim")->text(), QStringLiteral("$09"));
    QCOMPARE(child<QLineEdit>(&dialog, "EGiveupAfter")->text(), QStringLiteral("123456"));
    QCOMPARE(child<QSpinBox>(&dialog, "EHeaderH")->value(), 4);
    QCOMPARE(child<QSpinBox>(&dialog, "EMaxLine")->value(), 0);
    QCOMPARE(child<QCheckBox>(&dialog, "cbUnQuote")->isChecked(), true);
    // Before the dialog is shown, the stored type stands even though the file name ends in .xlsx.
    QCOMPARE(child<QComboBox>(&dialog, "EType")->currentText(), QStringLiteral("CSV"));
    // On showing, the kind follows the file name.
    child<QLabel>(&dialog, "LStatus")->setText(QStringLiteral("9"));
    // Showing also clears the status, which is why a text was put there just before.
    dialog.show();
    QCOMPARE(child<QComboBox>(&dialog, "EType")->currentText(), QStringLiteral("XLS"));
    QCOMPARE(child<QLabel>(&dialog, "LStatus")->text(), QString());
    dialog.close();
}

void TestBulkDialog::droppedFileIsNamedNotLoaded()
{
    RecordingNotifier notifier;
    // The content is no workbook, so a drop that tried to load it would raise an error; the empty
    // notifier at the end shows that none did.
    const QString first =
        BulkFixtures::writeFile(m_dir.path(), QStringLiteral("dropped.xls"), "not read");
    TFBulkImporter dialog;
    QMimeData mime;
    // With two files dropped the first one is taken. The second need not exist, as nothing opens
    // it.
    mime.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(QStringLiteral("/tmp/x.csv"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &drop);
    QCOMPARE(child<ui::ButtonEdit>(&dialog, "EFilename")->text(), first);
    QCOMPARE(child<QComboBox>(&dialog, "EType")->currentText(), QStringLiteral("XLS"));
    QCOMPARE(grid(dialog)->columnCount(), 0);
    QVERIFY(notifier.calls().isEmpty());
}

namespace {

// The texts a user reads on the window, by object: captions, hints and the title.
QMap<QString, QString> shownTexts(TFBulkImporter &dialog)
{
    QMap<QString, QString> texts;
    texts.insert(QStringLiteral("title"), dialog.windowTitle());
    // Labels are keyed by their place in the search, which follows the order of creation, so two
    // dialogs built alike give the same number to the same label.
    int label = 0;
    for (QLabel *l : dialog.findChildren<QLabel *>()) {
        // Left out because its text depends on what is loaded and not only on the language.
        if (l->objectName() != QLatin1String("LStatus"))
            texts.insert(QStringLiteral("label%1").arg(label++), l->text());
    }
    for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>()) {
        if (!b->text().isEmpty())
            texts.insert(b->objectName(), b->text());
    }
    for (QAction *a : dialog.findChildren<QAction *>()) {
        texts.insert(a->objectName() + QStringLiteral(".text"), a->text());
        texts.insert(a->objectName() + QStringLiteral(".hint"), a->toolTip());
    }
    for (QWidget *w : dialog.findChildren<QWidget *>()) {
        if (!w->toolTip().isEmpty())
            texts.insert(w->objectName() + QStringLiteral(".hint"), w->toolTip());
    }
    return texts;
}

} // namespace

void TestBulkDialog::everyTextInEnglish()
{
    // In English no French text is left on the window, and its messages follow.
    RecordingNotifier notifier;
    // One instance serves the whole program, so a change made here reaches each dialog built
    // afterwards.
    ui::LanguageManager &languages = ui::LanguageManager::instance();
    languages.setLanguageFolder(qEnvironmentVariable("MIRVO_SOURCE_DIR") + "/data/Langs");
    QMap<QString, QString> french;
    {
        // This dialog is built, read and destroyed before the switch, so its texts are the French
        // ones.
        TFBulkImporter dialog;
        french = shownTexts(dialog);
    }
    QString error;
    QVERIFY2(languages.setLanguage(QStringLiteral("en"), &error), qPrintable(error));
    {
        TFBulkImporter dialog;
        const QMap<QString, QString> english = shownTexts(dialog);
        // The keys must agree first: value() gives an empty text for an unknown key, and the loop
        // below would take that for a proper difference. A hint present in one language only also
        // shows up here.
        QCOMPARE(english.keys(), french.keys());
        // Words spelled alike in both languages, which may therefore stay equal.
        const QStringList sameInBoth{QStringLiteral("Type")};
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            if (it.value().isEmpty() || it.key().endsWith(QLatin1String("Copy1.hint")) ||
                it.key().endsWith(QLatin1String("Copydefinition1.hint")))
                continue; // an action's hint repeats its caption
            QVERIFY2(it.value() != french.value(it.key()) || sameInBoth.contains(it.value()),
                     qPrintable(it.key() + QStringLiteral(": ") + it.value()));
        }
        QCOMPARE(english.value(QStringLiteral("title")), QStringLiteral("Bulk importer"));
        prepareText(dialog,
                    BulkFixtures::writeFile(m_dir.path(), QStringLiteral("en.csv"), "a\n1\n"),
                    QStringLiteral(";"));
        clickFileButton(dialog, 1);
        // The status counts the header among the lines loaded, giving 2, while the import message
        // counts rows sent, giving 1.
        QCOMPARE(child<QLabel>(&dialog, "LStatus")->text(), QStringLiteral("2 lines loaded"));
        Events events;
        importThroughDoImport(dialog, events);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
                 QStringList{QStringLiteral("Import done, 1 line(s)")});
    }
    // Other dialogs expect French texts, so the language goes back before the test ends.
    QVERIFY(languages.setLanguage(ui::LanguageManager::French));
}

QTEST_MAIN(TestBulkDialog)
#include "tst_dialog.moc"
