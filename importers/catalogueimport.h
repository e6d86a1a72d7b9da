#pragma once

#include "importers/importprogress.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

class CodeTable;
class Notifier;

namespace db {
class Connection;
}

// One run of the catalogue import: the batch row of `imports`, the find-or-create routines of
// supports and titles with the codes they record, the title-to-support links and the counts.
// The readers of the distributors' files (CatalogueReaders) drive it row by row.
//
// Codes are looked up in hashes loaded at the start of the run and extended as it records
// codes; supports and titles are read by key when first met and written by direct
// statements. The whole run is one transaction, opened and committed by the caller.
class CatalogueImport
{
public:
    CatalogueImport(db::Connection &connection, Notifier &notifier, ImportProgress &progress);
    ~CatalogueImport();
    CatalogueImport(const CatalogueImport &) = delete;
    CatalogueImport &operator=(const CatalogueImport &) = delete;

    // "Mettre à jour": existing supports and titles get their empty fields filled.
    void setUpdate(bool update) { m_update = update; }
    bool update() const { return m_update; }

    // A text longer than one character enclosed in double quotes loses them and is trimmed;
    // any other text is returned unchanged.
    static QString UnquoteCell(const QString &text);

    // Starts a run: counters, lookup hashes, code caches and the "CATALOGUE" batch row.
    void PrepareCatalogueImport(const QString &subtype, const QString &fileName);
    // The support number, found through its codes or created; 0 when the support found
    // through a code is missing from its table (logged).
    int FindOrCreateSupport(const QString &provider, const QString &upc, const QString &upc2,
                            const QString &extraId, const QString &title, const QString &artist,
                            const QString &label, const QString &reference, int numberOfTracks);
    // The title number, found through its codes or created; 0 when the title found through a
    // code is missing from its table (logged).
    int FindOrCreateTitle(const QString &provider, const QString &isrc, const QString &isrc2,
                          const QString &upc, const QString &upc2, const QString &extraId,
                          const QString &title, const QString &artist, const QString &label,
                          const QString &version);
    // Links the title to the support once, when both numbers are above 0.
    void LinkTitleSupport(int idsupport, int idtitre);
    // Ends a run: empties the code caches and shows "Import terminé" as the count.
    void FinishCatalogueImport();

    // After an error: the caches are emptied; the caller rolls the run back.
    void abandon();

    // The summary the alert shows once the run is committed.
    QString summary() const;
    bool running() const { return m_running; }

    int idimport() const { return m_idimport; }
    int nbtnew() const { return m_nbtnew; }
    int nbtupd() const { return m_nbtupd; }
    int nbsnew() const { return m_nbsnew; }
    int nbsupd() const { return m_nbsupd; }

private:
    struct SupportRow
    {
        QString nom;
        QString label;
        QString interprete;
        bool nbtitresNull = true;
    };
    struct TitleRow
    {
        QString nom;
        QString interprete;
        QString version;
        QString label;
    };
    // The row read by key when first met this run; nullptr when it is not in its table.
    SupportRow *supportRow(int idsupport);
    TitleRow *titleRow(int idtitre);
    void loadCodes();

    static QString supportKey(const QString &codeType, const QString &code);

    db::Connection &m_connection;
    Notifier &m_notifier;
    ImportProgress &m_progress;
    std::unique_ptr<CodeTable> m_codes;
    bool m_update = false;
    bool m_running = false;

    int m_nbtnew = 0;
    int m_nbtupd = 0;
    int m_nbsnew = 0;
    int m_nbsupd = 0;
    QString m_otherCodeTypeS;
    QString m_otherCodeTypeT;
    int m_idimport = 0;

    QHash<QString, int> m_vtCodesS;  // "UPC|code" or "REF|code" -> idsupport
    QHash<QString, int> m_vtCodesT;  // UPC+ISRC code -> idtitre
    QHash<QString, int> m_vtCodesS2; // extra identifier -> idsupport
    QHash<QString, int> m_vtCodesT2; // extra identifier -> idtitre
    QHash<int, SupportRow> m_supports;
    QHash<int, TitleRow> m_titles;
    QSet<int> m_missingSupports;
    QSet<int> m_missingTitles;
    QSet<QPair<int, int>> m_links;
};
