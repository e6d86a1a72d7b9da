/*
 * Loads the yearly SPPF workbooks of supports and titles into temporary tables and matches them
 * with last year's catalogue sales. analyse() rebuilds the tables, then each reader finds its
 * headings, copies the rows, and reopens one query that joins sales with the file and one that
 * lists the file. The copy and add methods then act on a pair of row indexes, one in a catalogue
 * dataset and one in a file dataset, so they need an analysis to have filled both. The ligne
 * column, a row number counted from 1, ties a database row to its place in the workbook.
 */
#include "importers/ventessppf.h"

#include "importers/firstsheet.h"
#include "importers/workbookcells.h"

#include "core/codetable.h"
#include "core/tdm.h"
#include "shared/rudid32.h"

#include "platform/db/connection.h"
#include "platform/db/copyloader.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/db/result.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/xlsxpatcher.h"

#include <QDate>
#include <QRegularExpression>

namespace {

const ui::ResourceString ReadingSupports("@VentesSPPF.Msg_ReadingSupports",
                                         "Lecture du fichier SPPF des supports...");
const ui::ResourceString MissingColumn("@VentesSPPF.Msg_MissingColumn",
                                       "Supports SPPF : il manque la colonne ");
const ui::ResourceString SupportsFileText("@VentesSPPF.Msg_SupportsFile",
                                          "Le fichier SPPF des supports ");
const ui::ResourceString TitlesFileText("@VentesSPPF.Msg_TitlesFile", "Le fichier SPPF des titres ");
const ui::ResourceString NotCompatible("@VentesSPPF.Msg_NotCompatible", " n'est pas compatible.");
// A translation must keep the exact text "%d/%d": the readers replace it as a whole with the row
// and the last row, and without it the count would not show.
const ui::ResourceString AddingSupports("@VentesSPPF.Msg_AddingSupports", "Ajout des supports SPPF %d/%d");
const ui::ResourceString MatchingSupports("@VentesSPPF.Msg_MatchingSupports", "Association des supports...");
const ui::ResourceString ReadingTitles("@VentesSPPF.Msg_ReadingTitles",
                                       "Lecture du fichier SPPF des titres...");
const ui::ResourceString AddingTitles("@VentesSPPF.Msg_AddingTitles", "Ajout des titres SPPF %d/%d");
const ui::ResourceString MatchingTitles("@VentesSPPF.Msg_MatchingTitles", "Association des titres...");
const ui::ResourceString MatchCaption("@VentesSPPF.Alert_MatchCaption", "Correspondance SPPF");
const ui::ResourceString MatchSaved("@VentesSPPF.Alert_MatchSaved", "Correspondance enregistrée !");
const ui::ResourceString UpcExists("@VentesSPPF.Msg_UpcExists", "Un support lié à ce code UPC existe déjà");
const ui::ResourceString IsrcExists(
    "@VentesSPPF.Msg_IsrcExists",
    "Il y a déjà un code ISRC enregistré pour ce titre, je ne peux pas en ajouter un autre.");
const ui::ResourceString NoIsrcOnLine("@VentesSPPF.Msg_NoIsrcOnLine",
                                      "La ligne SPPF sélectionnée n'a pas de code ISRC.");
const ui::ResourceString NoIsrcOnTitle("@VentesSPPF.Msg_NoIsrcOnTitle",
                                       "Le titre sélectionné n'a pas de code ISRC.");
const ui::ResourceString NotXlsx(
    "@VentesSPPF.Msg_NotXlsx",
    "Le fichier %1 n'est pas au format .xlsx : il ne peut pas être modifié. Enregistrez-le au "
    "format .xlsx depuis votre tableur, choisissez ce fichier et recommencez.");

// Countries of the declaration ("DO*" is a literal code).
const char FranceCodes[] =
    "('FRA','FXX','GLP','GUF','MTQ','REU','MYT','SPM','NCL','PYF','DO*','AND','MCO')";
// Distributor types whose sales do not count. This list and the one for titles differ only by 51,
// 52 and 53, which are left out for supports but still count for titles.
const char SupportsExcluded[] =
    "(9,10,11,12,13,14,15,22,29,30,33,34,35,36,38,40,41,42,43,44,46,47,48,49,50,51,52,53)";
const char TitlesExcluded[] = "(9,10,11,12,13,14,15,22,29,30,33,34,35,36,38,40,41,42,43,44,46,47,48,49,50)";

// The kept sales of the year in France, before the type list of each query.
QString salesCte(const char *excluded)
{
    // The sale's own distributor type wins over the distributor's. A sale with neither is kept by
    // the IS NULL test, because NULL NOT IN (...) would drop it. A zero quantity divides by 1
    // instead of failing, and a return keeps a positive price: -1.98 for -2 units gives 0.99.
    return QStringLiteral(
               "v AS ("
               " SELECT v.idsupport, v.idtitre, v.qte, v.datevente,"
               "  COALESCE(v.idtypedistributeur, d.idtypedistributeur) AS idtype,"
               "  v.idtypedistributeur AS owntype,"
               "  COALESCE(d.isdigital, false) AS distdigital,"
               "  COALESCE(v.issynchro, false) AS issynchro,"
               "  (COALESCE(COALESCE(v.idtypedistributeur, d.idtypedistributeur) = 4, false)"
               "   OR COALESCE(t.isdigital, d.isdigital, false)) AS digital,"
               "  v.montant / CASE WHEN v.qte = 0 THEN 1 ELSE v.qte END AS unitprice"
               " FROM ventes v"
               " JOIN pays p ON p.idpays = v.idpays"
               " LEFT JOIN distributeurs d ON d.iddistributeur = v.iddistributeur"
               " LEFT JOIN typesdistributeurs t"
               "  ON t.idtypedistributeur = COALESCE(v.idtypedistributeur, d.idtypedistributeur)"
               " WHERE v.datevente BETWEEN :datemin AND :datemax"
               "  AND p.code3l IN %1"
               "  AND NOT COALESCE(v.isstream, false)"
               "  AND (COALESCE(v.idtypedistributeur, d.idtypedistributeur) IS NULL"
               "   OR COALESCE(v.idtypedistributeur, d.idtypedistributeur) NOT IN %2))")
        .arg(QLatin1String(FranceCodes), QLatin1String(excluded));
}

// NULL and empty both become a null QString, so callers can test isEmpty() alone.
QString textOf(const Variant &value)
{
    return value.isNullOrEmpty() ? QString() : value.toString();
}

// NULL and empty become 0, which callers cannot tell from a stored 0.
int intOf(const Variant &value)
{
    return value.isNullOrEmpty() ? 0 : value.toInt();
}

// The sizes passed here repeat the varchar widths in createWorkTables(). PostgreSQL rejects a
// longer value instead of shortening it, so one long cell would make the load fail; change both
// places together.
QString cut(const QString &text, int size)
{
    return text.left(size);
}

} // namespace

// The year defaults to the one before the current date. The constructor only prepares the four
// datasets, whose temporary tables do not exist before analyse(), but it already queries the codes
// table through refreshUpcCodes(), so the connection must be usable by then.
VentesSppf::VentesSppf(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
    , m_year(QDate::currentDate().year() - 1)
    , m_qSupports(std::make_unique<db::Dataset>(connection))
    , m_qTitres(std::make_unique<db::Dataset>(connection))
    , m_qSupportsSPPF(std::make_unique<db::Dataset>(connection))
    , m_qTitresSPPF(std::make_unique<db::Dataset>(connection))
{
    m_columns.fill(-1);
    m_qSupports->setSql(supportsSql());
    m_qSupports->setUpdateTable(QStringLiteral("supports"), {QStringLiteral("idsupport")});
    // Besides the key, the columns missing from this list are declarsppf and uniquesppfidgood. The
    // listed ones are joined, computed or reformatted for display, such as the padded codeean, and
    // must not be written back to supports.
    m_qSupports->setReadOnlyFields(
        {QStringLiteral("codeean"), QStringLiteral("nomsupp"), QStringLiteral("uniquesppfid"),
         QStringLiteral("interprete"), QStringLiteral("ref"), QStringLiteral("nomprojet"),
         QStringLiteral("nbtitres"), QStringLiteral("ligne"), QStringLiteral("iserror"),
         QStringLiteral("totqtedigital"), QStringLiteral("totqtephysical"),
         QStringLiteral("qtedigsem1"), QStringLiteral("qtedigsem2"),
         QStringLiteral("qtephyssem1"), QStringLiteral("qtephyssem2")});
    m_qTitres->setSql(titlesSql());
    m_qTitres->setUpdateTable(QStringLiteral("titres"), {QStringLiteral("idtitre")});
    // Here the columns left out, besides the key, are declarsppf and uniquesppfid. A column added
    // to titlesSql() has to be listed here unless it is meant to be edited.
    m_qTitres->setReadOnlyFields(
        {QStringLiteral("isrc"), QStringLiteral("nom"), QStringLiteral("iserror"),
         QStringLiteral("totqtedigital"), QStringLiteral("qtedigsem1"),
         QStringLiteral("qtedigsem2"), QStringLiteral("version"), QStringLiteral("interprete"),
         QStringLiteral("ligne")});
    m_qSupportsSPPF->setSql(QStringLiteral(
        "SELECT id, codeean, codesppf, codesppfgood, nom, ligne, ref FROM tmpsupportssppf ORDER BY id"));
    m_qSupportsSPPF->setKeyFields({QStringLiteral("id")});
    // A blank code reads as NULL, so copyCodeSppfTitres() stores NULL rather than spaces.
    m_qTitresSPPF->setSql(QStringLiteral(
        "SELECT id, codeisrc, NULLIF(trim(codesppf), '') AS codesppf, nom, artist, ligne"
        " FROM tmptitressppf ORDER BY id"));
    m_qTitresSPPF->setKeyFields({QStringLiteral("id")});
    refreshUpcCodes();
}

VentesSppf::~VentesSppf() = default;

// The position of a pattern is its slot in m_columns, so the order must not change. Each one
// accepts either the short column code or the French label, and the anchors demand the whole cell:
// "Titre de l'album 2" does not match. The pattern itself is also what the missing column warning
// displays.
const std::array<QString, 6> &VentesSppf::supportPatterns()
{
    static const std::array<QString, 6> patterns = {
        QStringLiteral("^(REFER1|Référence)$"),
        QStringLiteral("^(CEAN13|Code barre)$"),
        QStringLiteral("^(TSUPPO|Titre de l'album)$"),
        QStringLiteral("^(NBTISU|Nombre de titres sur le support)$"),
        QStringLiteral("^(ISUPPO|Type SDRM)$"),
        QStringLiteral("^(EXIDSU|Clé interne du support)$"),
    };
    return patterns;
}

// One row per support and matching file line, so a support found on two lines appears twice with
// the same totals, and one without a match appears once with ligne NULL. iserror marks a support
// that is declared but has no line in the file.
QString VentesSppf::supportsSql()
{
    // A box set is replaced by its members, each getting the full quantity: 5 sales of a box of 3
    // supports add 5 to each of the 3. Digital lines need a unit price of at least 0.2, physical
    // ones pass at any price. UNION in matches keeps a line found by several codes from being
    // repeated, and codes made only of zeros are ignored because an empty cell is padded to 13
    // zeros and would match every other blank. A total with no qualifying sale is NULL, not 0.
    return QStringLiteral("WITH ") + salesCte(SupportsExcluded)
           + QStringLiteral(
               ", sv AS ("
               " SELECT s.idsupport AS idsup, v.* FROM v JOIN supports s ON s.idsupport = v.idsupport"
               "  WHERE NOT COALESCE(s.iscoffret, false)"
               " UNION ALL"
               " SELECT c.idsupport, v.* FROM v"
               "  JOIN supports b ON b.idsupport = v.idsupport AND COALESCE(b.iscoffret, false)"
               "  JOIN coffrets c ON c.idcoffret = b.idsupport)"
               ", agg AS ("
               " SELECT idsup,"
               "  (SUM(qte) FILTER (WHERE digital))::int AS totqtedigital,"
               "  (SUM(qte) FILTER (WHERE NOT digital))::int AS totqtephysical,"
               "  (SUM(qte) FILTER (WHERE digital AND datevente < :datemid))::int AS qtedigsem1,"
               "  (SUM(qte) FILTER (WHERE digital AND datevente >= :datemid))::int AS qtedigsem2,"
               "  (SUM(qte) FILTER (WHERE NOT digital AND datevente < :datemid))::int AS qtephyssem1,"
               "  (SUM(qte) FILTER (WHERE NOT digital AND datevente >= :datemid))::int AS qtephyssem2"
               " FROM sv"
               " WHERE (idtype IS DISTINCT FROM 4 AND NOT distdigital) OR unitprice >= 0.2"
               " GROUP BY idsup)"
               ", cat AS ("
               " SELECT s.*, NULLIF(trim(s.uniquesppfid), '') AS sppfid,"
               "  NULLIF(trim(s.uniquesppfidgood), '') AS sppfidgood"
               " FROM supports s WHERE s.idsupport IN (SELECT idsup FROM agg))"
               ", matches AS ("
               " SELECT cat.idsupport, w.id FROM cat JOIN tmpsupportssppf w ON w.codesppf = cat.sppfid"
               " UNION"
               " SELECT cat.idsupport, w.id FROM cat JOIN tmpsupportssppf w ON w.codesppf = cat.sppfidgood"
               " UNION"
               " SELECT cat.idsupport, w.id FROM cat JOIN tmpsupportssppf w ON w.codeean = cat.codeean"
               "  WHERE COALESCE(w.codeean, '') !~ '^0*$' AND COALESCE(cat.codeean, '') !~ '^0*$')"
               "SELECT cat.idsupport,"
               " CASE WHEN length(cat.codeean) > 13 THEN cat.codeean"
               "  ELSE right('0000000000000' || COALESCE(cat.codeean, ''), 13) END AS codeean,"
               " cat.nom AS nomsupp, cat.declarsppf, cat.sppfid AS uniquesppfid,"
               " cat.sppfidgood AS uniquesppfidgood, cat.interprete, cat.ref, p.nom AS nomprojet,"
               " (SELECT count(*) FROM titresupport ts WHERE ts.idsupport = cat.idsupport)::int"
               "  AS nbtitres,"
               " w.ligne, (COALESCE(cat.declarsppf, false) AND w.id IS NULL) AS iserror,"
               " agg.totqtedigital, agg.totqtephysical, agg.qtedigsem1, agg.qtedigsem2,"
               " agg.qtephyssem1, agg.qtephyssem2"
               " FROM cat JOIN agg ON agg.idsup = cat.idsupport"
               " LEFT JOIN projets p ON p.idprojet = cat.idprojet"
               " LEFT JOIN matches m ON m.idsupport = cat.idsupport"
               " LEFT JOIN tmpsupportssppf w ON w.id = m.id"
               " ORDER BY cat.nom, cat.idsupport, w.ligne");
}

// One row per title and matching file line, found by SPPF code, by the title's ISRC or by an ISRC
// in the codes table. A title without a match keeps one row with ligne NULL, and iserror is set if
// it is declared.
QString VentesSppf::titlesSql()
{
    // Unlike for supports, the 0.20 floor applies to physical sales too and synchro sales are left
    // out. Only digital quantities are summed, so a title with physical sales alone is still
    // listed, with NULL totals. The empty codeisrc test stops file lines without an ISRC from
    // matching titles whose ISRC is empty.
    return QStringLiteral("WITH ") + salesCte(TitlesExcluded)
           + QStringLiteral(
               ", agg AS ("
               " SELECT idtitre,"
               "  (SUM(qte) FILTER (WHERE owndigital))::int AS totqtedigital,"
               "  (SUM(qte) FILTER (WHERE owndigital AND datevente < :datemid))::int AS qtedigsem1,"
               "  (SUM(qte) FILTER (WHERE owndigital AND datevente >= :datemid))::int AS qtedigsem2"
               " FROM (SELECT v.*, (COALESCE(owntype = 4, false) OR distdigital) AS owndigital FROM v) s"
               " WHERE idtitre IS NOT NULL AND NOT issynchro AND unitprice >= 0.20"
               " GROUP BY idtitre)"
               ", pairs AS ("
               " SELECT t.idtitre, w.ligne FROM titres t JOIN tmptitressppf w"
               "  ON trim(w.codesppf) = NULLIF(trim(t.uniquesppfid), '')"
               "  WHERE t.idtitre IN (SELECT idtitre FROM agg)"
               " UNION"
               " SELECT t.idtitre, w.ligne FROM titres t JOIN tmptitressppf w"
               "  ON w.codeisrc <> '' AND w.codeisrc = upper(t.isrc)"
               "  WHERE t.idtitre IN (SELECT idtitre FROM agg)"
               " UNION"
               " SELECT c.idtitre, w.ligne FROM codes c JOIN tmptitressppf w"
               "  ON w.codeisrc <> '' AND w.codeisrc = upper(c.code)"
               "  WHERE c.codetype = 'ISRC' AND c.idtitre IN (SELECT idtitre FROM agg))"
               "SELECT t.idtitre, t.isrc, t.nom,"
               " (COALESCE(t.declarsppf, false) AND pairs.ligne IS NULL) AS iserror,"
               " NULLIF(trim(t.uniquesppfid), '') AS uniquesppfid,"
               " agg.totqtedigital, agg.qtedigsem1, agg.qtedigsem2,"
               " t.version, t.interprete, t.declarsppf, pairs.ligne"
               " FROM agg JOIN titres t ON t.idtitre = agg.idtitre"
               " LEFT JOIN pairs ON pairs.idtitre = t.idtitre"
               " ORDER BY t.nom, t.idtitre, pairs.ligne");
}

// The callbacks in m_progress are optional, so an analysis can run without any display.
void VentesSppf::status(const QString &text)
{
    if (m_progress.status)
        m_progress.status(text);
}

void VentesSppf::processEvents()
{
    if (m_progress.processEvents)
        m_progress.processEvents();
}

// The pg_temp prefix limits each DROP to this session's table, so a permanent table of the same
// name cannot be removed. Recreating the tables also restarts the serial ids, which keep the order
// of the file for the ORDER BY id queries.
void VentesSppf::createWorkTables()
{
    // temporary tables: each session analyses on its own rows
    m_connection.exec(QStringLiteral("DROP TABLE IF EXISTS pg_temp.tmpsupportssppf"));
    m_connection.exec(QStringLiteral(
        "CREATE TEMP TABLE tmpsupportssppf (id serial PRIMARY KEY, codeean varchar(40),"
        " codesppf varchar(50), codesppfgood varchar(20), nom varchar(60), ref varchar(40),"
        " ligne int)"));
    m_connection.exec(QStringLiteral("DROP TABLE IF EXISTS pg_temp.tmptitressppf"));
    m_connection.exec(QStringLiteral(
        "CREATE TEMP TABLE tmptitressppf (id serial PRIMARY KEY, codeisrc varchar(12),"
        " codesppf varchar(50), nom varchar(60), artist varchar(60), ligne int)"));
}

// Autovacuum does not analyse temporary tables, so without this the planner would join freshly
// loaded rows with no statistics. A database error is shown but not passed on, since the
// statistics affect the speed of the matching and not its result.
void VentesSppf::analyzeTable(const QString &table)
{
    const QString sql = QStringLiteral("ANALYZE ") + table;
    try {
        m_connection.exec(sql);
    } catch (const db::DbError &e) {
        m_notifier.showError(TDM::sqlErrorMessage(sql, QString::fromUtf8(e.what())));
    }
}

// For 2024 the range runs from 1 January to 31 December at 23:59:59.999, because BETWEEN includes
// both ends and a bare date would lose the sales of the last day. The queries use < datemid and >=
// datemid, so a sale of 1 July falls in the second half only.
void VentesSppf::bindDates(db::Dataset &dataset)
{
    dataset.bind(QStringLiteral("datemin"), DateTime::fromDate(QDate(m_year, 1, 1)));
    dataset.bind(QStringLiteral("datemax"),
                 DateTime::fromDateTime(QDate(m_year, 12, 31), QTime(23, 59, 59, 999)));
    dataset.bind(QStringLiteral("datemid"), DateTime::fromDate(QDate(m_year, 7, 1)));
}

// "123456789012" becomes "0123456789012", the 13-digit form that supportsSql() also shows for the
// catalogue. An empty cell becomes 13 zeros, which the matching ignores.
QString VentesSppf::eanOf(const QString &cell)
{
    // PadLeft would cut a longer code into another one: such a code stays whole
    const QString code = cell.trimmed();
    return code.size() > 13 ? code : PadLeft(code, QLatin1Char('0'), 13);
}

// "fr-ab1-23-45678" becomes "FRAB12345678", which fits the 12 characters of the column. Testing
// the ASCII ranges also drops accented letters, which QChar::isLetter() would keep.
QString VentesSppf::isrcOf(const QString &cell)
{
    QString out;
    for (const QChar c : cell.toUpper())
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            out += c;
    return out;
}

// ("Ann", "Lee", "Bob", "") gives "Ann Lee / Bob". The slash appears only when both names have
// text, and the result is cut to the 60 characters of the artist column.
QString VentesSppf::artistOf(const QString &first1, const QString &last1, const QString &first2,
                             const QString &last2)
{
    const auto name = [](const QString &first, const QString &last) {
        return last.isEmpty() ? first : first + QLatin1Char(' ') + last;
    };
    const QString a = name(first1, last1);
    const QString b = name(first2, last2);
    QString artist = a;
    if (!a.isEmpty() && !b.isEmpty())
        artist += QStringLiteral(" / ");
    artist += b;
    return artist.left(60);
}

// The flag is cleared first and set again only once the load is finished, so a refused file or an
// exception leaves it false. A refused file returns before the queries are reopened.
void VentesSppf::readSupports()
{
    m_supportsAccepted = false;
    status(ReadingSupports);
    const FirstSheet file(m_supportsFile, wb::ReadProfile::Kind::Cx);
    const wb::Sheet &sheet = file.sheet();
    m_columns.fill(-1);
    // Slots 6 to 9 are fixed columns, not looked up by heading; the search below only fills slots
    // 0 to 5.
    m_columns[6] = SupportsPhys1;
    m_columns[7] = SupportsPhys2;
    m_columns[8] = SupportsDig1;
    m_columns[9] = SupportsDig2;
    static const auto expressions = [] {
        std::array<QRegularExpression, 6> out;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = QRegularExpression(supportPatterns()[i]);
        return out;
    }();
    // Headings may be spread over the first three rows, and the first cell to match a pattern
    // keeps the slot, going row by row and then from left to right.
    for (int row = 0; row <= std::min(2, file.lastRow()); ++row)
        for (int column = 0; column <= file.lastColumn(); ++column) {
            const QString text = WorkbookCells::text(sheet, row, column);
            for (size_t e = 0; e < expressions.size(); ++e)
                if (m_columns[e] < 0 && expressions[e].match(text).hasMatch())
                    m_columns[e] = column;
        }
    // The loop goes through all the patterns before giving up, so the user sees every missing
    // column at once.
    bool missing = false;
    for (size_t e = 0; e < expressions.size(); ++e)
        if (m_columns[e] < 0) {
            m_notifier.showWarning(QString(MissingColumn) + supportPatterns()[e]);
            missing = true;
        }
    if (missing) {
        m_notifier.showWarning(QString(SupportsFileText) + m_supportsFile + QString(NotCompatible));
        return;
    }
    // Data starts at the fourth row wherever the headings were found within the first three.
    m_headerS = 2;
    db::CopyLoader loader(m_connection, QStringLiteral("tmpsupportssppf"),
                          {QStringLiteral("codeean"), QStringLiteral("codesppf"),
                           QStringLiteral("nom"), QStringLiteral("ref"), QStringLiteral("ligne")});
    const int last = file.lastRow();
    for (int row = 3; row <= last; ++row) {
        const auto cell = [&](int entry) { return WorkbookCells::text(sheet, row, m_columns[size_t(entry)]); };
        // The values must follow the column order given to the loader. A row index counts from 0
        // and ligne from 1, so index 3 is stored as 4, the number a spreadsheet shows.
        loader.addRow({Variant(cut(eanOf(cell(CodeEan)), 40)), Variant(cut(cell(CodeSppf), 50)),
                       Variant(cut(cell(Nom), 60)), Variant(cut(cell(Ref), 40)), Variant(row + 1)});
        if (row % 100 == 0)
            status(QString(AddingSupports).replace(QLatin1String("%d/%d"),
                                                    QStringLiteral("%1/%2").arg(row).arg(last)));
        processEvents();
    }
    // The order matters from here: the load is completed, the table analysed, then the queries
    // opened, because they join the rows just loaded. The dates are bound again at each run so
    // that a changed m_year is taken into account.
    loader.finish();
    m_supportsAccepted = true;
    analyzeTable(QStringLiteral("tmpsupportssppf"));
    status(MatchingSupports);
    m_qSupports->close();
    bindDates(*m_qSupports);
    m_qSupports->open();
    m_qSupportsSPPF->close();
    m_qSupportsSPPF->open();
}

// Columns have fixed positions here, so the header row only proves the layout and tells where the
// data starts. As for supports, the flag stays false unless the whole load succeeds.
void VentesSppf::readTitles()
{
    m_titlesAccepted = false;
    status(ReadingTitles);
    const FirstSheet file(m_titlesFile, wb::ReadProfile::Kind::Cx);
    const wb::Sheet &sheet = file.sheet();
    const auto text = [&](int row, int column) { return WorkbookCells::text(sheet, row, column); };
    m_headerT = -1;
    const int lastHeaderRow = std::min(19, file.lastRow());
    // Three cells must agree on one of the first 20 rows. The short column codes are tried on all
    // these rows first, then the long labels, and the test on m_headerT skips the second loop once
    // a row is found.
    for (int row = 0; row <= lastHeaderRow && m_headerT < 0; ++row)
        if (text(row, TitlesIsrc) == QLatin1String("EXISRC") && text(row, 0) == QLatin1String("EXTITR")
            && text(row, 4) == QLatin1String("BP1CHR"))
            m_headerT = row;
    for (int row = 0; row <= lastHeaderRow && m_headerT < 0; ++row)
        if (text(row, TitlesIsrc) == QLatin1String("ISRC Phonogramme")
            && text(row, 0).contains(QLatin1String("Titre du phonogramme"))
            && text(row, 4) == QStringLiteral("Clé interne SPPF du phonogramme/ SPPF internal Key phonogram"))
            m_headerT = row;
    if (m_headerT < 0) {
        m_notifier.showWarning(QString(TitlesFileText) + m_titlesFile + QString(NotCompatible));
        return;
    }
    db::CopyLoader loader(m_connection, QStringLiteral("tmptitressppf"),
                          {QStringLiteral("codeisrc"), QStringLiteral("nom"),
                           QStringLiteral("codesppf"), QStringLiteral("artist"),
                           QStringLiteral("ligne")});
    const int last = file.lastRow();
    // Limits the progress calls to about 200: 10000 rows give a step of 50. Below 200 rows the
    // division gives 0, and the minimum of 1 avoids a modulo by zero.
    const int step = std::max(1, last / 200);
    if (m_progress.titles)
        m_progress.titles(last, 0);
    for (int row = m_headerT + 1; row <= last; ++row) {
        loader.addRow({Variant(cut(isrcOf(text(row, TitlesIsrc)), 12)), Variant(cut(text(row, 0), 60)),
                       Variant(cut(text(row, 4), 50)),
                       Variant(artistOf(text(row, 7), text(row, 8), text(row, 9), text(row, 10))),
                       Variant(row + 1)});
        if (m_progress.titles && row % step == 0)
            m_progress.titles(last, row);
        if (row % 2000 == 0)
            status(QString(AddingTitles).replace(QLatin1String("%d/%d"),
                                                  QStringLiteral("%1/%2").arg(row).arg(last)));
        processEvents();
    }
    loader.finish();
    m_titlesAccepted = true;
    analyzeTable(QStringLiteral("tmptitressppf"));
    status(MatchingTitles);
    m_qTitres->close();
    bindDates(*m_qTitres);
    m_qTitres->open();
    m_qTitresSPPF->close();
    m_qTitresSPPF->open();
}

// Either file may be absent, in which case its table is still recreated but its datasets are not
// reopened. The tables must exist before a reader runs, since the loaders and the queries name
// them.
void VentesSppf::analyse()
{
    // The destructor clears the status text on every way out, including an exception thrown by a
    // reader.
    struct StatusReset
    {
        VentesSppf *self;
        ~StatusReset() { self->status(QString()); }
    } reset{this};
    m_supportsAccepted = false;
    m_titlesAccepted = false;
    createWorkTables();
    if (!m_supportsFile.isEmpty())
        readSupports();
    if (!m_titlesFile.isEmpty())
        readTitles();
}

int VentesSppf::rowOfLine(const db::Dataset &dataset, int ligne)
{
    const int field = dataset.fieldIndex(u"ligne");
    if (field < 0)
        return -1;
    for (int row = 0; row < dataset.rowCount(); ++row) {
        const Variant v = dataset.value(row, field);
        if (!v.isNullOrEmpty() && v.toInt() == ligne)
            return row;
    }
    return -1;
}

// Serves the catalogue datasets as well as the file ones. An unknown field gives NULL, but the row
// is not tested here, so callers check its range first.
Variant VentesSppf::sppfValue(int row, const char *field, const db::Dataset &dataset) const
{
    const int index = dataset.fieldIndex(QString::fromLatin1(field));
    return index < 0 ? Variant::null() : dataset.value(row, index);
}

// Works on either catalogue, as both leave declarsppf editable. It moves the dataset's current
// row, and the caller must pass a valid index.
void VentesSppf::setDeclare(db::Dataset &catalogue, int row, bool declare)
{
    catalogue.setCurrentRow(row);
    catalogue.edit();
    catalogue.setValue(u"declarsppf", Variant(declare));
    catalogue.post();
}

// The code goes into uniqueSPPFidgood and leaves uniqueSPPFid as it was; supportsSql() tries both,
// so the pair matches the next time the query is opened.
bool VentesSppf::copyCodeSppfSupports(int supportRow, int sppfRow)
{
    if (supportRow < 0 || sppfRow < 0 || supportRow >= m_qSupports->rowCount()
        || sppfRow >= m_qSupportsSPPF->rowCount())
        return false;
    db::Query q(QStringLiteral("UPDATE supports SET uniqueSPPFidgood = :uniqueid WHERE idsupport = :idsupport"));
    q.bind(QStringLiteral("uniqueid"), sppfValue(sppfRow, "codesppf", *m_qSupportsSPPF));
    q.bind(QStringLiteral("idsupport"), sppfValue(supportRow, "idsupport", *m_qSupports));
    m_connection.exec(q);
    m_notifier.alert(MatchCaption, MatchSaved, 2000);
    return true;
}

// Titles have a single SPPF code in this matching, so the one from the file replaces uniqueSPPFid.
bool VentesSppf::copyCodeSppfTitres(int titleRow, int sppfRow)
{
    if (titleRow < 0 || sppfRow < 0 || titleRow >= m_qTitres->rowCount()
        || sppfRow >= m_qTitresSPPF->rowCount())
        return false;
    db::Query q(QStringLiteral("UPDATE titres SET uniqueSPPFid = :uniqueid WHERE idtitre = :idtitre"));
    q.bind(QStringLiteral("uniqueid"), sppfValue(sppfRow, "codesppf", *m_qTitresSPPF));
    q.bind(QStringLiteral("idtitre"), sppfValue(titleRow, "idtitre", *m_qTitres));
    m_connection.exec(q);
    m_notifier.alert(MatchCaption, MatchSaved, 2000);
    return true;
}

// When several supports share a UPC, the lowest idcode wins: with idcode 10 on support 5 and
// idcode 20 on support 8, the map keeps 5.
void VentesSppf::refreshUpcCodes()
{
    m_upcCodes.clear();
    const db::Result r = m_connection.exec(QStringLiteral(
        "SELECT idsupport, code FROM codes WHERE codetype = 'UPC' AND idsupport IS NOT NULL"
        " ORDER BY idcode"));
    for (int row = 0; row < r.rowCount(); ++row)
        if (!m_upcCodes.contains(r.text(row, 1)))
            m_upcCodes.insert(r.text(row, 1), r.text(row, 0).toInt());
}

// The UPC is refused if the codes table already links it to a support, whichever one that is.
// Otherwise it is written to the support first, then recorded in the code table.
bool VentesSppf::copyUpcFromSppf(int supportRow, int sppfRow)
{
    if (supportRow < 0 || sppfRow < 0 || supportRow >= m_qSupports->rowCount()
        || sppfRow >= m_qSupportsSPPF->rowCount())
        return false;
    const QString ean = textOf(sppfValue(sppfRow, "codeean", *m_qSupportsSPPF));
    if (m_upcCodes.contains(ean)) {
        m_notifier.showMessage(UpcExists);
        return false;
    }
    const int idsupport = intOf(sppfValue(supportRow, "idsupport", *m_qSupports));
    const QString sql = QStringLiteral("UPDATE supports SET codeean=:code WHERE idsupport=:idsupport");
    try {
        db::Query q(sql);
        q.bind(QStringLiteral("code"), ean);
        q.bind(QStringLiteral("idsupport"), idsupport);
        m_connection.exec(q);
    } catch (const db::DbError &e) {
        m_notifier.showError(TDM::sqlErrorMessage(sql, QString::fromUtf8(e.what())));
        // Rethrown after the message, so that the code is not recorded for a support whose update
        // failed.
        throw;
    }
    CodeTable(m_connection, m_notifier)
        .AddCodesForSupport(idsupport, -1, QStringLiteral("SPPF"),
                            textOf(sppfValue(sppfRow, "nom", *m_qSupportsSPPF)), QString(),
                            QStringLiteral("UPC:") + ean);
    // Without this reload, a second call with the same UPC would pass the check above.
    refreshUpcCodes();
    return true;
}

// The ISRC goes to the code table and titres.isrc is left alone. titlesSql() also searches ISRC
// codes there, so the title can match this line when the query is next opened.
bool VentesSppf::addIsrcFromSppf(int titleRow, int sppfRow)
{
    if (titleRow < 0 || sppfRow < 0 || titleRow >= m_qTitres->rowCount()
        || sppfRow >= m_qTitresSPPF->rowCount())
        return false;
    const QString isrc = textOf(sppfValue(sppfRow, "codeisrc", *m_qTitresSPPF));
    if (isrc.isEmpty()) {
        m_notifier.showMessage(NoIsrcOnLine);
        return false;
    }
    CodeTable(m_connection, m_notifier)
        .AddCodesForTitre(intOf(sppfValue(titleRow, "idtitre", *m_qTitres)), -1,
                          QStringLiteral("SPPF"), textOf(sppfValue(sppfRow, "nom", *m_qTitresSPPF)),
                          textOf(sppfValue(sppfRow, "artist", *m_qTitresSPPF)),
                          QStringLiteral("ISRC:") + isrc);
    return true;
}

bool VentesSppf::checkWritable(const QString &file)
{
    if (wb::Workbook::detect(file) == wb::Workbook::Format::Xlsx)
        return true;
    m_notifier.showError(QString(NotXlsx).arg(file));
    return false;
}

// Works in the other direction, from the catalogue to the workbook. The line must have no ISRC,
// the title must have one and the file must be .xlsx; all this is checked before the file is
// touched. m_titlesFile must still be the file that was analysed, as ligne is a row of that file.
bool VentesSppf::copyIsrcToFile(int titleRow, int sppfRow)
{
    if (titleRow < 0 || sppfRow < 0 || titleRow >= m_qTitres->rowCount()
        || sppfRow >= m_qTitresSPPF->rowCount())
        return false;
    if (!textOf(sppfValue(sppfRow, "codeisrc", *m_qTitresSPPF)).isEmpty()) {
        m_notifier.showMessage(IsrcExists);
        return false;
    }
    const QString isrc = textOf(sppfValue(titleRow, "isrc", *m_qTitres)).trimmed();
    if (isrc.isEmpty()) {
        m_notifier.showMessage(NoIsrcOnTitle);
        return false;
    }
    if (!checkWritable(m_titlesFile))
        return false;
    const int ligne = intOf(sppfValue(sppfRow, "ligne", *m_qTitresSPPF));
    wb::XlsxPatcher patcher(m_titlesFile);
    patcher.setText(0, ligne - 1, TitlesIsrc, isrc, true);
    patcher.save();
    // The work table is updated after the save, so an exception while writing the file leaves it
    // unchanged. The file receives the ISRC as the catalogue has it, while the table gets the
    // isrcOf() form that the matching compares.
    db::Query q(QStringLiteral("UPDATE tmpTitresSppf SET codeisrc=:isrc WHERE ligne=:ligne"));
    q.bind(QStringLiteral("isrc"), cut(isrcOf(isrc), 12));
    q.bind(QStringLiteral("ligne"), ligne);
    m_connection.exec(q);
    m_qTitresSPPF->refresh();
    return true;
}
