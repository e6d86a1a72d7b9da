#include "bulkfixtures.h"

#include "import_engine/bulk/tfbulkimporter.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/buttonedit.h"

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

struct Events
{
    QStringList log;
    TBulkImporterStartCallback start()
    {
        return [this](const QString &file, const QString &tab) {
            log << QStringLiteral("start %1|%2").arg(QFileInfo(file).fileName(), tab);
        };
    }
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

// Shows the dialog modally through DoImport, clicks Import once it is up, then closes it.
void importThroughDoImport(TFBulkImporter &dialog, Events &events, int failAt = 0)
{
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
    void runCannotBeCutInto();
    void errorsReachTheUser_data();
    void errorsReachTheUser();
    void tooManyColumnsAreReported();
    void copyActions();
    void headerRowStyle();
    void settingsKeptBetweenOpenings();
    void droppedFileIsNamedNotLoaded();

private:
    QTemporaryDir m_dir;
};

void TestBulkDialog::reloadLoadsTheFile()
{
    RecordingNotifier notifier;
    const QString path = BulkFixtures::writeFile(m_dir.path(), QStringLiteral("r.csv"),
                                                 "Titre;Artiste,x;Prix\nA;B;1\n");
    TFBulkImporter dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Bulk importer"));
    prepareText(dialog, path);
    clickFileButton(dialog, 1);
    QCOMPARE(child<QLineEdit>(&dialog, "EDelim")->text(), QStringLiteral(";"));
    QAbstractItemModel *model = grid(dialog);
    QCOMPARE(model->columnCount(), 4);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("B.2 Artiste,x"));
    QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("artistex"));
    QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("2"));
    QVERIFY(notifier.calls().isEmpty());

    // Cells may be edited, keys included.
    QVERIFY(model->setData(model->index(0, 2), QStringLiteral("artist")));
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
    prepareText(dialog, QStringLiteral("/old/name.csv"), QStringLiteral(";"));
    QString offered;
    dialog.setFileChooser([&](QWidget *, const QString &current) {
        offered = current;
        return choose ? path : QString();
    });
    clickFileButton(dialog, 0);
    QCOMPARE(offered, QStringLiteral("/old/name.csv"));
    QCOMPARE(child<ui::ButtonEdit>(&dialog, "EFilename")->text(),
             choose ? path : QStringLiteral("/old/name.csv"));
    QCOMPARE(grid(dialog)->rowCount(), choose ? 3 : 0);
}

void TestBulkDialog::makeHeadersUniqueButton()
{
    RecordingNotifier notifier;
    TFBulkImporter dialog;
    prepareText(dialog,
                BulkFixtures::writeFile(m_dir.path(), QStringLiteral("u.csv"),
                                        "Total;total;;(€)\n1;2;3;4\n"),
                QStringLiteral(";"));
    clickFileButton(dialog, 1);
    QTest::mouseClick(child<QPushButton>(&dialog, "bMakeHeadersUnique"), Qt::LeftButton);
    QAbstractItemModel *model = grid(dialog);
    QStringList keys;
    for (int c = 1; c < model->columnCount(); ++c)
        keys << model->index(0, c).data().toString();
    QCOMPARE(keys, (QStringList{"total", "total1", "col", "col1"}));
}

void TestBulkDialog::importSendsRowsAfterTheHeader()
{
    RecordingNotifier notifier;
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
    QCOMPARE(events.log, (QStringList{"start sales.xlsx|Ventes",
                                      "post 1 {\"titre\":\"A\",\"artiste\":\"X\",\"prix\":\"1\"}",
                                      "post 2 {\"titre\":\"B\",\"artiste\":\"\",\"prix\":\"2\"}",
                                      "stop true"}));
    QCOMPARE(child<QLabel>(&dialog, "LStatus")->text(), QStringLiteral("2"));
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
             QStringList{"Import done, 2 line(s)"});
}

void TestBulkDialog::importWithNothingLoaded()
{
    RecordingNotifier notifier;
    TFBulkImporter dialog;
    Events events;
    importThroughDoImport(dialog, events);
    QCOMPARE(events.log, (QStringList{"start |", "stop true"}));
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
             QStringList{"Import done, 0 line(s)"});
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
    bool buttonEnabled = true;
    bool stillVisible = false;
    QTimer::singleShot(0, &dialog, [&] {
        QTest::mouseClick(child<QPushButton>(&dialog, "bImport"), Qt::LeftButton);
        dialog.close();
    });
    dialog.DoImport([&](const QString &, const QString &) { log << "start"; },
                    [&](int n, const QString &) {
                        log << QStringLiteral("post %1").arg(n);
                        if (n == 1) {
                            buttonEnabled = child<QPushButton>(&dialog, "bImport")->isEnabled();
                            dialog.bImportClick();
                            dialog.close();
                            stillVisible = dialog.isVisible();
                        }
                    },
                    [&](bool ok) { log << (ok ? "stop true" : "stop false"); });
    QVERIFY(!buttonEnabled);
    QVERIFY(stillVisible);
    QCOMPARE(log, (QStringList{"start", "post 1", "post 2", "stop true"}));
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
             QStringList{"Import done, 2 line(s)"});
}

void TestBulkDialog::errorsReachTheUser_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("failAt");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("empty file, no delimiter") << QByteArray() << 0 << "is empty" << QStringList{};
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
    prepareText(dialog, BulkFixtures::writeFile(m_dir.path(), QStringLiteral("p.csv"), content));
    clickFileButton(dialog, 1);
    Events events;
    if (failAt > 0)
        importThroughDoImport(dialog, events, failAt);
    QCOMPARE(events.log, log);
    const QStringList errors = notifier.texts(RecordingNotifier::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(error), qPrintable(errors.first()));
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message), QStringList{});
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
        QStringList{"Only the first 201 columns were loaded: line 2 has data up to column 250."});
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
        const QVariant font = model->index(row, 1).data(Qt::FontRole);
        QCOMPARE(font.isValid() && font.value<QFont>().bold(), row == 1);
    }
}

void TestBulkDialog::settingsKeptBetweenOpenings()
{
    RecordingNotifier notifier;
    QSettings storage(m_dir.filePath(QStringLiteral("dialog.ini")), QSettings::IniFormat);
    {
        TFBulkImporter dialog(nullptr, &storage);
        QCOMPARE(child<QSpinBox>(&dialog, "EMaxLine")->value(), 300);
        QCOMPARE(child<QSpinBox>(&dialog, "EHeaderH")->value(), 1);
        child<ui::ButtonEdit>(&dialog, "EFilename")->setText(QStringLiteral("/data/book.xlsx"));
        child<QComboBox>(&dialog, "EType")->setCurrentText(QStringLiteral("CSV"));
        child<QLineEdit>(&dialog, "EDelim")->setText(QStringLiteral("$09"));
        child<QLineEdit>(&dialog, "EGiveupAfter")->setText(QStringLiteral("1234567"));
        child<QSpinBox>(&dialog, "EHeaderH")->setValue(4);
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
    QCOMPARE(child<QComboBox>(&dialog, "EType")->currentText(), QStringLiteral("CSV"));
    // On showing, the kind follows the file name.
    child<QLabel>(&dialog, "LStatus")->setText(QStringLiteral("9"));
    dialog.show();
    QCOMPARE(child<QComboBox>(&dialog, "EType")->currentText(), QStringLiteral("XLS"));
    QCOMPARE(child<QLabel>(&dialog, "LStatus")->text(), QString());
    dialog.close();
}

void TestBulkDialog::droppedFileIsNamedNotLoaded()
{
    RecordingNotifier notifier;
    const QString first =
        BulkFixtures::writeFile(m_dir.path(), QStringLiteral("dropped.xls"), "not read");
    TFBulkImporter dialog;
    QMimeData mime;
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

QTEST_MAIN(TestBulkDialog)
#include "tst_dialog.moc"
