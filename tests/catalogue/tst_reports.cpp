// The catalogue's printed reports on the sample catalogue, written to PDF and read back per
// page with pdftotext: the account balances, the beneficiary summary (formats, tiers,
// campaign lines, a page per contract, repeated headings, empty parts left out, the true
// page total) and the castings of a support.
#include "tests/catalogue/cataloguetestdb.h"

#include "catalogue/cataloguereports.h"
#include "catalogue/tffichesupport.h"
#include "catalogue/tfimprimecomptes.h"
#include "catalogue/tfimprimefichebenef.h"
#include "catalogue/tflistebeneficiaires.h"
#include "catalogue/tfrmsmartlist.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/result.h"
#include "platform/grid/datagrid.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/report/previewdialog.h"
#include "platform/report/reportsource.h"
#include "platform/ui/languagemanager.h"
#include "platform/value/formatsettings.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The moment of printing the tests give the reports.
DateTime printedAt()
{
    // A fixed moment lets the footers be compared as literal text, "15/01/2025 à 10:30", whatever
    // the day of the run.
    return DateTime::fromDateTime(QDate(2025, 1, 15), QTime(10, 30));
}

// The text of each page of the PDF, as pdftotext lays it out.
QStringList pdfPages(const report::Document &document)
{
    // The folder and the PDF in it go when this function returns, so the optional copy below has
    // to be made before that.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    // A failed write comes back as a single page holding the error, so it surfaces in the caller's
    // own checks of page count or text.
    if (!document.writePdf(pdf, &error))
        return {QStringLiteral("write failed: ") + error};
    QStringList pages;
    // pdftotext numbers pages from 1. Giving the same number to -f and -l extracts exactly that
    // page, so pages[p] holds printed page p + 1.
    for (int page = 1; page <= document.pageCount(); ++page) {
        QProcess text;
        // "-layout" keeps the cells of a table row on one text line, which linesWith relies on.
        // The final "-" sends the text to standard output instead of a file.
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                    QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // One entry is appended per page of the document even when pdftotext gives no output, so
        // the size of the list follows pageCount() and the text checks are what show an empty
        // read. The normalisation also turns no-break spaces into plain ones.
        text.waitForFinished(30000);
        // Ligatures ("ﬁ") read back as their letters.
        pages.append(QString::fromUtf8(text.readAllStandardOutput())
                         .normalized(QString::NormalizationForm_KC));
    }
    // MIRVO_KEEP_REPORTS names a folder that receives the PDF under the document's title, for
    // reading by eye. QFile::copy does not overwrite, so a file left there by an earlier run stays
    // as it was.
    if (qEnvironmentVariableIsSet("MIRVO_KEEP_REPORTS"))
        QFile::copy(pdf, qEnvironmentVariable("MIRVO_KEEP_REPORTS") + QLatin1Char('/') +
                             document.title + QStringLiteral(".pdf"));
    return pages;
}

// The lines of a page that hold the text, spaces squeezed.
QStringList linesWith(const QString &page, const QString &text)
{
    // Lines come back in page order. The column gaps shrink to one space and blank cells vanish,
    // so a row reads like "Dubois Dubois C2022-002 -50,00 €". The search text must itself use
    // single spaces, since it is looked for after the squeezing.
    QStringList found;
    for (QString line : page.split(QLatin1Char('\n'))) {
        line = line.simplified();
        if (line.contains(text))
            found.append(line);
    }
    return found;
}

} // namespace

// Each test opens a sample database of its own, adds the rows its case needs, builds a report or
// dialog on that connection and checks the printed text. The number formats and the interface
// language are shared by the whole process, so a test that changes them has to put them back.
class TestReports : public QObject
{
    Q_OBJECT

private:
    // Runs SQL with mirvo first on the search path, so the tests can write bare table names. exec
    // gives back the error text, empty on success. QCOMPARE returns from this helper alone: a
    // failed statement marks the test as failed, but the calling test carries on.
    static void seed(CatalogueTestDb &db, const QString &sql)
    {
        QCOMPARE(db.database().exec(QStringLiteral("SET search_path = mirvo, public;") + sql),
                 QString());
    }

private slots:
    void initTestCase()
    {
        // Expected texts such as "1 234,50 €" and "12,50 %" depend on these settings. Qt Test runs
        // initTestCase before the other slots, so they hold for all of them.
        FormatSettings::setCurrent(FormatSettings::french());
    }

    // Checks the sort order and the page break together: the seed must fill more than one page,
    // and the rows without an artist must end up on the last one.
    void balancesByArtistThenBeneficiary()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // Contract X-10 has a NULL idad, so its two lines have no artist to print. The sixty rows
        // for beneficiary 4 on contract 4 push the report onto a second page.
        seed(db, "INSERT INTO contrats (idcontrat, numero, idad) VALUES (10, 'X-10', NULL);"
                 "INSERT INTO benefcontrats (idbeneficiaire, idcontrat, solde) VALUES "
                 "(1, 1, 1234.5), (2, 2, -50), (5, 5, 10), (3, 3, 0), (1, 10, 5), (4, 10, 7);"
                 "INSERT INTO benefcontrats (idbeneficiaire, idcontrat, solde) "
                 "SELECT 4, 4, n FROM generate_series(1, 60) n;");
        const report::Document document = CatalogueReports::accountBalances(db.connection(), printedAt());
        const QStringList pages = pdfPages(document);
        QCOMPARE(pages.size(), 2);
        const QString &first = pages.first();
        QVERIFY(first.contains(QStringLiteral("Solde des comptes")));
        for (const char *caption : {"Ayant droit", "Bénéficiaire", "Numéro de contrat", "Solde"})
            QVERIFY2(linesWith(first, QString::fromUtf8(caption)).size() >= 1, caption);
        // Artists in order, then rows without an artist.
        const QStringList order = {"Dubois", "Les Cordes Sensibles", "Lune Rousse", "Martin",
                                   "Trio Azur"};
        qsizetype at = -1;
        // Each search starts just after the previous hit in the joined pages, so the names have to
        // occur in this order. A missing name gives -1, which is never greater than "at", not even
        // at its start value of -1.
        for (const QString &artist : order) {
            const qsizetype found = (pages.join(QString())).indexOf(artist, at + 1);
            QVERIFY2(found > at, qPrintable(artist));
            at = found;
        }
        // A squeezed row reads artist, beneficiary, contract number, balance; the seeded 1234.5
        // gains a thousands space, two decimals and the euro sign.
        QCOMPARE(linesWith(first, QStringLiteral("Lune Rousse")).first(),
                 QStringLiteral("Lune Rousse Lenoir C2021-001 1 234,50 €"));
        QCOMPARE(linesWith(first, QStringLiteral("C2022-002")).first(),
                 QStringLiteral("Dubois Dubois C2022-002 -50,00 €"));
        // No artist: the line still prints, names empty, beneficiaries in order.
        const QStringList orphans = linesWith(pages.last(), QStringLiteral("X-10"));
        // Beneficiaries 1 and 4 hold the balances 5 and 7 on this contract. Comparing the whole
        // list also proves that no third line mentions it.
        QCOMPARE(orphans, (QStringList{QStringLiteral("Lenoir X-10 5,00 €"),
                                       QStringLiteral("Martin X-10 7,00 €")}));
        // The footer is the one line of the page with "Page " in it. It gives the total on page 1
        // already, so the count has to be known before the first footer is drawn.
        QCOMPARE(linesWith(first, QStringLiteral("Page ")),
                 QStringList{QStringLiteral("Solde des comptes au 15/01/2025 à 10:30 Page 1 sur 2")});
        QVERIFY(pages.last().contains(QStringLiteral("Page 2 sur 2")));
    }

    // A row's "tier" text holds thirty values in the order tierTables() names its columns: the
    // amounts flag, ten rates, ten quantities, nine amounts. "expected" has nineteen texts,
    // because the tenth quantity has no limit cell.
    void tierTables_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QStringList>("expected"); // rate1..rate10, then limit1..limit9
        // The third rate, 12.5, prints as "12,50 %". A zero rate is blank except in first place,
        // where it prints "0,00 %". Quantities 1, 4 and 7 print without decimals and the zero ones
        // stay blank.
        QTest::newRow("quantities, zero rates blank but the first")
            << "false, 0, 0, 12.5, 0, 20, 0, 0, 0, 0, 0, 1000, 0, 0, 40000, 0, 0, 70000, 0, 0, 0, "
               "0, 0, 0, 0, 0, 0, 0, 0, 0"
            << QStringList{"0,00 %", "", "12,50 %", "", "20,00 %", "", "", "", "", "",
                           "1 000", "", "", "40 000", "", "", "70 000", "", ""};
        // With the flag true the limits come from the amount columns: 1500.5 prints as "1 500,50"
        // and 2 as "2,00". The two quantities of 99 are there to show up if the wrong columns were
        // read.
        QTest::newRow("amounts on their own columns")
            << "true, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99, 99, 0, 0, 0, 0, 0, 0, 0, 0, "
               "1500.5, 0, 0, 0, 0, 0, 0, 0, 2"
            << QStringList{"10,00 %", "", "", "", "", "", "", "", "", "",
                           "1 500,50", "", "", "", "", "", "", "", "2,00"};
    }

    void tierTables()
    {
        QFETCH(QString, tier);
        QFETCH(QStringList, expected);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // The order of these names must match the order of the values in the data rows, since the
        // two lists are paired by index.
        QStringList columns{"assessonamounts"};
        for (int k = 1; k <= 10; ++k)
            columns << QStringLiteral("qpp%1").arg(k);
        for (int k = 1; k <= 10; ++k)
            columns << QStringLiteral("qtep%1").arg(k);
        for (int k = 1; k <= 9; ++k)
            columns << QStringLiteral("amountp%1").arg(k);
        // Builds a one-row result without reading a table. The casts give each cell its column
        // type, int for qtep and float8 for the others, so the fourth value of the first case
        // becomes "12.5::float8 AS qpp3". The flag at index 0 is already a boolean literal and
        // needs no cast.
        const db::Result rows = db.connection().exec(
            QStringLiteral("SELECT 7 AS idcontrat, 'T' AS name, %1").arg([&] {
                QStringList cells;
                const QStringList values = tier.split(QStringLiteral(", "));
                for (int i = 0; i < columns.size(); ++i)
                    cells << (i == 0 ? values[i] : values[i] + "::" +
                                                       (columns[i].startsWith("qtep") ? "int" : "float8")) +
                                 " AS " + columns[i];
                return cells.join(", ");
            }()));
        report::TableSource tables(CatalogueReports::tierColumns());
        CatalogueReports::tierTables(rows, tables);
        QCOMPARE(tables.rowCount(), 1);
        QStringList texts;
        // The first two columns are skipped, which leaves the ten rates and then the nine limits,
        // in the order of "expected".
        for (int c = 2; c < CatalogueReports::tierColumns().size(); ++c)
            texts << tables.value(0, c).toString();
        QCOMPARE(texts, expected);
    }

    // Follows one beneficiary with two contracts through the whole summary. The first contract has
    // campaigns, quantity tiers and a long title list; the second has an amount tier and no
    // abatements, so each part can be checked both present and absent.
    void summaryOfABeneficiary()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // The link row gives beneficiary 1 a half share in contract 2, and so a second contract.
        // The sixty titles make the list of contract 1 overflow its page; lpad writes "Piste 01"
        // to "Piste 60", so alphabetical and numeric order agree.
        seed(db,
             "UPDATE contrats SET tauxmini = 12.5, cp1montantmin = 0, cp1abatpct = 5, "
             "cp2montantmin = 1000, cp2montantmax = 5000, cp2abatpct = 10, cp2maxqte = 300, "
             "cp2maxabatpct = 15, cp2maxabatpt = true, tauxcotisationsdrmfr = 0, "
             "tauxcotisationsdrmetr = 1.5 WHERE idcontrat = 1;"
             "UPDATE paliers SET qtep4 = 40000, qtep7 = 70000, qpp10 = 20 WHERE idpalier = 1;"
             "UPDATE paliers SET assessonamounts = true, amountp1 = 1500.5 WHERE idpalier = 3;"
             "INSERT INTO liencontratbenef (idcontrat, idbeneficiaire, proratan, proratad) "
             "VALUES (2, 1, 1, 2);"
             "INSERT INTO benefcontrats (idbeneficiaire, idcontrat, solde) VALUES (1, 1, 321.4);"
             "INSERT INTO titres (idtitre, nom) SELECT 100 + n, 'Piste ' || lpad(n::text, 2, '0') "
             "FROM generate_series(1, 60) n;"
             "INSERT INTO titrecontrat (idtitre, idcontrat, ratio) SELECT 100 + n, 1, 50 "
             "FROM generate_series(1, 60) n;");
        const report::Document document =
            CatalogueReports::beneficiarySummary(db.connection(), 1, printedAt());
        const QStringList pages = pdfPages(document);
        // At least three pages: the first contract needs two or more for its titles, and the
        // second starts on a new one.
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        const QString &first = pages.first();
        // The particulars of the main directory entry.
        QVERIFY(first.contains(QStringLiteral("Sarah Lenoir")));
        QVERIFY(first.contains(QStringLiteral("12 rue Mercière, 69002 Lyon")));
        QCOMPARE(linesWith(first, QStringLiteral("EMail")),
                 QStringList{QStringLiteral("EMail : sarah.lenoir@example.org")});
        QVERIFY(first.contains(QStringLiteral("Solde(s)")));
        QVERIFY(!linesWith(first, QStringLiteral("C2021-001 321,40 €")).isEmpty());
        // No movement: the part is left out, its heading too.
        QVERIFY(!pages.join(QString()).contains(QStringLiteral("Mouvements financiers")));
        // The first contract's terms: 12.5 prints as 12,50 %, the campaign lines.
        QCOMPARE(linesWith(first, QStringLiteral("Taux mini")).first().left(17),
                 QStringLiteral("Taux mini 12,50 %"));
        // Only the second campaign makes a from-to line: 1000 to 5000 at 10 %, then the quantity
        // 300 or 15 %. The first starts at 0 and must not match "€ à"; its 5 % is checked on its
        // own below.
        const QStringList campaign = linesWith(first, QStringLiteral("€ à"));
        QCOMPARE(campaign, QStringList{QStringLiteral(
                               "1 000,00 € à 5 000,00 € 10,00 % Qté 300 ou 15% Prix tarif")});
        QVERIFY(!linesWith(first, QStringLiteral("5,00 %")).isEmpty());
        // The zero contribution prints blank, the other with its rate.
        QCOMPARE(linesWith(first, QStringLiteral("Cotisation SDRM")),
                 QStringList{QStringLiteral("Cotisation SDRM FR Cotisation SDRM Etr 1,50 %")});
        // Tiers: the default first, side by side, limits of their row, row 10 without one.
        const QStringList tierNames = linesWith(first, QStringLiteral("Physique"));
        QVERIFY(!tierNames.isEmpty());
        // The tier tables stand next to each other, so "-layout" puts both names on one text line,
        // the left table first.
        QVERIFY2(tierNames.first().startsWith(QStringLiteral("Physique Numérique")),
                 qPrintable(tierNames.first()));
        // A squeezed tier row begins with its row number followed by its filled cells. Row 4 has
        // the limit 40000 and no rate, hence "4 40 000"; row 7 works the same way.
        QVERIFY(!linesWith(first, QStringLiteral("4 40 000")).isEmpty());
        QVERIFY(!linesWith(first, QStringLiteral("7 70 000")).isEmpty());
        // Row 10 holds the rate 20 and no limit, so after the squeezing the next thing on the line
        // is the row number 10 of the neighbouring table.
        QVERIFY2(linesWith(first, QStringLiteral("10 20,00 %")).first().startsWith(
                     QStringLiteral("10 20,00 % 10")),
                 qPrintable(linesWith(first, QStringLiteral("10 20,00 %")).join('|')));
        // A channel without a price base.
        QVERIFY(pages.join(QString()).contains(QStringLiteral("?\?\?")));
        // The titles of the first contract run onto the next page, under their heading.
        int titlePages = 0;
        // Stays -1 until a page is found, so the later test for more than 0 fails both when the
        // second contract is missing and when it shares the first page.
        int contractPage = -1;
        for (int p = 0; p < pages.size(); ++p) {
            if (pages[p].contains(QStringLiteral("Titres rattachés au contrat")))
                ++titlePages;
            // The number alone is not enough, as it may be mentioned elsewhere: the first "Contrat
            // :" line of the page has to carry it. Testing for "Contrat :" beforehand keeps
            // first() from being called on an empty list.
            if (pages[p].contains(QStringLiteral("C2022-002")) && contractPage < 0 &&
                pages[p].contains(QStringLiteral("Contrat :")) &&
                linesWith(pages[p], QStringLiteral("Contrat :")).first().contains("C2022-002"))
                contractPage = p;
        }
        QVERIFY(titlePages >= 2);
        // The last of the sixty titles proves that the list was not cut at the page break. Where
        // it lands depends on how the text fills the pages, so the second and the third are both
        // accepted.
        QVERIFY(pages[1].contains(QStringLiteral("Piste 60")) ||
                pages[2].contains(QStringLiteral("Piste 60")));
        // The second contract begins a page of its own, its amount tier and no abatement.
        QVERIFY(contractPage > 0);
        const QString &second = pages[contractPage];
        QVERIFY(!linesWith(second, QStringLiteral("1 500,50")).isEmpty());
        QVERIFY(!second.contains(QStringLiteral("Abattements par catégories")));
        // The heading does print ahead of the second contract, which gives its absence there a
        // meaning: the wording matches and the part was really left out.
        QVERIFY(QStringList(pages.mid(0, contractPage)).join(QString())
                    .contains(QStringLiteral("Abattements par catégories de supports")));
        // Every page must carry exactly one such footer, with its own number and the real number
        // of pages as the total.
        for (int p = 0; p < pages.size(); ++p) {
            QCOMPARE(linesWith(pages[p], QStringLiteral("Page ")),
                     QStringList{QStringLiteral("Fiche de synthèse pour Sarah Lenoir - Imprimée le "
                                                "15/01/2025 à 10:30 Page %1 / %2")
                                     .arg(p + 1)
                                     .arg(pages.size())});
        }
    }

    // Beneficiary 50 has just the row inserted here, so name, address and e-mail have to come from
    // beneficiaires itself. With no contract or balance the summary shrinks to one page without
    // those headings.
    void summaryWithoutDirectoryEntryOrContract()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        seed(db, "INSERT INTO beneficiaires (idbeneficiaire, nom, adr1, email, issociete) VALUES "
                 "(50, 'Solo', '1 rue Neuve', 'solo@example.org', true);");
        const QStringList pages =
            pdfPages(CatalogueReports::beneficiarySummary(db.connection(), 50, printedAt()));
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.first().contains(QStringLiteral("Solo")));
        QVERIFY(pages.first().contains(QStringLiteral("1 rue Neuve")));
        QVERIFY(pages.first().contains(QStringLiteral("solo@example.org")));
        // The literals hold accents, so they are decoded as UTF-8 for the search; the raw pointer
        // doubles as the failure message.
        for (const char *absent : {"Contrat :", "Solde(s)", "Paliers", "Décomptes"})
            QVERIFY2(!pages.first().contains(QString::fromUtf8(absent)), absent);
    }

    // Zero is treated like NULL: title 1 is linked to contract 4 with ratio 0 and still prints
    // 100,00, while the 40 of title 2 prints as it is.
    void infoCastingsCountsAMissingRatioAsAHundred()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        seed(db, "UPDATE titrecontrat SET ratio = NULL WHERE idtitre = 3 AND idcontrat = 1;"
                 "INSERT INTO titrecontrat (idtitre, idcontrat, ratio) VALUES (1, 4, 0), (2, 4, 40);");
        const report::Document document = CatalogueReports::infoCastings(db.connection(), 1, printedAt());
        QCOMPARE(document.pageSize.width() > document.pageSize.height(), true);
        const QStringList pages = pdfPages(document);
        QCOMPARE(pages.size(), 1);
        const QString &page = pages.first();
        QVERIFY(page.contains(QStringLiteral("NbTitres forcé : 4")));
        // The trailing space in "Titre " picks out the heading row. The contracts form the
        // columns, and C2021-001 stands before C2019-004, so they are not sorted by number.
        QCOMPARE(linesWith(page, QStringLiteral("Titre ")).first(),
                 QStringLiteral("Titre C2021-001 C2019-004"));
        QCOMPARE(linesWith(page, QStringLiteral("Les quais")).first(),
                 QStringLiteral("Les quais 100,00 100,00"));
        QCOMPARE(linesWith(page, QStringLiteral("Traboules")).first(),
                 QStringLiteral("Traboules 100,00 40,00"));
        // A title linked to one of the two contracts leaves the other cell blank, so a single
        // figure remains on its line.
        QCOMPARE(linesWith(page, QStringLiteral("Fourvière")).first(),
                 QStringLiteral("Fourvière 100,00"));
    }

    void infoCastingsFromTheSupportSheet()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        SheetEnvironment environment{&db.connection(), &notifier, nullptr};
        TFFicheSupport sheet(environment, 5);
        QStringList shown;
        // The click below opens the preview modally and does not return until it closes. The timer
        // must therefore be queued first: it fires inside the dialog's event loop, copies the
        // texts of the first page and rejects the dialog to let the click finish.
        QTimer::singleShot(0, [&shown] {
            if (auto *preview = qobject_cast<report::PreviewDialog *>(
                    QApplication::activeModalWidget())) {
                shown = preview->document().pageTexts(0);
                preview->reject();
            }
        });
        QTest::mouseClick(sheet.infoButton(), Qt::LeftButton);
        // Contains on a string list compares whole items, so each of these must be a complete text
        // of the page and not part of a longer one.
        QVERIFY(shown.contains(QStringLiteral("NbTitres forcé : 2")));
        QVERIFY(shown.contains(QStringLiteral("Bleu nuit")));
        QVERIFY(shown.contains(QStringLiteral("C2023-005")));
        QVERIFY(notifier.calls().isEmpty());
    }

    void summaryFromTheBeneficiariesList()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        TFListeBeneficiaires list(db.connection(), &notifier);
        // The list has to be loaded before a row can take the focus by its key.
        list.aRefresh();
        grid::DataGrid *grid = list.frmSmartList1()->GList();
        QVERIFY(grid->view().viewCount() > 0);
        // The action prints the focused beneficiary, so key 2 decides that the sheet is Camille
        // Dubois's.
        QVERIFY(grid->view().focusKey(Variant(2)));
        QAction *print = list.action(QStringLiteral("aImprimeFicheBenef"));
        QVERIFY(print && print->isEnabled());
        QStringList shown;
        // Queued before the trigger for the same reason as in the support sheet test: the preview
        // blocks until this handler rejects it.
        QTimer::singleShot(0, [&shown] {
            if (auto *preview = qobject_cast<TFImprimeFicheBenef *>(
                    QApplication::activeModalWidget())) {
                shown = preview->document().pageTexts(0);
                preview->reject();
            }
        });
        print->trigger();
        QVERIFY2(shown.contains(QStringLiteral("Camille Dubois")), qPrintable(shown.join('|')));
        QVERIFY(shown.contains(QStringLiteral("C2022-002")));
        QVERIFY(notifier.calls().isEmpty());
    }

    void textsFollowTheInterfaceLanguage()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // Gives contract 2 a first campaign with both bounds and a maximum, so that a complete
        // from-to line exists to be read in English.
        seed(db, "UPDATE contrats SET cp1montantmin = 10, cp1montantmax = 20, cp1maxqte = 5, "
                 "cp1maxabatpct = 3 WHERE idcontrat = 2;");
        ui::LanguageManager &language = ui::LanguageManager::instance();
        // MIRVO_SOURCE_DIR must name the source tree; the language files are read from its
        // data/Langs folder.
        language.setLanguageFolder(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
                                   QStringLiteral("/data/Langs"));
        QString error;
        QVERIFY2(language.setLanguage(QStringLiteral("en"), &error), qPrintable(error));
        const QStringList balances =
            pdfPages(CatalogueReports::accountBalances(db.connection(), printedAt()));
        const QStringList summary =
            pdfPages(CatalogueReports::beneficiarySummary(db.connection(), 2, printedAt()));
        // French comes back before the English texts are checked, because a failing check leaves
        // the function at once and would otherwise leave the later tests in English. The pages
        // were already read into strings above.
        QVERIFY(language.setLanguage(ui::LanguageManager::French, &error));
        QVERIFY(balances.first().contains(QStringLiteral("Account balances")));
        QVERIFY(balances.first().contains(QStringLiteral("Page 1 of 1")));
        QVERIFY(summary.first().contains(QStringLiteral("Summary sheet for")));
        QVERIFY(summary.first().contains(QStringLiteral("Sales channels")));
        // The words change with the language but the amounts keep their French form, "10,00 €",
        // since that comes from FormatSettings.
        QCOMPARE(linesWith(summary.first(), QStringLiteral("€ to")),
                 QStringList{QStringLiteral("10,00 € to 20,00 € Qty 5 or 3% Invoiced price")});
        // Back in French.
        QVERIFY(pdfPages(CatalogueReports::accountBalances(db.connection(), printedAt()))
                    .first()
                    .contains(QStringLiteral("Solde des comptes")));
    }

    void previewDialogOfTheBalances()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        TFImprimeComptes dialog(db.connection());
        // The document is ready as soon as the dialog is constructed, without showing it.
        QCOMPARE(dialog.document().pageCount(), 1);
        QVERIFY(dialog.exportPdfAction());
        // A failing read makes no dialog: the error reaches the command.
        seed(db, "DROP TABLE benefcontrats CASCADE;");
        // The constructor itself reads the balances, so the error leaves it as an exception and no
        // dialog exists. This comes last because the table is gone from here on.
        QVERIFY_THROWS_EXCEPTION(db::DbError, TFImprimeComptes(db.connection()));
    }
};

// The tests open widgets, so they need the QApplication this macro creates. The moc file is
// included because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
