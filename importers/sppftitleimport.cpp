/*
 * Turns the rows of a title workbook into titles and codes, all inside one import transaction.
 * run() resets the counters and wraps import(), which hands the first rows to findHeader() to
 * learn where each column sits, then walks the rows below the header. A map from ISRC to title
 * number, loaded once and extended as titles are inserted, decides between creating a title and
 * completing a known one. Both paths end by giving the row's codes to the CodeTable. The patterns,
 * the Column enum and the column positions share one order, so they must change together.
 */
#include "importers/sppftitleimport.h"

#include "importers/firstsheet.h"
#include "importers/importtransaction.h"
#include "importers/titleimport.h"
#include "importers/workbookcells.h"

#include "core/codetable.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QHash>
#include <QRegularExpression>

namespace {

const ui::ResourceString BadFormat("@ImportTitresSppf.Err_BadFormat",
                                   "Ce fichier n'est pas au bon format, colonnes non trouvées : "
                                   "%1\r\ncontactez le support technique");
const ui::ResourceString AlertCaption("@ImportTitresSppf.Alert_Caption", "Import titres SPPF");
const ui::ResourceString Summary("@ImportTitresSppf.Msg_Summary",
                                 "Import terminé, %1 nouveau(x) titre(s), %2 mis à jour");
const ui::ResourceString TitleNotFound("@ImportTitresSppf.Log_TitleNotFound",
                                       "idtitre %1 non trouvé");

constexpr int HeaderRowsExamined = 10;

// A header cell matches a column when either expression fits it. The name is what the user reads
// when the column is missing.
struct ColumnPattern
{
    const char *name;
    QRegularExpression first;
    QRegularExpression second;
};

// Indexed by SppfTitleImport::Column, so the calls to add() below must follow the enum's order.
// The list is built on the first call and reused afterwards.
const QList<ColumnPattern> &columnPatterns()
{
    static const QList<ColumnPattern> patterns = [] {
        QList<ColumnPattern> list;
        auto add = [&list](const char *name, const char *a, const char *b) {
            list.append({name, QRegularExpression(QString::fromUtf8(a)),
                         QRegularExpression(QString::fromUtf8(b))});
        };
        add("ISRC", "^EXISRC$", "^ISRC\\s*Phonogramme");
        // The second expression has no anchor and so fits anywhere in the cell, while the short
        // names must fill the whole cell.
        add("Clé interne SPPF", "^BP1CHR$", "Clé interne SPPF du phonogramme");
        add("Titre", "^EXTITR$", "^Titre du phonogramme");
        add("Nom artiste 1", "^EXNAR1$", "^Nom Artiste 1");
        add("Prénom artiste 1", "^EXPAR1$", "^Prénom Artiste 1");
        add("Nom artiste 2", "^EXNAR2$", "^Nom Artiste 2");
        add("Prénom artiste 2", "^EXPAR2$", "^Prénom Artiste 2");
        add("Durée", "^EXDUR3$", "^Durée/Timing");
        return list;
    }();
    return patterns;
}

} // namespace

// Positions are kept from one row to the next, so a header spread over several rows is accepted.
// With seven columns found in row 2 and the last in row 3, headerRow is 3 and the data starts at
// row 4.
SppfTitleImport::HeaderSearch SppfTitleImport::findHeader(const QList<QStringList> &rows)
{
    HeaderSearch search;
    search.columns = QList<int>(ColumnCount, -1);
    const QList<ColumnPattern> &patterns = columnPatterns();
    for (int row = 0; row < rows.size() && row < HeaderRowsExamined; ++row) {
        const QStringList &texts = rows.at(row);
        for (int column = 0; column < texts.size(); ++column) {
            const QString &text = texts.at(column);
            if (text.isEmpty())
                continue;
            for (int c = 0; c < ColumnCount; ++c) {
                if (patterns.at(c).first.match(text).hasMatch()
                    || patterns.at(c).second.match(text).hasMatch()) {
                    // A later cell that fits the same column replaces the earlier position. The
                    // break lets a cell stand for one column only.
                    search.columns[c] = column;
                    break;
                }
            }
        }
        // Tested once the whole row is read, so headerRow is the row that supplied the last
        // missing column.
        if (!search.columns.contains(-1)) {
            search.headerRow = row;
            return search;
        }
    }
    for (int c = 0; c < ColumnCount; ++c)
        if (search.columns.at(c) < 0)
            search.missing.append(QString::fromUtf8(patterns.at(c).name));
    return search;
}

SppfTitleImport::SppfTitleImport(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

bool SppfTitleImport::run(const QString &fileName)
{
    m_progress.reset();
    m_created = m_updated = 0;
    if (!runImportTransaction(m_connection, m_notifier, [&] { return import(fileName); }))
        return false;
    m_notifier.alert(AlertCaption, QString(Summary).arg(m_created).arg(m_updated));
    return true;
}

bool SppfTitleImport::import(const QString &fileName)
{
    const FirstSheet file(fileName, wb::ReadProfile::Kind::XlsRw);
    QList<QStringList> firstRows;
    // lastRow() is itself a valid row, hence the <=. A shorter sheet simply gives fewer rows to
    // search.
    for (int row = 0; row < HeaderRowsExamined && row <= file.lastRow(); ++row)
        firstRows.append(file.rowTexts(row));
    const HeaderSearch header = findHeader(firstRows);
    // Without a complete header the positions hold -1, so the import stops here, before anything
    // is written.
    if (header.headerRow < 0) {
        m_notifier.showError(QString(BadFormat).arg(header.missing.join(QLatin1Char(','))));
        return false;
    }
    const QList<int> &col = header.columns;
    const wb::Sheet &sheet = file.sheet();
    auto cell = [&sheet](int row, int column) {
        return WorkbookCells::text(sheet, row, column).trimmed();
    };

    // The rows come with the highest idcode first and insert() replaces an existing entry, so the
    // lowest idcode wins. For one ISRC under idcode 40 and 12, the title of 12 stays in the map.
    QHash<QString, int> known;
    db::Result codes = m_connection.exec(QStringLiteral(
        "SELECT idtitre, code FROM codes WHERE idtitre IS NOT NULL AND codetype = 'ISRC' "
        "AND code IS NOT NULL ORDER BY idcode DESC"));
    for (int r = 0; r < codes.rowCount(); ++r)
        known.insert(codes.text(r, 1), codes.toInt(r, 0));

    CodeTable codeTable(m_connection, m_notifier);
    db::Query insert(QStringLiteral("INSERT INTO titres (nom, isrc, interprete) VALUES "
                                    "(:nom, :isrc, :interprete) RETURNING idtitre"));
    db::Query select(
        QStringLiteral("SELECT nom, interprete FROM titres WHERE idtitre = :idtitre"));
    db::Query update(QStringLiteral(
        "UPDATE titres SET nom = :nom, interprete = :interprete WHERE idtitre = :idtitre"));
    const QString provider = QStringLiteral("SPPF");
    m_progress.setRange(file.lastRow());
    for (int row = header.headerRow + 1; row <= file.lastRow(); ++row) {
        m_progress.setPosition(row);
        // Rows count from zero here, so row + 1 is the number the user sees in the spreadsheet.
        m_progress.setCount(QString::number(row + 1));
        m_progress.idle();
        // The ISRC identifies the title, so a row without one is passed over.
        const QString isrc = TitleImport::cleanCode(cell(row, col[Isrc]));
        if (isrc.isEmpty())
            continue;
        // Builds "name first name, name first name" and leaves out empty parts with their
        // separators: "A", "B", "C" and an empty last cell give "A B, C".
        QString performer = cell(row, col[Artist1Name]);
        for (auto [column, separator] : {std::pair{Artist1FirstName, " "},
                                         std::pair{Artist2Name, ", "},
                                         std::pair{Artist2FirstName, " "}}) {
            const QString part = cell(row, col[column]);
            if (!part.isEmpty())
                performer += QLatin1String(separator) + part;
        }
        performer = performer.left(60);
        const QString title = cell(row, col[Title]).left(60);
        QString list = QStringLiteral("ISRC:") + isrc;
        const QString key = cell(row, col[SppfKey]);
        if (!key.isEmpty())
            list += QStringLiteral(",SPPFKEY:") + key;

        // The lookup compares the cleaned ISRC with the code exactly as it is stored.
        const auto found = known.constFind(isrc);
        if (found == known.constEnd()) {
            insert.bind(QStringLiteral("nom"), title);
            insert.bind(QStringLiteral("isrc"), isrc);
            insert.bind(QStringLiteral("interprete"), performer);
            const int idtitre = m_connection.exec(insert).toInt(0, 0);
            codeTable.AddCodesForTitre(idtitre, -1, provider, title, performer, list);
            // A second row with the same ISRC then takes the known path instead of creating a
            // duplicate title.
            known.insert(isrc, idtitre);
            ++m_created;
            continue;
        }
        // Without the update option a known title is left alone, and its codes are not recorded
        // again either.
        if (!m_update)
            continue;
        const int idtitre = found.value();
        select.bind(QStringLiteral("idtitre"), idtitre);
        db::Result current = m_connection.exec(select);
        // A code may still name a title that has no row; it is logged and the import goes on.
        if (current.rowCount() == 0) {
            m_progress.log(QString(TitleNotFound).arg(idtitre));
            continue;
        }
        QString nom = current.text(0, 0);
        QString interprete = current.text(0, 1);
        bool changed = false;
        // A name made only of spaces counts as empty. The second test avoids a pointless update
        // when both texts are empty.
        if (nom.trimmed().isEmpty() && nom != title) {
            nom = title;
            changed = true;
        }
        if (interprete.isEmpty() && !performer.isEmpty()) {
            interprete = performer;
            changed = true;
        }
        if (changed) {
            update.bind(QStringLiteral("nom"), nom);
            update.bind(QStringLiteral("interprete"), interprete);
            update.bind(QStringLiteral("idtitre"), idtitre);
            m_connection.exec(update);
            ++m_updated;
        }
        // Runs even when no text changed, so that a society key new to this title is recorded. The
        // title's own name and performer are passed, not the workbook's.
        codeTable.AddCodesForTitre(idtitre, -1, provider, nom, interprete, list);
    }
    return true;
}
