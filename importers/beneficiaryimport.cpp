/*
 * Reads the first sheet of a workbook and turns its rows into artists, contracts and
 * beneficiaries, inside the transaction opened by run(). import() passes over the rows twice: the
 * first pass finds those whose contract and artist are already stored and asks the user once about
 * them, the second inserts. The second pass carries the current artist id and contract number from
 * row to row, so the order of the rows decides which beneficiaries share a contract.
 */
#include "importers/beneficiaryimport.h"

#include "importers/firstsheet.h"
#include "importers/importtransaction.h"
#include "importers/workbookcells.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "shared/rudid32.h"

#include <QSet>

namespace {

const ui::ResourceString Done("@ImportBeneficiaires.Msg_Done", "Import terminé");
const ui::ResourceString AskTwins(
    "@ImportBeneficiaires.Ask_Twins",
    "%1 ligne(s) du fichier portent un contrat et un artiste déjà présents (même numéro de "
    "contrat et même nom d'artiste).\r\nVoulez-vous les créer une nouvelle fois ?");
const ui::ResourceString TwinSkipped("@ImportBeneficiaires.Log_TwinSkipped",
                                     "Ligne %1 : contrat \"%2\" de l'artiste \"%3\" déjà "
                                     "présent, ignoré");

// Zero-based column indexes, A being 0 and K 10; the order must follow the sheet.
enum Col { A, B, C, D, E, F, G, H, I, J, K };
constexpr int AddressFields = 5;

// Accepts a share typed as a number or as text; a cell of another kind counts as 0.
double shareOf(const wb::Cell &cell)
{
    if (WorkbookCells::isNumber(cell))
        return cell.number();
    if (WorkbookCells::isText(cell))
        return StrToFloatZero(cell.text().trimmed());
    return 0;
}

} // namespace

BeneficiaryImport::BeneficiaryImport(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

QStringList BeneficiaryImport::addressLines(const QString &cell)
{
    QString text = cell;
    // A CR LF pair becomes two carriage returns here and one in the next step. So "a\r\nb" gives
    // a, b, while "a\r\n\r\nb" keeps its blank line and gives a, "", b.
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    text.replace(QLatin1String("\r\r"), QLatin1String("\r"));
    return text.split(QLatin1Char('\r')).mid(0, AddressFields);
}

bool BeneficiaryImport::run(const QString &fileName)
{
    // Progress and counters restart here, so the totals describe the latest run alone.
    m_progress.reset();
    m_artists = m_contracts = m_beneficiaries = m_twinsSkipped = 0;
    if (!runImportTransaction(m_connection, m_notifier, [&] { return import(fileName); }))
        return false;
    m_notifier.showMessage(Done);
    return true;
}

bool BeneficiaryImport::import(const QString &fileName)
{
    const FirstSheet file(fileName, wb::ReadProfile::Kind::XlsRw);
    const wb::Sheet &sheet = file.sheet();
    const int header = sheet.firstRow();
    auto text = [&sheet](int row, int column) { return WorkbookCells::text(sheet, row, column); };
    // A row counts only if its artist cell holds non-empty text. Both passes use this test, so
    // they agree on which rows to consider.
    auto artistCell = [&sheet](int row) {
        const wb::Cell cell = sheet.cellAt(row, D);
        return WorkbookCells::isText(cell) && !cell.text().isEmpty();
    };
    const int first = header + 1;
    // With a negative header row, last is -1 and first is at least 0 for a header of -1, so both
    // loops are skipped.
    const int last = header >= 0 ? file.lastRow() : -1;

    // Beneficiaries are always created: rows whose contract and artist are already there are
    // only imported again when the user agrees.
    QSet<int> twins;
    // A stored contract without a number is compared as if its number were an empty string.
    db::Query present(QStringLiteral(
        "SELECT 1 FROM contrats c JOIN artists a ON a.idad = c.idad "
        "WHERE coalesce(c.numero, '') = :numero AND a.nom = :nom LIMIT 1"));
    // This pass ends before the first insert, so contracts created by this run are not taken for
    // ones already present.
    for (int row = first; row <= last; ++row) {
        if (!artistCell(row))
            continue;
        present.bind(QStringLiteral("numero"), text(row, B));
        present.bind(QStringLiteral("nom"), text(row, D));
        if (m_connection.exec(present).rowCount() > 0)
            twins.insert(row);
    }
    // Yes empties the set and lets these rows through; with another answer they stay in it and are
    // skipped below.
    if (!twins.isEmpty()
        && m_notifier.confirm(QString(AskTwins).arg(twins.size()), ConfirmButtons::YesNo,
                              ConfirmStyle::Warning)
               == ConfirmResult::Yes)
        twins.clear();

    db::Query artist(
        QStringLiteral("INSERT INTO artists (nom) VALUES (:nom) RETURNING idad"));
    db::Query contract(QStringLiteral(
        "INSERT INTO contrats (idad, numero) VALUES (:idad, :numero) RETURNING numero"));
    db::Query beneficiary(QStringLiteral(
        "INSERT INTO beneficiaires (idad, numerocomptable, nom, proratan, proratad, "
        "calcchargessociales, objetdecompte, enanglais, adr1, adr2, adr3, adr4, adr5) VALUES "
        "(:idad, :numerocomptable, :nom, :proratan, 100, :calcchargessociales, "
        ":objetdecompte, :enanglais, :adr1, :adr2, :adr3, :adr4, :adr5)"));
    int idad = 0;
    QString previousNumber;
    m_progress.setRange(last);
    for (int row = first; row <= last; ++row) {
        m_progress.setPosition(row);
        m_progress.idle();
        if (!artistCell(row))
            continue;
        if (twins.contains(row)) {
            ++m_twinsSkipped;
            // The row is shown counting from 1. The two texts go into one arg call, so a "%3"
            // inside a contract number is not taken for a placeholder.
            m_progress.log(QString(TwinSkipped).arg(row + 1).arg(text(row, B), text(row, D)));
            continue;
        }
        const QString number = text(row, B);
        // Only the preceding imported row is compared: numbers 12, 12, 15, 12 give three
        // contracts. Within a group the artist name comes from its first row, and skipped rows do
        // not end the group.
        if (m_separate || idad == 0 || number != previousNumber) {
            artist.bind(QStringLiteral("nom"), text(row, D));
            idad = m_connection.exec(artist).toInt(0, 0);
            ++m_artists;
            contract.bind(QStringLiteral("idad"), idad);
            contract.bind(QStringLiteral("numero"), number);
            previousNumber = m_connection.exec(contract).text(0, 0);
            ++m_contracts;
        }
        beneficiary.bind(QStringLiteral("idad"), idad);
        beneficiary.bind(QStringLiteral("numerocomptable"), text(row, C));
        beneficiary.bind(QStringLiteral("nom"), text(row, E));
        // The share is a fraction in the sheet and is stored over 100: 0.25 becomes 25 / 100.
        beneficiary.bind(QStringLiteral("proratan"), shareOf(sheet.cellAt(row, J)) * 100);
        beneficiary.bind(QStringLiteral("calcchargessociales"),
                         text(row, K).toUpper() == QLatin1String("OUI"));
        beneficiary.bind(QStringLiteral("objetdecompte"), text(row, H));
        // Any non-empty text in this column means English, whatever it says.
        const wb::Cell english = sheet.cellAt(row, F);
        beneficiary.bind(QStringLiteral("enanglais"),
                         WorkbookCells::isText(english) && !english.text().isEmpty());
        // An empty line leaves its field as it is (NULL), so the numbering follows the cell.
        const QStringList lines = addressLines(text(row, G));
        for (int n = 0; n < AddressFields; ++n) {
            const QString line = n < lines.size() ? lines.at(n) : QString();
            beneficiary.bind(QStringLiteral("adr%1").arg(n + 1),
                             line.isEmpty() ? db::Param::null() : db::Param(line));
        }
        m_connection.exec(beneficiary);
        ++m_beneficiaries;
    }
    return true;
}
