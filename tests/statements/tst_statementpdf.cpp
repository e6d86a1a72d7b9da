/*
 * Checks printed royalty statements end to end. Each database test loads SQL scripts into a fresh
 * schema, applies optional changes, runs the calculation, and only then builds an ImprimerDecompte
 * on the same connection. Most tests write a PDF, turn it back into text and look for whole
 * printed rows, so a change in the calculation, the layout or the number formats can fail them.
 * Others inspect the drawing operations, the preview outline or the static helpers directly. The
 * members are rebuilt around every test, and setUp must succeed before printer is called, because
 * it creates the translations that printer dereferences.
 */
#include "statements/imprimerdecompte.h"
#include "tests/core/preparationtestdb.h"

#include "core/translations.h"

#include "platform/notifier/recordingnotifier.h"
#include "platform/report/previewdialog.h"
#include "platform/report/reportdocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// The printed statement of the worked examples on the throw-away server: the engine's run,
// then the PDF read back with pdftotext, in French and in English; the actions and errors.
class TestStatementPdf : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    // Qt Test pairs this slot with workedExamples by its `_data` suffix and runs the test once for
    // each row, so the two names must change together.
    void workedExamples_data();
    void workedExamples();
    void modesAndDraft();
    void layoutOptions_data();
    void layoutOptions();
    void groupBackgrounds();
    void actions();
    void paymentsAfterAClosure();
    void smallFunctions();

private:
    // A database with the statement functions, the common fixtures and one example,
    // calculated for the beneficiaries until `dateMax`.
    bool setUp(const QString &example, const QString &benefs, const QString &extra = QString());
    // Needs a successful setUp first. The caller owns the result and must let it go before cleanup
    // releases the connection, translations and notifier it was built with.
    std::unique_ptr<ImprimerDecompte> printer();
    static QString pdfText(const QString &pdf);

    std::unique_ptr<PreparationTestDb> m_db;
    std::unique_ptr<RecordingNotifier> m_notifier;
    std::unique_ptr<Translations> m_translations;
    std::unique_ptr<QTemporaryDir> m_folder;
    // Why setUp returned false. PreparationTestDb::exec reports success as an empty string, so the
    // value means something only after a failure.
    QString m_error;
};

namespace {

// Empty when the variable is unset. Paths then start at the file system root, and setUp reports
// the first script it cannot read.
QString sourceDir()
{
    return qEnvironmentVariable("MIRVO_SOURCE_DIR");
}

// An unreadable file and an empty one both give an empty string. setUp treats either as an error,
// so a script must not be empty.
QString readSource(const QString &relative)
{
    QFile file(sourceDir() + QLatin1Char('/') + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The PDF's text with runs of blanks made one.
QString squeezed(QString text)
{
    // Besides spaces and tabs this takes in the no-break space and the narrow no-break space,
    // which French formatting puts inside numbers and before signs. Line breaks are left alone, so
    // text from two printed rows never joins up into a false match.
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\x{00a0}\\x{202f}]+"));
    return text.replace(blanks, QStringLiteral(" "));
}

// MIRVO_STATEMENT_PDF_FOLDER keeps the PDFs of the cases, to look at them.
void keepPdf(const QString &path, QString name = QString())
{
    // The PDFs live in a temporary folder that goes away with the test, so the copy is made while
    // the test still runs. QFile::copy does not replace an existing file: a PDF kept from an
    // earlier run under the same name stays as it was.
    const QString keep = qEnvironmentVariable("MIRVO_STATEMENT_PDF_FOLDER");
    // The name falls back on the data row's tag, so a test without data rows has to pass its own
    // name, as modesAndDraft does with "draft".
    if (name.isEmpty())
        name = QString::fromUtf8(QTest::currentDataTag());
    if (!keep.isEmpty())
        QFile::copy(path, QDir(keep).filePath(name + QStringLiteral(".pdf")));
}

} // namespace

// m_db is null when init found no schema template. Every test that uses the database goes through
// this check before setUp dereferences the pointer.
#define REQUIRE_DB() REQUIRE_SCHEMA_DATABASE(m_db.get())

// Qt Test calls this before every test and every data row, so changes one row makes to contracts,
// rates or configuration never reach the next.
void TestStatementPdf::init()
{
    m_notifier = std::make_unique<RecordingNotifier>();
    m_folder = std::make_unique<QTemporaryDir>();
    if (PreparationTestDb::schemaTemplateAvailable())
        m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
}

void TestStatementPdf::cleanup()
{
    // The translations were built on the connection and the notifier, so they go first, before
    // either of those is released.
    m_translations.reset();
    m_db.reset();
    m_notifier.reset();
    m_folder.reset();
}

// The order matters: the statement functions, the common fixtures, the example's own data, then
// `extra`, and last the calculation. Since `extra` runs before the engine, a rate or sale changed
// there shows in the calculated amounts and not just in the layout.
bool TestStatementPdf::setUp(const QString &example, const QString &benefs, const QString &extra)
{
    // Put in front of every script because the scripts and the `extra` statements use unqualified
    // table names.
    const QString path = QStringLiteral("SET search_path = mirvo, public;\n");
    for (const QString &script :
         {QStringLiteral("data/sql/decomptes-new.sql"), QStringLiteral("data/sql/decomptes-1.0.sql"),
          QStringLiteral("tests/fixtures/statements/common.sql"),
          QStringLiteral("tests/fixtures/statements/") + example}) {
        const QString text = readSource(script);
        if (text.isEmpty()) {
            m_error = QStringLiteral("cannot read ") + script;
            return false;
        }
        m_error = m_db->exec(path + text);
        if (!m_error.isEmpty()) {
            m_error = script + QStringLiteral(": ") + m_error;
            return false;
        }
    }
    // With no `extra` the assignment is skipped, and m_error keeps the empty string left by the
    // last successful script.
    if (!extra.isEmpty() && !(m_error = m_db->exec(path + extra)).isEmpty())
        return false;
    // Calls on the connection report failure by exception, unlike the exec above. Turning it into
    // m_error lets QVERIFY2 in the calling test print the reason.
    try {
        // `benefs` is a PostgreSQL array literal such as {31,32}. The period ends on the same day
        // as the dateMax set in printer, and the two must stay equal for the statement to match
        // the calculated run.
        m_db->connection().exec(QStringLiteral(
                                    "SELECT processdecomptesnew('%1', '{}', false, '1900-01-01', "
                                    "'2024-12-31')")
                                    .arg(benefs));
        m_translations = std::make_unique<Translations>(m_db->connection(), *m_notifier);
        m_translations->open();
        m_translations->LoadTranslationsCsv(sourceDir() + QStringLiteral("/data"));
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

std::unique_ptr<ImprimerDecompte> TestStatementPdf::printer()
{
    auto result =
        std::make_unique<ImprimerDecompte>(m_db->connection(), *m_translations, *m_notifier);
    // These values come back in the checks: the subtitles in the French and English headings, the
    // date as "Le 15/01/2025", and dateMax as 20241231 in the file names.
    ImprimerDecompte::Options options;
    options.subtitle = QStringLiteral("Second semestre 2024");
    options.subtitleEn = QStringLiteral("Second half 2024");
    options.statementDate = QStringLiteral("15/01/2025");
    options.dateMax = QDate(2024, 12, 31);
    options.pdfFolder = m_folder->path();
    result->setOptions(options);
    result->setProgramVersion(QStringLiteral("8.013d"));
    return result;
}

QString TestStatementPdf::pdfText(const QString &pdf)
{
    QProcess text;
    // `-layout` keeps the cells of a printed row on one text line, which is what lets a test match
    // a whole row as one string. The final `-` sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A tool that is absent, too slow or failing yields a text that holds none of the expected
    // strings. A check that a string is absent would still pass on it, so such checks need an
    // expected string beside them.
    if (!text.waitForFinished(30000) || text.exitCode() != 0)
        return QStringLiteral("pdftotext failed");
    return squeezed(QString::fromUtf8(text.readAllStandardOutput()));
}

void TestStatementPdf::workedExamples_data()
{
    QTest::addColumn<QString>("example");
    QTest::addColumn<QString>("benefs");
    QTest::addColumn<int>("idsoc");
    QTest::addColumn<int>("idbenef");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QStringList>("expected");

    // The figures tie together: the contributions 19.44 + 4.32 + 6.48 + 1.44 make 31.68, and
    // 140.80 - 30.72 + 45.00 - 31.68 gives the contract total of 123.40.
    QTest::newRow("2, reserves and mechanical rights")
        << "example2.sql" << "{2}" << 1 << 2 << false
        << QStringList{"Relevé de droits", "Second semestre 2024", "Le 15/01/2025",
                       "Beta 123,40 1/1 123,40 0,00 0,00 123,40 * 0,00 123,40",
                       "Total (global) 123,40 €", "Beta - 30,72 € - 31,68 € - 17,40 € + 45,00 €",
                       "Solde à mettre en paiement 123,40 €", "Montant brut 123,40 €",
                       "Total net 123,40 €", "Cotisation SDRM France 972,0000 € x 2,00 % -19,4400 €",
                       "Cotisation SDRM Etranger 432,0000 € x 1,00 % -4,3200 €",
                       "Cotisation SDRM France 324,0000 € x 2,00 % -6,4800 €",
                       "Cotisation SDRM Etranger 144,0000 € x 1,00 % -1,4400 €",
                       "Sous-total contrat 140,8000 €", "Réserves retenues (20,00 %) -30,7200 €",
                       "Réserves libérées 45,0000 €", "Total cotisations SDRM -31,6800 €",
                       "Total contrat 123,4000 €", "Page 1 / 3", "Page 3 / 3"};
    // Same data and amounts as the row above, so only the language, the place of the currency sign
    // and the separators differ: "123,40 €" becomes "€ 123.40".
    QTest::newRow("2 in English")
        << "example2.sql" << "{2}" << 1 << 2 << true
        << QStringList{"Royalty summary", "Second half 2024", "15/01/2025",
                       "Beta 123.40 1/1 123.40 0.00 0.00 123.40 * 0.00 123.40",
                       "Balance to be paid € 123.40", "Net total € 123.40",
                       "Mechanical rights France € 972.0000 x 2.00 % -€ 19.4400",
                       "Contract total € 123.4000", "Page 3 / 3"};
    // Ann's two contracts are netted: K1 gives 100 - 150 = -50, K2 gives 100 - 10 = 90, together
    // 40. VAT adds 4.00. The levies are taken on 98.25 % of 40, for example 6.80 % of 39.30 =
    // 2.67. Then 44.00 - 2.67 - 0.94 - 0.20 = 40.19, and the 5.00 movement brings the net to
    // 45.19.
    QTest::newRow("3, cross-collateralised, levies and VAT")
        << "example3.sql" << "{31,32}" << 3 << 31 << false
        << QStringList{"K1 200,00 1/2 100,00 -150,00 0,00 -50,00 B 0,00 0,00",
                       "K2 150,00 2/3 100,00 0,00 10,00 90,00 B 0,00 40,00",
                       "Total 350,00 200,00 -150,00 10,00 40,00 0,00 40,00",
                       "30/09/2024 K2 - 10,00 €", "Total des versements par contrat 10,00 €",
                       "Montant HT 40,00 €", "TVA 10,00 % + 4,00 €", "Montant brut 44,00 €",
                       "CSG (6,80 % / 98,25 %) - 2,67 €", "CSG déductible (2,40 % / 98,25 %) - 0,94 €",
                       "RDS (0,50 % / 98,25 %) - 0,20 €", "Sous-total net 40,19 €",
                       "15/10/2024 + 5,00 €", "Total net 45,19 €", "Total contrat 200,0000 €",
                       "Total contrat 150,0000 €"};
    // The same contract K1 seen from the other beneficiary: his half is also 100, but -300 brings
    // it to -200. The balance carried forward is -130, so the amount to pay is printed as 0.00.
    QTest::newRow("3, Bob carries his balance: no message, no total net")
        << "example3.sql" << "{31,32}" << 3 << 32 << false
        << QStringList{"K1 200,00 1/2 100,00 -300,00 0,00 -200,00 B -130,00 0,00",
                       "Solde à reporter -130,00 €", "Total (global) 0,00 €"};
    // VAT and withholding tax are both taken on the 70.00 before tax: 20 % adds 14.00 and 15 %
    // removes 10.50, which leaves 73.50.
    QTest::newRow("9, child merged, foreign company")
        << "example9.sql" << "{5}" << 4 << 5 << false
        << QStringList{"Main deal 100,00 1/1 100,00 -30,00 0,00 70,00 * 0,00 70,00",
                       "Montant HT 70,00 €", "TVA 20,0 % + 14,00 €",
                       "Retenue à la source 15,00 % - 10,50 €", "Sous-total 73,50 €",
                       "Montant brut 73,50 €", "Cotisations salariales (maladie) : 0,00 % 0,00 €",
                       "Total net 73,50 €", "Total contrat 100,0000 €"};
    QTest::newRow("9 in English")
        << "example9.sql" << "{5}" << 4 << 5 << true
        << QStringList{"VAT 20,0 % + € 14.00", "Withholding tax 15.00 % - € 10.50",
                       "Net total € 73.50"};
}

void TestStatementPdf::workedExamples()
{
    QFETCH(QString, example);
    QFETCH(QString, benefs);
    QFETCH(int, idsoc);
    QFETCH(int, idbenef);
    QFETCH(bool, english);
    QFETCH(QStringList, expected);
    REQUIRE_DB();
    // The language comes from the data, not from a printer option: both flags are set on all rows
    // before the calculation runs.
    QVERIFY2(setUp(example, benefs,
                   english ? QStringLiteral("UPDATE beneficiaires SET enanglais = true; "
                                            "UPDATE public.annuaire SET wantsenglish = true")
                           : QString()),
             qPrintable(m_error));
    auto statement = printer();
    // Works on a copy of the options printer has set, so the subtitles, dates and folder are kept
    // and only the mode changes.
    statement->setOptions([&] {
        ImprimerDecompte::Options o = statement->options();
        o.mode = QStringLiteral("Détaillé");
        return o;
    }());
    QString error;
    const QString path = statement->writePdf(idsoc, idbenef, 0, QString(), &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    const QString text = pdfText(path);
    keepPdf(path);
    // Each string is searched for on its own, so the order of the list does not matter. On failure
    // the message carries the missing string and the whole text of the PDF.
    for (const QString &line : expected)
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral("\n---\n") + text));
    // A statement that prints normally must not raise a message to the user.
    QVERIFY(m_notifier->calls().isEmpty());
}

void TestStatementPdf::layoutOptions_data()
{
    QTest::addColumn<QString>("example");
    QTest::addColumn<QString>("benefs");
    QTest::addColumn<int>("idbenef");
    QTest::addColumn<QString>("extra");   // run before the calculation
    QTest::addColumn<QString>("options"); // the mode; rate0: zero rates shown; amount0: hidden
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");

    // Example 3: Ann's contracts K1 (v21, 100 units, 2000.00) and K2 (v22), base 2, 10 %.
    const QString three = QStringLiteral("example3.sql");
    const QString both = QStringLiteral("{31,32}");
    // 100 units at a base price of 20.00 make 2000.00, and 10 % of that is the 200.00 printed on
    // the line.
    QTest::newRow("detailed: date and country columns")
        << three << both << 31 << QString() << "Détaillé"
        << QStringList{"Source Date Pays Canal", "01/08/2024 France", "20,0000 € 10,00 % 200,0000 €"}
        << QStringList{};
    QTest::newRow("date hidden by the configuration")
        << three << both << 31 << "UPDATE config SET hidedateonstatement = true" << "Détaillé"
        << QStringList{"Source Pays Canal", "30/09/2024 K2 - 10,00 €"}
        << QStringList{"Source Date", "01/08/2024"};
    QTest::newRow("compact: its own heading, no unit price at base 2")
        << three << both << 31 << QString() << "Compact"
        << QStringList{"Source Canal", "100 10,00 % 200,0000 € 2 000,0000 €"}
        << QStringList{"Source Date", "Pays", "20,0000 €"};
    // The changed payment is picked by its amount, 10, so the fixture must keep that amount for
    // this row and the next to work.
    QTest::newRow("contract name hidden on a payment")
        << three << both << 31
        << "UPDATE mvtsfin SET libelle = 'Avance', hidectrnameonstatement = true "
           "WHERE montant = 10"
        << "Détaillé" << QStringList{"30/09/2024 Avance 10,00 €"} << QStringList{"K2 - Avance"};
    QTest::newRow("contract name shown on a payment")
        << three << both << 31 << "UPDATE mvtsfin SET libelle = 'Avance' WHERE montant = 10"
        << "Détaillé" << QStringList{"30/09/2024 K2 - Avance 10,00 €"} << QStringList{};
    // K2 at 0 %: its line is hidden unless asked for.
    const QString zeroRate = QStringLiteral("UPDATE paliers SET qpp1 = 0 WHERE idpalier = 320");
    QTest::newRow("zero rate hidden")
        << three << both << 31 << zeroRate << "Détaillé" << QStringList{"Total contrat 0,0000 €"}
        << QStringList{"01/09/2024 France"};
    QTest::newRow("zero rate shown")
        << three << both << 31 << zeroRate << "Détaillé rate0"
        << QStringList{"01/09/2024 France", "0,00 %"} << QStringList{};
    // A sale of 5 units for nothing: a line at 0.00 unless hidden.
    const QString free = QStringLiteral(
        "INSERT INTO ventes (idvente, idsupport, qte, montant, datevente, idpays, iddistributeur) "
        "VALUES (25, 71, 5, 0, '2024-08-15', 250, 1)");
    QTest::newRow("zero amount shown")
        << three << both << 31 << free << "Détaillé" << QStringList{"15/08/2024 France"}
        << QStringList{};
    QTest::newRow("zero amount hidden")
        << three << both << 31 << free << "Détaillé amount0" << QStringList{"01/08/2024 France"}
        << QStringList{"15/08/2024"};
    // Compact merge keys: two French sales of the box set merge, the return (its sign) and
    // the Belgian sale (another rate) keep their own rows.
    const QString another = QStringLiteral(
        "INSERT INTO ventes (idvente, idsupport, qte, ppd, montant, datevente, idpays, "
        "iddistributeur) VALUES (14, 60, 50, 20, 750, '2024-11-02', 250, 1)");
    // With the added 50 units the two French sales print as 150 x 12.00 x 8 % = 144.00. The 40
    // units at 4 % give 19.20 and the 10 returned give -9.60, each in a row of its own. Merged
    // rows carry no sale date, hence the two absent dates.
    QTest::newRow("compact merges on its keys")
        << "example2.sql" << "{2}" << 2 << another << "Compact"
        << QStringList{"150 12,0000 € 8,00 % 144,0000 €", "40 12,0000 € 4,00 % 19,2000 €",
                       "-10 12,0000 € 8,00 % -9,6000 €", "Total contrat"}
        << QStringList{"10/09/2024", "02/11/2024"};
    // The counterpart of the row above on the same data: the first sale stays alone at 100 x 12.00
    // x 8 % = 96.00, and no row of 150 units appears.
    QTest::newRow("detailed keeps every sale")
        << "example2.sql" << "{2}" << 2 << another << "Détaillé"
        << QStringList{"10/09/2024 France", "02/11/2024 France", "100 12,0000 € 8,00 % 96,0000 €"}
        << QStringList{"150 12,0000 €"};
    // One line of a support at a special mechanical-rights rate: its contribution is printed
    // and the contract total is the engine's `droits`, to the cent.
    QTest::newRow("one-line support at a special rate")
        << three << both << 31
        << "UPDATE canauxvente SET sdrmrate_forced_fr = 3 WHERE idcanalvente = 311"
        << "Détaillé"
        << QStringList{"Cotisation SDRM France spécial 2 000,0000 € x 3,00 % -60,0000 €",
                       "Total cotisations SDRM -60,0000 €", "Total contrat 140,0000 €",
                       "K1 140,00 1/2 70,00"}
        << QStringList{};
    // A sale taken by both of Ann's contracts counts its units once in the distribution.
    QTest::newRow("a shared sale's units once in the distribution")
        << three << both << 31
        << "INSERT INTO castings (idcontrat, idsupport, proratan, proratad) VALUES (32, 71, 100, 100); "
           "UPDATE typesdistributeurs SET idcategorieanalytique = 1"
        << "Détaillé" << QStringList{"- 200 550,00 0 0,00"} << QStringList{"- 300 "};
}

void TestStatementPdf::layoutOptions()
{
    QFETCH(QString, example);
    QFETCH(QString, benefs);
    QFETCH(int, idbenef);
    QFETCH(QString, extra);
    QFETCH(QString, options);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    REQUIRE_DB();
    QVERIFY2(setUp(example, benefs, extra), qPrintable(m_error));
    // The company follows from the example, so a row based on any file other than these two needs
    // its own case here.
    const int idsoc = example == QLatin1String("example2.sql") ? 1 : 3;
    auto statement = printer();
    ImprimerDecompte::Options o = statement->options();
    // The mode must be the first word and a single one. The flags after it may come in any order.
    const QStringList words = options.split(QLatin1Char(' '));
    o.mode = words.first();
    // The two flags work in opposite directions: by default zero rates are hidden and zero amounts
    // are shown, and each word reverses its own default.
    o.hideZeroRate = !words.contains(QStringLiteral("rate0"));
    o.hideZeroAmount = words.contains(QStringLiteral("amount0"));
    statement->setOptions(o);
    QString error;
    const QString path = statement->writePdf(idsoc, idbenef, 0, QString(), &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    const QString text = pdfText(path);
    keepPdf(path);
    for (const QString &line : expected)
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral("\n---\n") + text));
    for (const QString &line : absent)
        QVERIFY2(!text.contains(line), qPrintable(line + QStringLiteral("\n---\n") + text));
}

void TestStatementPdf::groupBackgrounds()
{
    REQUIRE_DB();
    // K1 and K2 in groups B and A, a third contract K6 in group A: the rows of group A share
    // the first background (none), the row of group B has the other.
    QVERIFY2(setUp(QStringLiteral("example3.sql"), QStringLiteral("{31,32}"),
                   QStringLiteral("UPDATE contrats SET lettrage = 'A' WHERE idcontrat = 32; "
                                  "INSERT INTO contrats (idcontrat, numero, nomexterne, idsociete, "
                                  "lettrage, idad) VALUES (36, 'C36', 'K6', 3, 'A', 1); "
                                  "INSERT INTO liencontratbenef (idliencontratbenef, idcontrat, "
                                  "idbeneficiaire, proratan, proratad) VALUES (361, 36, 31, 1, 1)")),
             qPrintable(m_error));
    // prepare gives the drawing operations without writing a file. Backgrounds have to be checked
    // here, since they leave no trace in the text that pdftotext returns.
    const report::Document document = printer()->prepare(3, 31, 0, QString());
    QList<double> filled;
    QHash<QString, double> rowTop;
    for (const report::Op &op : document.pages.value(0)) {
        if (op.kind == report::Op::Kind::Rect && op.fill.isValid())
            filled << op.rect.top();
        // Only a cell whose whole text is the contract name counts. If a name is drawn more than
        // once on the page, the last position replaces the earlier ones.
        if (op.kind == report::Op::Kind::Text && QStringList{"K1", "K2", "K6"}.contains(op.text))
            rowTop.insert(op.text, op.rect.top());
    }
    // Must come before the position checks, because value() returns 0 for a name that was not
    // found.
    QCOMPARE(rowTop.size(), 3);
    // K2 was moved to group A while K1 stayed in B, so the rows follow the group letter and not
    // the contract number.
    QVERIFY(rowTop.value("K2") < rowTop.value("K1"));
    // The list must hold exactly one entry, so a fill behind a group A row, or any other filled
    // rectangle on the first page, fails the test as well.
    QCOMPARE(filled, QList<double>{rowTop.value("K1")});
}

void TestStatementPdf::modesAndDraft()
{
    REQUIRE_DB();
    QVERIFY2(setUp(QStringLiteral("example2.sql"), QStringLiteral("{2}")), qPrintable(m_error));
    auto statement = printer();
    ImprimerDecompte::Options options = statement->options();
    options.mode = QStringLiteral("Brouillon");
    statement->setOptions(options);
    QString error;
    const QString draft = statement->writePdf(1, 2, 0, QString(), &error);
    QVERIFY2(!draft.isEmpty(), qPrintable(error));
    // The prefix keeps a draft apart from the final statement, so the compact PDF written below by
    // the same object goes to another file.
    QVERIFY(QFileInfo(draft).fileName().startsWith(QStringLiteral("[br] Label - 20241231 - ")));
    const QString text = pdfText(draft);
    keepPdf(draft, QStringLiteral("draft"));
    QVERIFY2(text.contains(QStringLiteral("CumulEQ=")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("[20]")));

    // Compact: the lines of one object merged; the contract total stays the engine's.
    options.mode = QStringLiteral("Compact");
    // setOptions takes a copy of the mode change to the next writePdf, so one object can print
    // several modes from a single calculation.
    statement->setOptions(options);
    const QString compact = pdfText(statement->writePdf(1, 2, 0, QString(), &error));
    QVERIFY2(!compact.contains(QStringLiteral("CumulEQ=")), qPrintable(compact));
    QVERIFY2(compact.contains(QStringLiteral("Distrib - ")), qPrintable(compact));
    QVERIFY(compact.contains(QStringLiteral("Total contrat 123,4000 €")));
}

void TestStatementPdf::actions()
{
    REQUIRE_DB();
    QVERIFY2(setUp(QStringLiteral("example3.sql"), QStringLiteral("{31,32}")), qPrintable(m_error));
    auto statement = printer();
    // Nothing without a letter of its own.
    QCOMPARE((*statement)(3, 31, 0, QString(), QStringLiteral("EC")), QString());
    // No file in the folder shows that these letters did not write a PDF on the way to the empty
    // result.
    QVERIFY(QDir(m_folder->path()).isEmpty());
    // P, M and K write the PDF and give its name.
    for (const char *letters : {"P", "M", "K"}) {
        const QString path = (*statement)(3, 31, 0, QStringLiteral("BC-7"), QString::fromLatin1(letters));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Société 3 - 20241231 - Artiste - Ann [31].pdf"));
        QVERIFY(QFile::exists(path));
        QVERIFY(pdfText(path).contains(QStringLiteral("Bon de commande n° BC-7")));
    }
    // The PDF's information.
    QProcess info;
    // pdfPath still names the file from the last turn of the loop above.
    info.start(QStringLiteral("pdfinfo"), {statement->pdfPath()});
    QVERIFY(info.waitForFinished(30000));
    const QString infoText = squeezed(QString::fromUtf8(info.readAllStandardOutput()));
    QVERIFY2(infoText.contains(QStringLiteral("Title: Décompte de droits")), qPrintable(infoText));
    QVERIFY2(infoText.contains(QStringLiteral("Creator: Mirvo 8.013d")), qPrintable(infoText));
    QCOMPARE(statement->pdfSubject(), QStringLiteral("Second semestre 2024"));

    // A: the preview with its outline.
    QCOMPARE((*statement)(3, 31, 0, QString(), QStringLiteral("A")), QString());
    // The test takes over the dialog and deletes it through preview.reset() below, before the
    // statement is used again.
    std::unique_ptr<report::PreviewDialog> preview(statement->lastPreview());
    QVERIFY(preview);
    QVERIFY(preview->isVisible());
    QTreeWidget *outline = preview->outlineTree();
    QVERIFY(outline->isVisibleTo(preview.get()));
    // Makes sure an item exists before it is dereferenced, since topLevelItem returns null for an
    // index out of range.
    QVERIFY(outline->topLevelItemCount() >= 1);
    QCOMPARE(outline->topLevelItem(0)->text(0), QStringLiteral("Arrêté de compte de Ann"));
    // The contracts under the detailed statement, not under the project distribution.
    QCOMPARE(outline->topLevelItemCount(), 3);
    QCOMPARE(outline->topLevelItem(1)->childCount(), 0);
    QTreeWidgetItem *detailed = outline->topLevelItem(2);
    QCOMPARE(detailed->text(0), QStringLiteral("Décompte de droits"));
    QCOMPARE(detailed->childCount(), 2);
    QCOMPARE(detailed->child(0)->text(0), QStringLiteral("Contrat K1"));
    const QString grab = qEnvironmentVariable("MIRVO_STATEMENT_SCREENSHOT");
    if (!grab.isEmpty()) {
        preview->resize(1280, 800);
        // Lets the event loop run so that the resized window is laid out and painted before it is
        // grabbed.
        QTest::qWait(300);
        preview->grab().save(grab);
    }
    preview.reset();

    // I: printed, here to a PDF printer.
    QString printed;
    // Replaces the real print step, so the test needs no printer. The lambda holds `printed` by
    // reference, so it may only be called while this test is running.
    statement->setPrinter([&](const report::Document &document, QWidget *) {
        printed = m_folder->filePath(QStringLiteral("printed.pdf"));
        return document.writePdf(printed);
    });
    QCOMPARE((*statement)(3, 31, 0, QString(), QStringLiteral("I")), QString());
    QVERIFY(pdfText(printed).contains(QStringLiteral("Total net 45,19 €")));

    // A report that cannot prepare gives "" and the error reaches the caller, shown once.
    QString error;
    // No beneficiary 999 is in the loaded data. writePdf catches the failure and hands it back
    // through `error`, while the call operator below lets the exception out.
    QCOMPARE(statement->writePdf(3, 999, 0, QString(), &error), QString());
    QVERIFY(error.contains(QStringLiteral("999")));
    QVERIFY_THROWS_EXCEPTION(std::exception, (*statement)(3, 999, 0, QString(), QStringLiteral("P")));
    // The count covers the whole test, so it also shows that the successful actions and the failed
    // writePdf added no message of their own.
    QCOMPARE(m_notifier->calls().size(), 1);
}

void TestStatementPdf::paymentsAfterAClosure()
{
    REQUIRE_DB();
    QVERIFY2(setUp(QStringLiteral("example3.sql"), QStringLiteral("{31,32}")), qPrintable(m_error));
    // Bob is closed first: the contracts' last closure moves to the end of the period; Ann's
    // statement of the same run still lists her payment of the period.
    QCOMPARE(m_db->exec(QStringLiteral(
                 "UPDATE mirvo.contrats SET datedernierecloture = '2024-12-31' "
                 "WHERE idcontrat IN (31, 32)")),
             QString());
    auto statement = printer();
    QString error;
    const QString text = pdfText(statement->writePdf(3, 31, 0, QString(), &error));
    QVERIFY2(text.contains(QStringLiteral("30/09/2024 K2 - 10,00 €")), qPrintable(text + error));
    QVERIFY(text.contains(QStringLiteral("Total net 45,19 €")));
}

// Uses only static functions and needs no database, so it has no REQUIRE_DB and also runs where
// the schema template is not available.
void TestStatementPdf::smallFunctions()
{
    const FormatSettings en = ImprimerDecompte::statementFormat(true);
    const FormatSettings fr = ImprimerDecompte::statementFormat(false);
    // Taken from the running settings so that the expected strings hold whatever currency sign the
    // machine uses.
    const QString symbol = FormatSettings::current().currencyString;
    QCOMPARE(ImprimerDecompte::fcurrpm(-12.5, en), QStringLiteral("- ") + symbol + QStringLiteral(" 12.50"));
    QCOMPARE(ImprimerDecompte::fcurrpm(-12.5, fr), QStringLiteral("- 12,50 ") + symbol);
    // Zero carries no sign, while fcurrpm writes "+" or "-" in front of other amounts. fcurr,
    // further down, leaves the plus out.
    QCOMPARE(ImprimerDecompte::fcurrpm(0, fr), QStringLiteral("0,00 ") + symbol);
    QCOMPARE(ImprimerDecompte::fcurrpm(1234.5, fr), QStringLiteral("+ 1 234,50 ") + symbol);
    QCOMPARE(ImprimerDecompte::fcurr(1234.5, en), symbol + QStringLiteral(" 1,234.50"));
    // Quotes are doubled so that the text can stand inside an SQL literal. A null becomes an empty
    // string.
    QCOMPARE(ImprimerDecompte::escape(Variant(QStringLiteral("l'été"))), QStringLiteral("l''été"));
    QCOMPARE(ImprimerDecompte::escape(Variant::null()), QString());
    // Halves go to the even cent: 2.675 becomes 2.68 and 0.125 becomes 0.12. As a double, 2.675
    // lies slightly below the half, so rounding the raw binary value would give 2.67 and fail
    // here.
    QCOMPARE(ImprimerDecompte::arrondis(Variant(2.675)), Currency::fromDouble(2.68));
    QCOMPARE(ImprimerDecompte::arrondis(Variant(0.125)), Currency::fromDouble(0.12));
    QCOMPARE(ImprimerDecompte::arrondis(Variant::null()), Currency());
    QVERIFY(!ImprimerDecompte::fileExists(Variant::null()));
    QVERIFY(ImprimerDecompte::fileExists(Variant(sourceDir() + QStringLiteral("/data/translations.csv"))));
    // Characters that cannot stand in a file name, here the colon and the slash, become
    // underscores. The number in brackets keeps two beneficiaries with the same name apart.
    QCOMPARE(ImprimerDecompte::fileName(QStringLiteral("A: B/C"), QDate(2024, 12, 31),
                                        QStringLiteral("Art"), QStringLiteral("Ben"), 7, false),
             QStringLiteral("A_ B_C - 20241231 - Art - Ben [7]"));
    QCOMPARE(ImprimerDecompte::fileName(QStringLiteral("Label"), QDate(2024, 6, 30),
                                        QStringLiteral("Art"), QStringLiteral("Ben"), 7, true),
             QStringLiteral("[br] Label - 20240630 - Art - Ben [7]"));
    // The charts are drawn in memory at their sizes.
    const QImage pie = ImprimerDecompte::categoryChart(QStringLiteral("t"), {1, 2, 0, 3, 0},
                                                       {"o", "a", "b", "c", "d"});
    // Only the size is checked, with zero values among the data to show that empty categories do
    // not stop the drawing.
    QCOMPARE(pie.size(), QSize(1400, 900));
    QCOMPARE(ImprimerDecompte::projectChart({"P1", "P2"}, {10, 20}).size(), QSize(1360, 990));
}

// Creates the QApplication that the preview dialog needs. The moc output is included after it
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestStatementPdf)
#include "tst_statementpdf.moc"
