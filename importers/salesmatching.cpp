/*
 * Matches one sales batch against the database: its country texts to territories, and the codes of
 * its releases and titles to the records they stand for. open() must run before caption() and
 * batch() mean anything, while the queries need just the batch number given to the constructor.
 * For territories, LoadTerritories() fills an in-memory table, guessTerritories() and
 * forceTerritory() add proposals to it, and applyTerritories() writes them to the sales lines and
 * to the remembered texts, then reloads. The counters live in fields that the text methods read
 * back without a new query. Releases and titles are listed, counted and unmatched here.
 */
#include "importers/salesmatching.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/sqlfragment.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QHash>

namespace {

using ui::ResourceString;

// Messages with markers are filled by position in fill(), so a translation must keep its markers
// in the order in which the callers pass the values.
const ResourceString ConfirmUndo("@MatchSales.ConfirmUndo", "Supprimer cette correspondance ?");
const ResourceString EmptyCountry("@MatchSales.EmptyCountry", "Pays non renseigné");
const ResourceString TerritoriesLeft("@MatchSales.TerritoriesLeft",
                                     "%d pays(s) sans correspondance");
const ResourceString ReleasesLeft("@MatchSales.ReleasesLeft", "%d support(s) sans correspondance");
const ResourceString TitlesLeft("@MatchSales.TitlesLeft", "%d titre(s) sans correspondance");
const ResourceString MatchesLeft("@MatchSales.MatchesLeft",
                                 "Reste : %d territoire(s), %d support(s), %d titre(s)");
const ResourceString ImportNotFound("@MatchSales.ImportNotFound", "Import %d introuvable ?");
const ResourceString NoDistributor("@MatchSales.NoDistributor",
                                   "Distributeur %d introuvable, impossible d'établir des "
                                   "correspondances");
const ResourceString Caption("@MatchSales.BatchCaption", "Import %d, %s [%s]");
const ResourceString NoProposal("@MatchSales.NoProposal",
                                "Aucune nouvelle correspondance à appliquer : choisissez un "
                                "territoire pour au moins un pays.");
const ResourceString ErrorText("@MatchSales.Error", "Erreur: %s");

// "%d" and "%s" in the order given.
QString fill(QString text, const QStringList &values)
{
    // Each value takes the leftmost marker still in the text, whichever kind it is: "Import %d, %s
    // [%s]" with 12, a.csv and X gives "Import 12, a.csv [X]". Extra values are dropped and extra
    // markers stay as they are.
    for (const QString &value : values) {
        const int d = text.indexOf(QStringLiteral("%d"));
        const int s = text.indexOf(QStringLiteral("%s"));
        int at = d;
        // A negative position means that this kind of marker is absent, so %s is taken when there
        // is no %d or when it stands before it.
        if (at < 0 || (s >= 0 && s < at))
            at = s;
        if (at < 0)
            break;
        text.replace(at, 2, value);
    }
    return text;
}

} // namespace

SalesMatching::SalesMatching(db::Connection &connection, Notifier &notifier, int idImport)
    : m_connection(connection)
    , m_notifier(notifier)
{
    m_batch.idImport = idImport;
}

QString SalesMatching::emptyCountryText()
{
    return EmptyCountry;
}

bool SalesMatching::open()
{
    // The left join keeps a batch that has no distributor, and COALESCE turns its null number into
    // -1. No row at all therefore means that the batch itself does not exist, and the two cases
    // get different messages.
    const db::Result r = m_connection.exec(
        db::Query("SELECT COALESCE(i.iddistributeur,-1) AS iddistributeur, d.nom AS "
                  "nomdistributeur, i.filename, COALESCE(d.isrcisunique,false) AS isrcisunique, "
                  "d.signature, COALESCE(d.upcisuniversal,false) AS upcisuniversal FROM imports i "
                  "LEFT JOIN distributeurs d ON d.iddistributeur=i.iddistributeur WHERE "
                  "i.idimport=:idimport")
            .bind(QStringLiteral("idimport"), m_batch.idImport));
    if (r.rowCount() == 0) {
        m_notifier.showError(fill(ImportNotFound, {QString::number(m_batch.idImport)}));
        m_batch.idDistributeur = -1;
        return false;
    }
    // Set before the distributor test, so that caption() can still name a batch for which open()
    // returns false for want of a distributor.
    m_batch.found = true;
    m_batch.idDistributeur = r.toInt(0, u"iddistributeur");
    m_batch.filename = r.text(0, u"filename");
    m_batch.nomdistributeur = r.text(0, u"nomdistributeur");
    m_batch.ISRCIsUnique = r.toBool(0, u"isrcisunique");
    m_batch.UPCIsUniversal = r.toBool(0, u"upcisuniversal");
    m_batch.Signature = r.text(0, u"signature");
    if (m_batch.idDistributeur == -1) {
        m_notifier.showError(fill(NoDistributor, {QString::number(m_batch.idDistributeur)}));
        return false;
    }
    return true;
}

QString SalesMatching::caption() const
{
    if (!m_batch.found)
        return QStringLiteral("???");
    return fill(Caption,
                {QString::number(m_batch.idImport), m_batch.filename, m_batch.nomdistributeur});
}

// Runs a counting query and returns its first column, or 0 when no row comes back. The SQL must
// contain the :idimport marker, as that is the one value bound here.
int SalesMatching::count(const char *sql)
{
    const db::Result r =
        m_connection.exec(db::Query(sql).bind(QStringLiteral("idimport"), m_batch.idImport));
    return r.rowCount() ? r.toInt(0, 0) : 0;
}

int SalesMatching::CountTerritoriesLeft()
{
    // COUNT(DISTINCT) skips nulls, so COALESCE is needed to count lines without a text; null and
    // "" then make one entry. Unmatched lines with null, "", "FR" and "FR" count as 2.
    m_territoriesLeft = count("SELECT COUNT(DISTINCT COALESCE(country_text,'')) FROM ventes "
                              "WHERE idimport=:idimport AND idpays IS NULL");
    return m_territoriesLeft;
}

int SalesMatching::CountReleasesLeft()
{
    // Counts distinct combinations, not lines: ten lines of one release count once, but the same
    // upc under two spellings of the title counts twice. The inner DISTINCT treats nulls as equal,
    // so lines without a upc are still counted.
    m_releasesLeft = count("SELECT COUNT(*) FROM (SELECT DISTINCT upc, rcode1, title, artists "
                           "FROM ventes WHERE idimport=:idimport AND tors='S' AND idsupport IS "
                           "NULL) s");
    return m_releasesLeft;
}

int SalesMatching::CountTitlesLeft()
{
    m_titlesLeft = count("SELECT COUNT(*) FROM (SELECT DISTINCT isrc, tcode1, title, artists "
                         "FROM ventes WHERE idimport=:idimport AND tors='T' AND idtitre IS "
                         "NULL) s");
    return m_titlesLeft;
}

// Shows the number kept by the last CountTerritoriesLeft(), which is 0 until that has run. The
// other text methods depend on their counters in the same way.
QString SalesMatching::territoriesLeftText() const
{
    return fill(TerritoriesLeft, {QString::number(m_territoriesLeft)});
}

QString SalesMatching::releasesLeftText() const
{
    return fill(ReleasesLeft, {QString::number(m_releasesLeft)});
}

QString SalesMatching::titlesLeftText() const
{
    return fill(TitlesLeft, {QString::number(m_titlesLeft)});
}

QString SalesMatching::matchesLeftText() const
{
    return fill(MatchesLeft, {QString::number(m_territoriesLeft), QString::number(m_releasesLeft),
                              QString::number(m_titlesLeft)});
}

// Texts are compared in a normal form without accents or case. A row is a distinct set of text,
// carried territory and remembered territory, so one text can fill several rows: if some lines of
// "France" carry territory 5 and others none, it appears twice.
void SalesMatching::LoadTerritories()
{
    // The distinct texts of the lines first, so that the normal form is worked out once per
    // text and not once per line; remembered rows without a text never match.
    const db::Result r = m_connection.exec(
        db::Query("WITH t AS (SELECT DISTINCT v.country_text, v.idpays FROM ventes v JOIN "
                  "imports i ON i.idimport=v.idimport WHERE v.idimport=:idimport) "
                  "SELECT DISTINCT CAST(COALESCE(t.country_text,'') AS VARCHAR(100)) AS "
                  "country_text, CAST(COALESCE(t.country_text,'<--'||:EmptyCountry||'-->') AS "
                  "VARCHAR(100)) AS country_text_displayed, t.idpays AS saved_idpays, "
                  "cp.idpays AS cp_idpays FROM t LEFT JOIN corresppays cp ON "
                  "LOWER(onlyascii(unaccent(COALESCE(cp.pays,''))))="
                  "LOWER(onlyascii(unaccent(COALESCE(t.country_text,'')))) AND "
                  "LOWER(onlyascii(unaccent(COALESCE(cp.pays,''))))<>'' ORDER BY 2, 3, 4")
            .bind(QStringLiteral("idimport"), m_batch.idImport)
            .bind(QStringLiteral("EmptyCountry"), emptyCountryText()));
    m_territories.clear();
    for (int row = 0; row < r.rowCount(); ++row) {
        Territory t;
        t.country_text = r.text(row, 0);
        t.country_text_displayed = r.text(row, 1);
        if (!r.isNull(row, 2))
            t.saved_idpays = r.toInt(row, 2);
        // The remembered territory goes before the one the lines carry. Falling back on the
        // carried one matters to applyTerritories(), which rewrites the whole batch and would
        // otherwise blank lines that are already matched.
        if (!r.isNull(row, 3))
            t.new_idpays = r.toInt(row, 3);
        else
            t.new_idpays = t.saved_idpays;
        m_territories.append(t);
    }
}

const QList<SalesMatching::Country> &SalesMatching::countries()
{
    // Read once per object and then served from memory, so a country added to the table later is
    // not seen by this object. The flag, not an empty list, tells whether the read was done.
    if (!m_countriesRead) {
        const db::Result r = m_connection.exec(
            QStringLiteral("SELECT idpays, pays, code2l, code3l FROM pays ORDER BY pays"));
        for (int row = 0; row < r.rowCount(); ++row)
            m_countries.append({r.toInt(row, 0), r.text(row, 1), r.text(row, 2), r.text(row, 3)});
        m_countriesRead = true;
    }
    return m_countries;
}

void SalesMatching::guessTerritories()
{
    const QList<Country> &all = countries();
    // The field to compare is passed as a member pointer, so one search serves the codes and the
    // name. Countries with that field empty are passed over, and the first hit in name order wins.
    auto find = [&all](const QString &text, QString Country::*field) -> std::optional<int> {
        for (const Country &c : all)
            if (!(c.*field).isEmpty() && (c.*field).compare(text, Qt::CaseInsensitive) == 0)
                return c.idpays;
        return std::nullopt;
    };
    for (Territory &t : m_territories) {
        // Guesses never replace a proposal, and an empty text has nothing to compare. Such rows
        // can still get a territory from forceTerritory(), which does not look at the text.
        if (t.new_idpays || t.country_text.isEmpty())
            continue;
        // Each field is tried over the whole list before the next one: "fr" is settled by a
        // two-letter code "FR" before a name is looked at. Nothing is written to the database
        // until applyTerritories().
        std::optional<int> hit = find(t.country_text, &Country::code2l);
        if (!hit)
            hit = find(t.country_text, &Country::pays);
        if (!hit)
            hit = find(t.country_text, &Country::code3l);
        if (hit)
            t.new_idpays = hit;
    }
}

void SalesMatching::forceTerritory(int idpays)
{
    for (Territory &t : m_territories)
        if (!t.new_idpays)
            t.new_idpays = idpays;
}

bool SalesMatching::applyTerritories()
{
    // The first row of a text wins; the branches hold only parameter markers.
    QHash<QString, int> seen;
    QList<db::SqlFragment> branches;
    db::Query update;
    // Builds one WHEN branch per distinct text that has a proposal. The row number keeps parameter
    // names unique; when row 1 is skipped, the names run text0, text2, and the gap does no harm.
    for (int row = 0; row < m_territories.size(); ++row) {
        const Territory &t = m_territories[row];
        if (!t.new_idpays || seen.contains(t.country_text))
            continue;
        seen.insert(t.country_text, row);
        const QString text = QStringLiteral("text%1").arg(row);
        const QString idpays = QStringLiteral("idpays%1").arg(row);
        // The text goes through the same functions as the line's own text in the UPDATE below.
        // Both sides must keep the same normal form, or the branch would not match its lines. For
        // "France" and "FRANCE" both branches are made, and CASE takes the first.
        branches.append(db::SqlFragment(" WHEN LOWER(onlyascii(unaccent(") +
                        db::SqlFragment::parameter(text) + db::SqlFragment("))) THEN ") +
                        db::SqlFragment::parameter(idpays));
        update.bind(text, t.country_text);
        update.bind(idpays, *t.new_idpays);
    }
    // Without a branch the CASE would have no WHEN and would not be valid SQL, so this stops
    // before the transaction begins.
    if (branches.isEmpty()) {
        m_notifier.showWarning(NoProposal);
        return false;
    }
    try {
        db::Transaction tx(m_connection);
        // The line's normal form is worked out once and compared with each branch in turn.
        update.setSql(QStringLiteral("UPDATE ventes v SET idpays=CASE "
                                     "LOWER(onlyascii(unaccent(COALESCE(country_text,'')))) "
                                     "&pays END WHERE idimport=:idimport"));
        update.setMacro(QStringLiteral("pays"), db::SqlFragment::join(branches, " "));
        update.bind(QStringLiteral("idimport"), m_batch.idImport);
        m_connection.exec(update);
        // Texts are remembered once per normal form; lines without a text leave no row.
        m_connection.exec(
            db::Query("DELETE FROM corresppays WHERE "
                      "LOWER(onlyascii(unaccent(COALESCE(pays,'')))) IN (SELECT n FROM (SELECT "
                      "DISTINCT LOWER(onlyascii(unaccent(country_text))) AS n FROM ventes WHERE "
                      "idimport=:idimport) x WHERE n<>'')")
                .bind(QStringLiteral("idimport"), m_batch.idImport));
        // Reads the territories back from the lines, so it must follow the UPDATE. DISTINCT ON
        // with its ORDER BY keeps one row per normal form.
        m_connection.exec(
            db::Query("INSERT INTO corresppays (pays,idpays) SELECT DISTINCT ON (n) n, idpays "
                      "FROM (SELECT DISTINCT LOWER(onlyascii(unaccent(country_text))) AS n, "
                      "idpays FROM ventes WHERE idimport=:idimport) x WHERE n<>'' ORDER BY n, "
                      "idpays")
                .bind(QStringLiteral("idimport"), m_batch.idImport));
        tx.commit();
    } catch (const std::exception &e) {
        m_notifier.showError(fill(ErrorText, {QString::fromUtf8(e.what())}));
        return false;
    }
    // Reached after a commit. On an error the table in memory is not reloaded, so the proposals
    // stay there for another try.
    LoadTerritories();
    CountTerritoriesLeft();
    return true;
}

db::Result SalesMatching::prevReleasesMatch()
{
    // The inner join on supports leaves out code rows that belong to titles; the left join keeps a
    // release that has no project. prevTitlesMatch() does the same from the side of the titles.
    return m_connection.exec(
        db::Query("SELECT c.idcode, s.idsupport, s.nom, c.code, c.codetype, c.provider, c.title, "
                  "c.artist, c.created, p.nom AS nomprojet FROM codes c JOIN supports s ON "
                  "s.idsupport=c.idsupport LEFT JOIN projets p ON p.idprojet=s.idprojet WHERE "
                  "c.idimport=:idimport ORDER BY c.idcode")
            .bind(QStringLiteral("idimport"), m_batch.idImport));
}

db::Result SalesMatching::prevTitlesMatch()
{
    return m_connection.exec(
        db::Query("SELECT c.idcode, t.idtitre, t.nom, c.code, c.codetype, c.provider, c.title, "
                  "c.artist, c.created, p.nom AS nomprojet FROM codes c JOIN titres t ON "
                  "t.idtitre=c.idtitre LEFT JOIN projets p ON p.idprojet=t.idprojet WHERE "
                  "c.idimport=:idimport ORDER BY c.idcode")
            .bind(QStringLiteral("idimport"), m_batch.idImport));
}

db::Result SalesMatching::createdReleases()
{
    return m_connection.exec(
        db::Query("SELECT idsupport, nom FROM supports WHERE idimport=:idimport ORDER BY "
                  "idsupport")
            .bind(QStringLiteral("idimport"), m_batch.idImport));
}

db::Result SalesMatching::createdTitles()
{
    return m_connection.exec(
        db::Query("SELECT idtitre, nom FROM titres WHERE idimport=:idimport ORDER BY nom")
            .bind(QStringLiteral("idimport"), m_batch.idImport));
}

bool SalesMatching::undoMatch(int idcode)
{
    if (m_notifier.confirm(ConfirmUndo, ConfirmButtons::YesCancel, ConfirmStyle::Warning) !=
        ConfirmResult::Yes)
        return false;
    db::Transaction tx(m_connection);
    // The lines are found through idcode, so they are freed before the code row goes. Both targets
    // are cleared because the code may stand for a release or a title. The counters are not
    // refreshed: call the Count methods afterwards to see the freed lines.
    m_connection.exec(db::Query("UPDATE ventes SET idtitre=NULL, idsupport=NULL, idcode=NULL "
                                "WHERE idcode=:idcode")
                          .bind(QStringLiteral("idcode"), idcode));
    m_connection.exec(
        db::Query("DELETE FROM codes WHERE idcode=:idcode").bind(QStringLiteral("idcode"), idcode));
    tx.commit();
    return true;
}
