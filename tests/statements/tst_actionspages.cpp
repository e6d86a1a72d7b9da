// The actions page and the log page of the statements wizard, offscreen: the option rule, the
// sorted export descriptions, and a run of the actions over the real printed statement of a
// calculated example, its log, its files and its queued e-mails.
#include "statements/actionslogpage.h"
#include "statements/actionspage.h"
#include "statements/imprimerdecompte.h"
#include "statements/printedstatementhost.h"
#include "statements/statementactions.h"
#include "tests/statements/statementrundb.h"
#include "tests/support/testhttpsserver.h"

#include "core/tdmtesmaro.h"
#include "core/translations.h"
#include "core/zandorel.h"

#include "platform/db/result.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/buttonedit.h"
#include "platform/ui/languagemanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The content is raw bytes, so callers spell accents as UTF-8 escapes: \xc3\xa9 is one "é".
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// Saves a page as a user would see it, when MIRVO_SCREENSHOTS names a folder.
void screenshot(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("MIRVO_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    widget.resize(1280, 800);
    widget.show();
    // Pending layout and paint events must run first, or the grab could show the page before it is
    // laid out at its new size.
    QApplication::processEvents();
    widget.grab().save(QDir(folder).filePath(name));
}

} // namespace

// Two tests need only widgets; the other two need the test server and skip without it. Each slot
// builds its own pages and databases, but the language manager and the account client are shared
// by the whole process, so the tests that change them put back what could disturb the next one.
class TestActionsPages : public QObject
{
    Q_OBJECT

private slots:
    void optionRule();
    void runOnThePrintedStatement();
    void pagesInEnglish();
    void payDecisionReachesTheStatement();
};

void TestActionsPages::optionRule()
{
    QTemporaryDir folder;
    // The Zeta description is written first, yet Alpha must head the list.
    writeFile(folder.filePath(QStringLiteral("z.fed")),
              "<?xml version=\"1.0\"?>\n<r><format name=\"Zeta\" type=\"csv\" delim=\";\"/></r>");
    writeFile(folder.filePath(QStringLiteral("a.fed")),
              "<?xml version=\"1.0\"?>\n<r><format name=\"Alpha\" type=\"xls\"/></r>");
    RecordingNotifier notifier;
    ActionsPage page;
    page.ChargerFormatsExport(folder.path(), notifier);
    QCOMPARE(page.cbFormatsExport->count(), 2);
    QCOMPARE(page.cbFormatsExport->itemText(0), QStringLiteral("Alpha"));
    // Loading two descriptions chooses neither: the file name stays empty until an entry is
    // selected.
    QCOMPARE(page.formatFile(), QString());
    QVERIFY(!page.nextEnabled());
    QVERIFY(!page.cbFormatsExport->isEnabled());
    QVERIFY(!page.EPdfPath->isEnabled());
    QVERIFY(!page.ckVirementsBancaires->isEnabled());
    // Counting starts after the formats are loaded, so only the ticks below count: PDF on, CSV on,
    // PDF off, CSV off, closure on, which makes 5.
    int changes = 0;
    connect(&page, &ActionsPage::optionsChanged, this, [&changes] { ++changes; });
    page.ckExportPDF->setChecked(true);
    QVERIFY(page.EPdfPath->isEnabled());
    QVERIFY(!page.cbFormatsExport->isEnabled());
    QVERIFY(page.nextEnabled());
    page.ckExportCSV->setChecked(true);
    QVERIFY(page.cbFormatsExport->isEnabled());
    page.ckExportPDF->setChecked(false);
    page.ckExportCSV->setChecked(false);
    page.ckCloturer->setChecked(true);
    // Closure alone is enough to go on, though it needs no output folder.
    QVERIFY(page.nextEnabled());
    QVERIFY(!page.EPdfPath->isEnabled());
    QCOMPARE(changes, 5);
    page.cbFormatsExport->setCurrentIndex(1);
    // Entry 1 is Zeta, and the page gives its file name without the folder.
    QCOMPARE(page.formatFile(), QStringLiteral("z.fed"));
    // Withdrawing closure must also clear the tick set above, or a disabled box would still ask
    // for it.
    page.setClosureAvailable(false);
    QVERIFY(!page.ckCloturer->isEnabled());
    QVERIFY(!page.ckCloturer->isChecked());
    QVERIFY(!page.ckCloturer->toolTip().isEmpty());
}

// Prints, exports, mails and uploads the statements of three beneficiaries in one run, then checks
// each result where it lands: the log, the output folder, the HTTPS server's requests and the
// tasks table.
void TestActionsPages::runOnThePrintedStatement()
{
    // The check comes before StatementRunDb, whose constructor creates its database from that
    // template.
    if (!PreparationTestDb::schemaTemplateAvailable())
        QSKIP("no test server with the schema template");
    StatementRunDb run({QStringLiteral("example7.sql")});
    QVERIFY2(run.isValid(), qPrintable(run.error()));
    // Run 3 gets its row before the calculation uses that number. Contact 71 serves all three
    // beneficiaries below, and the society's debug address is the one the queued e-mail is
    // expected to carry.
    QCOMPARE(run.exec(QStringLiteral(
                 "INSERT INTO calculations (idcalculation) VALUES (3);"
                 "INSERT INTO public.annuaire (idannuaire, fullname, email) VALUES "
                 "(71, 'Personne 71', 'p71@example.net');"
                 "UPDATE societes SET smtphost = 'smtp.example.org', smtpdebugemailaddress = "
                 "'test@example.org', smtpfromemailaddress = 'releves@example.org'")),
             QString());
    QCOMPARE(run.calculate(QStringLiteral("{71,72,73}"), QStringLiteral("2024-06-30"), 3), QString());
    RecordingNotifier notifier;
    Translations translations(run.connection(), notifier);
    translations.open();
    translations.LoadTranslationsCsv(qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data"));

    QTemporaryDir program;
    QTemporaryDir output;
    writeFile(program.filePath(QStringLiteral("detail.fed")),
              "<?xml version=\"1.0\"?>\n<r><format name=\"D\xc3\xa9tail\" type=\"csv\" delim=\";\"/>"
              "<statement filename=\"%nombenef%_%datefin%\"><field name=\"nomcontrat\" pos=\"1\" "
              "header=\"Contrat\"/><field name=\"qte\" pos=\"2\" header=\"Qt\xc3\xa9\"/></statement></r>");

    ActionsPage page;
    page.ChargerFormatsExport(program.path(), notifier);
    page.setOutputFolder(output.path());
    page.ckExportPDF->setChecked(true);
    page.ckExportCSV->setChecked(true);
    page.ckEnvoyerParEmail->setChecked(true);
    page.ckExportCSVAllInOne->setChecked(true);
    page.ckExportExcel->setChecked(true);
    page.ckDeposerSurTesmaro->setChecked(true);
    // An entry has to be selected explicitly, since the settings below take their description from
    // page.formatFile().
    page.cbFormatsExport->setCurrentIndex(0);
    page.setClosureAvailable(false);
    screenshot(page, QStringLiteral("actions_page.png"));

    ImprimerDecompte printer(run.connection(), translations, notifier);
    ImprimerDecompte::Options printOptions;
    printOptions.subtitle = QStringLiteral("Premier semestre 2024");
    printOptions.subtitleEn = QStringLiteral("First half 2024");
    printOptions.statementDate = QStringLiteral("15/07/2024");
    printOptions.dateMax = QDate(2024, 6, 30);
    // The printer and the exports share the page's folder, so one listing at the end finds both
    // kinds of file.
    printOptions.pdfFolder = page.outputFolder();
    printer.setOptions(printOptions);
    PrintedStatementHost host(printer);

    // The account service: the tests' HTTPS server.
    TestHttpsServer server;
    QCOMPARE(server.start(), QString());
    // The client is a single instance for the process. It is pointed at the local server and given
    // that server's certificates, so that the HTTPS connection can be verified.
    Zandorel &client = Zandorel::instance();
    client.ApiV0Url = client.ApiV1Url = server.baseUrl();
    client.ApiV0Port = client.ApiV1Port = server.port();
    client.CaCertificates = server.caCertificates();
    // The provider hands out a fixed token and reports success, so no sign-in takes place.
    client.BearerProvider = [](bool) {
        Zandorel::instance().BearerToken = QStringLiteral("tok");
        return true;
    };
    // Realm 4 is the one that each row below names in idrealm.
    server.setReply("GET", "/v3/realms",
                    {200, "{\"data\": [{\"idrealm\": 4, \"name\": \"Label\", \"pricetag\": null}]}"});
    server.setReply("PUT", "/v3/users", {200, "{\"response\": true}"});
    server.setReply("PUT", "/v3/file/upload", {200, "{\"response\": true}"});
    TDMTesmaro realms;

    ActionsLogPage log;
    StatementExports::Settings settings{program.path(), page.formatFile(), page.outputFolder(),
                                        QDate(), QDate(2024, 6, 30), true, false, 3};
    // The upload must ask the actions whether they were interrupted, but the actions take the
    // upload in their constructor. The lambda therefore captures this pointer by reference, and it
    // must be set before run(), because the lambda dereferences it without a check.
    StatementActions *running = nullptr;
    TesmaroUpload upload(run.connection(), realms, client,
                         {QDate(), QDate(2024, 6, 30), printOptions.subtitle, printOptions.subtitleEn, 3},
                         log.uploadReceivers([&running] { return running->interrupted(); }));
    StatementActions actions(run.connection(), notifier, host, page.options(), settings,
                             log.receivers(), &upload);
    running = &actions;
    connect(&log, &ActionsLogPage::interruptRequested, this, [&actions] { actions.interrupt(); });
    QList<ActionRow> rows;
    for (const int benef : {71, 72, 73}) {
        ActionRow row;
        // The size is read before the row is appended, so the indexes are 0, 1 and 2.
        row.index = int(rows.size());
        row.idbeneficiaire = benef;
        row.idsociete = 1;
        row.nom = QStringLiteral("B%1").arg(benef);
        row.nomsociete = QStringLiteral("Label");
        row.idrealm = 4;
        row.idannuaires = QStringLiteral("{71}");
        rows << row;
    }
    log.setRunning(true);
    const StatementActions::Outcome outcome = actions.run(rows);
    log.setRunning(false);
    QCOMPARE(int(outcome), int(StatementActions::Outcome::AllDone));
    const QString text = log.mLog2->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("B71 (71) soc=1 : PMECK")), qPrintable(text));
    int uploads = 0;
    // Each comparison adds 1 or 0. Three beneficiaries with three files make 9; uploading the
    // combined file too would make 10.
    for (const TestHttpsServer::Request &request : server.requests())
        uploads += request.target == "/v3/file/upload";
    QCOMPARE(uploads, 9); // a PDF, a workbook and a delimited file for each
    // The provider is cleared because the client outlives this test.
    client.BearerProvider = nullptr;
    // The bar ends on the number of rows.
    QCOMPARE(log.pb2->value(), 3);
    screenshot(log, QStringLiteral("actions_log.png"));

    const QStringList files = QDir(output.path()).entryList(QDir::Files);
    QCOMPARE(files.filter(QStringLiteral(".pdf")).size(), 3);
    QCOMPARE(files.filter(QStringLiteral(".xlsx")).size(), 3);
    QCOMPARE(files.filter(QStringLiteral(".csv")).size(), 4); // three and the combined one
    QVERIFY(files.contains(QStringLiteral("Statements_AllInOne.csv")));
    // Five bytes are enough to recognise a PDF by its "%PDF-" header without fetching the whole
    // attachment. The order by idtask makes row 0 the first e-mail queued.
    const db::Result tasks = run.connection().exec(QStringLiteral(
        "SELECT attributes, substring(attachment2 from 1 for 5), attachment2filename FROM tasks "
        "ORDER BY idtask"));
    QCOMPARE(tasks.rowCount(), 3);
    QCOMPARE(tasks.toBytes(0, 1), QByteArray("%PDF-"));
    // The attachment's name must be that of a file the run left in the output folder.
    QVERIFY(files.contains(tasks.text(0, 2)));
    QVERIFY(tasks.text(0, 0).contains(QStringLiteral("\"smtp.to\":\"B71 <test@example.org>\"")));
    QVERIFY(tasks.text(0, 0).contains(QStringLiteral("\"smtp.password\":\"\"")));
}

void TestActionsPages::pagesInEnglish()
{
    ui::LanguageManager &languages = ui::LanguageManager::instance();
    languages.setLanguageFolder(qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data/Langs"));
    QVERIFY(languages.setLanguage(QStringLiteral("en")));
    ActionsPage page;
    ActionsLogPage log;
    page.ckExportExcel->setChecked(true);
    screenshot(page, QStringLiteral("actions_page_en.png"));
    // The English texts are collected first and compared only after French is back. A failed
    // comparison leaves the function at once, and would otherwise leave English on for the next
    // test.
    const QStringList english{page.ckExportPDF->text(), page.ckEnvoyerParEmail->text(),
                              page.ckVirementsBancaires->toolTip(), log.BInterruptExports->text()};
    QVERIFY(languages.setLanguage(ui::LanguageManager::French));
    QCOMPARE(english, QStringList({"PDF export", "Send by e-mail",
                                   "Bank transfers are not available yet", "Interrupt"}));
    // The log page was built in English and is still open, so this shows that a language change
    // reaches existing widgets.
    QCOMPARE(log.BInterruptExports->text(), QStringLiteral("Interrompre"));
}

// The summary's "Pay ?" has three values; the printed statement must get the one chosen.
void TestActionsPages::payDecisionReachesTheStatement()
{
    if (!PreparationTestDb::schemaTemplateAvailable())
        QSKIP("no test server with the schema template");
    StatementRunDb run({QStringLiteral("example7.sql")});
    QVERIFY2(run.isValid(), qPrintable(run.error()));
    // This test calls the print host directly, without the actions, so it needs neither contacts
    // nor mail settings.
    QCOMPARE(run.exec(QStringLiteral("INSERT INTO calculations (idcalculation) VALUES (3)")),
             QString());
    QCOMPARE(run.calculate(QStringLiteral("{71}"), QStringLiteral("2024-06-30"), 3), QString());
    RecordingNotifier notifier;
    Translations translations(run.connection(), notifier);
    translations.open();
    translations.LoadTranslationsCsv(qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data"));
    QTemporaryDir output;
    ImprimerDecompte printer(run.connection(), translations, notifier);
    ImprimerDecompte::Options options;
    options.statementDate = QStringLiteral("15/07/2024");
    options.dateMax = QDate(2024, 6, 30);
    options.pdfFolder = output.path();
    printer.setOptions(options);
    PrintedStatementHost host(printer);
    QMap<int, QString> texts;
    // Both passes print the same beneficiary from the same calculation, so a difference between
    // the two texts comes from the decision: 1 pays, -1 does not.
    for (const int decision : {-1, 1}) {
        ActionRow row;
        row.idbeneficiaire = 71;
        row.idsociete = 1;
        row.nom = QStringLiteral("B71");
        row.doWePay = decision;
        // An empty path means that printing failed; the check then shows the errors the notifier
        // recorded.
        const QString pdf = host.ImprimerDecompte(row, QStringLiteral("P"));
        QVERIFY2(!pdf.isEmpty(), qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join('\n')));
        QProcess text;
        // The "-" sends the extracted text to standard output. The pdftotext program must be on
        // the path, or the next check fails.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000) && text.exitCode() == 0);
        texts.insert(decision, QString::fromUtf8(text.readAllStandardOutput()));
        // The file goes before the next pass, so the second text cannot be read from the first
        // PDF.
        QFile::remove(pdf);
    }
    // Paid, the statement ends on its net total; "Ne pas payer" leaves it out.
    QVERIFY(texts.value(1).contains(QStringLiteral("Total net")));
    // A missing key would give an empty text and pass here, but the checks in the loop guarantee
    // that both texts were stored.
    QVERIFY(!texts.value(-1).contains(QStringLiteral("Total net")));
}

// The macro's main creates the QApplication that the widgets need. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestActionsPages)
#include "tst_actionspages.moc"
