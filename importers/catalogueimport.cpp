/*
 * Matches the releases (supports) and tracks (titres) of a catalogue file with stored ones through
 * their codes, and creates those not found. PrepareCatalogueImport loads the known codes into
 * memory and must run first; the two FindOrCreate methods then look up, insert or complete a row
 * and return its id, which LinkTitleSupport uses to join track and release. Codes met on the way
 * enter the same maps at once, so a later line of the file finds what an earlier one created.
 * FinishCatalogueImport or abandon ends the run.
 */
#include "importers/catalogueimport.h"

#include "core/codetable.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/ui/languagemanager.h"

namespace {

const ui::ResourceString SupportNotFound("@ImportTitresBelieve.Log_SupportNotFound",
                                         "idsupport %1 non trouvé");
const ui::ResourceString TitleNotFound("@ImportTitresBelieve.Log_TitleNotFound",
                                       "idtitre %1 non trouvé");
const ui::ResourceString ImportDone("@ImportTitresBelieve.LCount_Done", "Import terminé");
const ui::ResourceString Summary("@ImportTitresBelieve.Msg_Summary",
                                 "Import terminé, titres : %1 nouveau(x), %2 mis à jour\r\n"
                                 "supports : %3 nouveau(x), %4 mis à jour");

const QString Upc = QStringLiteral("UPC");
const QString Ref = QStringLiteral("REF");

// Builds the code list handed to CodeTable, for example "UPC:123,REF:AB1".
void appendItem(QString &list, const QString &type, const QString &code)
{
    if (!list.isEmpty())
        list += QLatin1Char(',');
    list += type + QLatin1Char(':') + code;
}

} // namespace

CatalogueImport::CatalogueImport(db::Connection &connection, Notifier &notifier,
                                 ImportProgress &progress)
    : m_connection(connection)
    , m_notifier(notifier)
    , m_progress(progress)
    , m_codes(std::make_unique<CodeTable>(connection, notifier))
{
}

// Defined here, where CodeTable is a complete type, as the unique_ptr needs in order to delete it.
CatalogueImport::~CatalogueImport() = default;

// Removes one pair of enclosing quotes and trims what was inside. Text without the pair comes back
// untouched, outer spaces included, and so does a lone quote, which the size test keeps from being
// read as both ends.
QString CatalogueImport::UnquoteCell(const QString &text)
{
    if (text.size() > 1 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2).trimmed();
    return text;
}

// The type is part of the key because UPC and REF codes share one map: "UPC|123" and "REF|123" may
// belong to different supports.
QString CatalogueImport::supportKey(const QString &codeType, const QString &code)
{
    return codeType + QLatin1Char('|') + code;
}

// Fills the maps from code to id. The two maps for the provider's own identifiers stay empty when
// no such code type is set, so lookups in them find nothing.
void CatalogueImport::loadCodes()
{
    m_vtCodesT.clear();
    m_vtCodesT2.clear();
    m_vtCodesS.clear();
    m_vtCodesS2.clear();
    // The first row of a code wins, as a lookup in an ordered table finds it: the rows come
    // newest first and each overwrites the one before.
    db::Result t = m_connection.exec(QStringLiteral(
        "SELECT idtitre, code FROM codes WHERE idtitre IS NOT NULL AND codetype = 'UPC+ISRC' "
        "AND code IS NOT NULL ORDER BY idcode DESC"));
    for (int r = 0; r < t.rowCount(); ++r)
        m_vtCodesT.insert(t.text(r, 1), t.toInt(r, 0));
    if (!m_otherCodeTypeT.isEmpty()) {
        db::Query q(QStringLiteral("SELECT idtitre, code FROM codes WHERE idtitre IS NOT NULL "
                                   "AND codetype = :codetype AND code IS NOT NULL "
                                   "ORDER BY idcode DESC"));
        q.bind(QStringLiteral("codetype"), m_otherCodeTypeT);
        db::Result t2 = m_connection.exec(q);
        for (int r = 0; r < t2.rowCount(); ++r)
            m_vtCodesT2.insert(t2.text(r, 1), t2.toInt(r, 0));
    }
    db::Result s = m_connection.exec(QStringLiteral(
        "SELECT idsupport, code, codetype FROM codes WHERE idsupport IS NOT NULL "
        "AND codetype IN ('UPC', 'REF') AND code IS NOT NULL ORDER BY idcode DESC"));
    for (int r = 0; r < s.rowCount(); ++r)
        m_vtCodesS.insert(supportKey(s.text(r, 2), s.text(r, 1)), s.toInt(r, 0));
    if (!m_otherCodeTypeS.isEmpty()) {
        // Any provider's identifiers of that type.
        db::Query q(QStringLiteral("SELECT idsupport, code FROM codes WHERE idsupport IS NOT "
                                   "NULL AND codetype = :codetype AND code IS NOT NULL "
                                   "ORDER BY idcode DESC"));
        q.bind(QStringLiteral("codetype"), m_otherCodeTypeS);
        db::Result s2 = m_connection.exec(q);
        for (int r = 0; r < s2.rowCount(); ++r)
            m_vtCodesS2.insert(s2.text(r, 1), s2.toInt(r, 0));
    }
}

// Resets the state of the previous import, then opens a new one. The FindOrCreate methods depend
// on it for the code maps and for the idimport written on the rows they create. The two Sync calls
// are matched by the Unsync calls in FinishCatalogueImport and abandon.
void CatalogueImport::PrepareCatalogueImport(const QString &subtype, const QString &fileName)
{
    m_nbtnew = m_nbtupd = m_nbsnew = m_nbsupd = 0;
    m_otherCodeTypeS.clear();
    m_otherCodeTypeT.clear();
    m_supports.clear();
    m_titles.clear();
    m_missingSupports.clear();
    m_missingTitles.clear();
    m_links.clear();
    m_idimport = 0;
    m_running = true;
    if (subtype == QLatin1String("IDOL")) {
        m_otherCodeTypeT = QStringLiteral("IDOL_ID");
        m_otherCodeTypeS = QStringLiteral("IDOL_ID");
    }
    // Must follow the choice of the other code types, which decide whether the provider's
    // identifiers are loaded.
    loadCodes();
    m_codes->SyncCodesForTitles();
    m_codes->SyncCodesForReleases();

    db::Query q(QStringLiteral("INSERT INTO imports (type, subtype, filename, dateimport) VALUES "
                               "(:type, :subtype, :filename, now() ) RETURNING idimport "));
    q.bind(QStringLiteral("type"), QStringLiteral("CATALOGUE"));
    q.bind(QStringLiteral("subtype"), subtype);
    q.bind(QStringLiteral("filename"), fileName);
    db::Result r = m_connection.exec(q);
    m_idimport = r.toInt(0, 0);
}

// Reads a support once and keeps it. The pointer leads into m_supports, so what the caller changes
// through it is seen by later lines of the file. Ids without a row are remembered too, which saves
// asking the database again, and give a null pointer.
CatalogueImport::SupportRow *CatalogueImport::supportRow(int idsupport)
{
    auto it = m_supports.find(idsupport);
    if (it != m_supports.end())
        return &it.value();
    if (m_missingSupports.contains(idsupport))
        return nullptr;
    db::Query q(QStringLiteral("SELECT nom, label, interprete, nbtitres IS NULL FROM supports "
                               "WHERE idsupport = :idsupport"));
    q.bind(QStringLiteral("idsupport"), idsupport);
    db::Result r = m_connection.exec(q);
    if (r.rowCount() == 0) {
        m_missingSupports.insert(idsupport);
        return nullptr;
    }
    // The last value tells whether the track count is still NULL; the count itself is not needed.
    SupportRow row{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.toBool(0, 3)};
    return &m_supports.insert(idsupport, row).value();
}

// Works as supportRow does, for titles: one read per id, a pointer into the cache, and null for an
// id known to have no row.
CatalogueImport::TitleRow *CatalogueImport::titleRow(int idtitre)
{
    auto it = m_titles.find(idtitre);
    if (it != m_titles.end())
        return &it.value();
    if (m_missingTitles.contains(idtitre))
        return nullptr;
    db::Query q(QStringLiteral(
        "SELECT nom, interprete, version, label FROM titres WHERE idtitre = :idtitre"));
    q.bind(QStringLiteral("idtitre"), idtitre);
    db::Result r = m_connection.exec(q);
    if (r.rowCount() == 0) {
        m_missingTitles.insert(idtitre);
        return nullptr;
    }
    TitleRow row{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.text(0, 3)};
    return &m_titles.insert(idtitre, row).value();
}

// Looks for the support by UPC, second UPC, reference and provider identifier, in that order; the
// first code known decides. Returns 0 when the code leads to a support that no longer has a row.
int CatalogueImport::FindOrCreateSupport(const QString &provider, const QString &upcIn,
                                         const QString &upc2In, const QString &extraId,
                                         const QString &titleIn, const QString &artistIn,
                                         const QString &labelIn, const QString &reference,
                                         int numberOfTracks)
{
    const QString upc = upcIn.trimmed();
    QString upc2 = upc2In.trimmed();
    // A missing second UPC becomes equal to the first, which switches off the separate steps for
    // it below.
    if (upc2.isEmpty())
        upc2 = upc;
    const QString title = UnquoteCell(titleIn).left(200);
    const QString label = UnquoteCell(labelIn);
    const QString artist = UnquoteCell(artistIn).left(40);

    int idsupport = 0;
    // value() gives 0 for an unknown code, so 0 means "not found yet" through the whole chain.
    if (!upc.isEmpty())
        idsupport = m_vtCodesS.value(supportKey(Upc, upc));
    if (!idsupport && upc2 != upc && !upc2.isEmpty())
        idsupport = m_vtCodesS.value(supportKey(Upc, upc2));
    if (!idsupport && !reference.isEmpty())
        idsupport = m_vtCodesS.value(supportKey(Ref, reference));
    if (!idsupport && !extraId.isEmpty())
        idsupport = m_vtCodesS2.value(extraId);

    SupportRow *row = nullptr;
    const bool created = !idsupport;
    if (created) {
        ++m_nbsnew;
        db::Query q(QStringLiteral(
            "INSERT INTO supports (idimport, nom, codeean, label, interprete, nbtitres, ref) "
            "VALUES (:idimport, :nom, :codeean, :label, :interprete, :nbtitres, :ref) "
            "RETURNING idsupport"));
        q.bind(QStringLiteral("idimport"), m_idimport);
        q.bind(QStringLiteral("nom"), title);
        q.bind(QStringLiteral("codeean"), upc);
        q.bind(QStringLiteral("label"), label);
        q.bind(QStringLiteral("interprete"), artist);
        // A negative track count means the file gives none and is stored as NULL.
        q.bind(QStringLiteral("nbtitres"),
               numberOfTracks >= 0 ? db::Param(numberOfTracks) : db::Param::null());
        q.bind(QStringLiteral("ref"), reference.isEmpty() ? db::Param::null() : db::Param(reference));
        db::Result r = m_connection.exec(q);
        idsupport = r.toInt(0, 0);
        // The new row goes straight into the cache, without a read. Its last field stays true when
        // the count is unknown, so a later line can still supply it.
        row = &m_supports.insert(idsupport, SupportRow{title, label, artist, numberOfTracks < 0})
                   .value();
    } else {
        // A code may point to a support whose row is gone. It is logged and nothing is created;
        // LinkTitleSupport ignores the 0 returned.
        row = supportRow(idsupport);
        if (!row) {
            m_progress.log(QString(SupportNotFound).arg(idsupport));
            return 0;
        }
        if (m_update) {
            bool changed = false;
            // Completes without overwriting: a value goes in only if the stored field is empty and
            // the file has something to put there.
            auto fill = [&changed](QString &field, const QString &value) {
                if (field.isEmpty() && !value.isEmpty()) {
                    field = value;
                    changed = true;
                }
            };
            fill(row->nom, title);
            fill(row->label, label);
            fill(row->interprete, artist);
            // The flag drops once a count is written: if one line gives 12 and a later one 14, 12
            // stays.
            const bool setTracks = row->nbtitresNull && numberOfTracks >= 0;
            if (setTracks) {
                row->nbtitresNull = false;
                changed = true;
            }
            if (changed) {
                // The cached row already holds the merged values, so the three texts can be
                // written together. nbtitres may be negative here; the CASE keeps it out of the
                // table unless settracks is true.
                db::Query q(QStringLiteral(
                    "UPDATE supports SET nom = :nom, label = :label, interprete = :interprete, "
                    "nbtitres = CASE WHEN :settracks THEN :nbtitres ELSE nbtitres END "
                    "WHERE idsupport = :idsupport"));
                q.bind(QStringLiteral("nom"), row->nom);
                q.bind(QStringLiteral("label"), row->label);
                q.bind(QStringLiteral("interprete"), row->interprete);
                q.bind(QStringLiteral("settracks"), setTracks);
                q.bind(QStringLiteral("nbtitres"), numberOfTracks);
                q.bind(QStringLiteral("idsupport"), idsupport);
                m_connection.exec(q);
                // Counts updates, not distinct supports: one completed by two lines of the file
                // counts twice, and one created in this import can count as new and as updated.
                ++m_nbsupd;
            }
        }
    }

    // Collects the codes not known yet and attaches them to the support found, so one found by its
    // reference also gains its UPC. A code already known keeps its owner: if UPC 111 belongs to
    // support 5 and reference R1 to support 7, the result is 5 and R1 stays with 7.
    QString list;
    if (!upc.isEmpty() && !m_vtCodesS.contains(supportKey(Upc, upc))) {
        appendItem(list, Upc, upc);
        m_vtCodesS.insert(supportKey(Upc, upc), idsupport);
    }
    if (!upc2.isEmpty() && upc2 != upc && !m_vtCodesS.contains(supportKey(Upc, upc2))) {
        appendItem(list, Upc, upc2);
        m_vtCodesS.insert(supportKey(Upc, upc2), idsupport);
    }
    if (!reference.isEmpty() && !m_vtCodesS.contains(supportKey(Ref, reference))) {
        appendItem(list, Ref, reference);
        m_vtCodesS.insert(supportKey(Ref, reference), idsupport);
    }
    // Without a provider code type there is nothing to file the identifier under, so it is left
    // out.
    if (!extraId.isEmpty() && !m_otherCodeTypeS.isEmpty() && !m_vtCodesS2.contains(extraId)) {
        appendItem(list, m_otherCodeTypeS, extraId);
        m_vtCodesS2.insert(extraId, idsupport);
    }
    // An empty list stands for the title and artist: recorded for a new support that has no
    // other code; a support found through its codes has nothing new to record.
    if (!list.isEmpty() || created)
        m_codes->AddCodesForSupport(idsupport, m_idimport, provider, row->nom, row->interprete,
                                    list);
    return idsupport;
}

// Looks for the title by its UPC and ISRC pairs, then by the provider's identifier, and creates it
// if both fail. As for supports, it returns 0 when a code leads to a title without a row.
int CatalogueImport::FindOrCreateTitle(const QString &provider, const QString &isrc,
                                       const QString &isrc2In, const QString &upc,
                                       const QString &upc2In, const QString &extraId,
                                       const QString &titleIn, const QString &artistIn,
                                       const QString &labelIn, const QString &versionIn)
{
    // Missing second codes take the value of the first, so the comparisons below drop the pairs
    // that would repeat.
    const QString upc2 = upc2In.isEmpty() ? upc : upc2In;
    const QString isrc2 = isrc2In.isEmpty() ? isrc : isrc2In;
    const QString title = UnquoteCell(titleIn).left(200);
    const QString artist = UnquoteCell(artistIn).left(200);
    const QString label = UnquoteCell(labelIn);
    const QString version = UnquoteCell(versionIn);

    // The UPC and ISRC pairs tried, in order. A pair without ISRC would name every track of
    // its release that has none, and make them one title: it is neither sought nor recorded
    // (such tracks are known by their provider's identifier).
    QStringList pairs;
    // With UPCs 111 and 222 and ISRCs X and Y, the pairs are 111+X, 222+X, 111+Y, 222+Y. An empty
    // UPC still gives a pair, "+X", so tracks with the same ISRC and no UPC are one title.
    auto addPair = [&pairs](const QString &u, const QString &i) {
        if (!i.isEmpty())
            pairs.append(u + QLatin1Char('+') + i);
    };
    addPair(upc, isrc);
    if (upc2 != upc)
        addPair(upc2, isrc);
    if (isrc2 != isrc)
        addPair(upc, isrc2);
    if (upc2 != upc && isrc2 != isrc)
        addPair(upc2, isrc2);

    int idtitre = 0;
    // The first pair with a known title wins, so the file's main codes take precedence over the
    // second ones.
    for (const QString &pair : std::as_const(pairs)) {
        idtitre = m_vtCodesT.value(pair);
        if (idtitre)
            break;
    }
    if (!idtitre && !extraId.isEmpty())
        idtitre = m_vtCodesT2.value(extraId);

    TitleRow *row = nullptr;
    const bool created = !idtitre;
    if (created) {
        ++m_nbtnew;
        db::Query q(QStringLiteral(
            "INSERT INTO titres (nom, isrc, interprete, version, label, upc, idimport) VALUES "
            "(:nom, :isrc, :interprete, :version, :label, :upc, :idimport) RETURNING idtitre"));
        q.bind(QStringLiteral("nom"), title);
        q.bind(QStringLiteral("isrc"), isrc);
        q.bind(QStringLiteral("interprete"), artist);
        q.bind(QStringLiteral("version"), version);
        q.bind(QStringLiteral("label"), label);
        q.bind(QStringLiteral("upc"), upc);
        q.bind(QStringLiteral("idimport"), m_idimport);
        db::Result r = m_connection.exec(q);
        idtitre = r.toInt(0, 0);
        row = &m_titles.insert(idtitre, TitleRow{title, artist, version, label}).value();
    } else {
        row = titleRow(idtitre);
        if (!row) {
            m_progress.log(QString(TitleNotFound).arg(idtitre));
            return 0;
        }
        if (m_update) {
            // Empty fields take the file's value, even an empty one: the title counts as
            // updated all the same.
            bool changed = false;
            // A name made of spaces counts as empty, unlike the three fields below, which must
            // have no characters at all.
            if (row->nom.trimmed().isEmpty()) {
                row->nom = title;
                changed = true;
            }
            // The pairs hold pointers so that the loop writes into the cached row itself and not
            // into copies.
            for (auto [field, value] : {std::pair{&row->interprete, &artist},
                                        std::pair{&row->version, &version},
                                        std::pair{&row->label, &label}}) {
                if (field->isEmpty()) {
                    *field = *value;
                    changed = true;
                }
            }
            if (changed) {
                db::Query q(QStringLiteral(
                    "UPDATE titres SET nom = :nom, interprete = :interprete, version = :version, "
                    "label = :label WHERE idtitre = :idtitre"));
                q.bind(QStringLiteral("nom"), row->nom);
                q.bind(QStringLiteral("interprete"), row->interprete);
                q.bind(QStringLiteral("version"), row->version);
                q.bind(QStringLiteral("label"), row->label);
                q.bind(QStringLiteral("idtitre"), idtitre);
                m_connection.exec(q);
                ++m_nbtupd;
            }
        }
    }

    QString list;
    // The ISRCs are passed on without a check against the maps. A title that has one therefore
    // reaches AddCodesForTitre on each call, even when its pairs are already known.
    if (!isrc.isEmpty())
        appendItem(list, QStringLiteral("ISRC"), isrc);
    if (!isrc2.isEmpty())
        appendItem(list, QStringLiteral("ISRC"), isrc2);
    // Pairs that missed in the search are recorded for the title found, so a later line giving
    // just the second UPC leads to the same title.
    for (const QString &pair : std::as_const(pairs)) {
        if (!m_vtCodesT.contains(pair)) {
            appendItem(list, QStringLiteral("UPC+ISRC"), pair);
            m_vtCodesT.insert(pair, idtitre);
        }
    }
    if (!extraId.isEmpty() && !m_otherCodeTypeT.isEmpty() && !m_vtCodesT2.contains(extraId)) {
        appendItem(list, m_otherCodeTypeT, extraId);
        m_vtCodesT2.insert(extraId, idtitre);
    }
    // As for supports: the title and artist stand in only for a new title without codes.
    if (!list.isEmpty() || created)
        m_codes->AddCodesForTitre(idtitre, m_idimport, provider, row->nom, row->interprete, list);
    return idtitre;
}

// Ids of 0, returned by a failed search, are ignored. m_links spares a query for a link already
// handled in this import, and the NOT EXISTS test covers links stored earlier.
void CatalogueImport::LinkTitleSupport(int idsupport, int idtitre)
{
    if (idsupport <= 0 || idtitre <= 0 || m_links.contains({idsupport, idtitre}))
        return;
    db::Query q(QStringLiteral(
        "INSERT INTO titresupport (idtitre, idsupport) SELECT :idtitre, :idsupport "
        "WHERE NOT EXISTS (SELECT 1 FROM titresupport WHERE idtitre = :idtitre "
        "AND idsupport = :idsupport)"));
    q.bind(QStringLiteral("idtitre"), idtitre);
    q.bind(QStringLiteral("idsupport"), idsupport);
    m_connection.exec(q);
    // Remembered whether or not a row was inserted, since the link exists in both cases.
    m_links.insert({idsupport, idtitre});
}

// Ends a completed import: undoes the Sync calls of PrepareCatalogueImport and shows the end
// message. The counters are kept, so summary() can be read afterwards.
void CatalogueImport::FinishCatalogueImport()
{
    m_codes->UnsyncCodesForTitles();
    m_codes->UnsyncCodesForReleases();
    m_running = false;
    m_progress.setCount(ImportDone);
}

// Ends an import that did not complete. It releases the code synchronisation as
// FinishCatalogueImport does but announces nothing; the caches and counters stay until the next
// PrepareCatalogueImport.
void CatalogueImport::abandon()
{
    m_codes->UnsyncCodesForTitles();
    m_codes->UnsyncCodesForReleases();
    m_running = false;
}

// The arguments follow the placeholders: titles first, then supports, new before updated.
QString CatalogueImport::summary() const
{
    return QString(Summary).arg(m_nbtnew).arg(m_nbtupd).arg(m_nbsnew).arg(m_nbsupd);
}
