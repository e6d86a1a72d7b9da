#pragma once

#include "core/codetable.h"
#include "core/recordsheetcontroller.h"

#include "platform/db/dataset.h"
#include "platform/grid/rowspayload.h"

#include <QObject>

class Notifier;

// The state and rules of a support's record sheet, without its widgets: the support with its
// castings, titles, categories, codes, sales and box-set contents; the EAN kept in the code
// table as UPC in the support's transaction; castings commands; titles, contracts and the
// supports of a box set attached by drops; the closing question.
class FicheSupportController : public QObject
{
    Q_OBJECT

public:
    enum Tab { TabGeneral, TabCoffret, TabTitres, TabCodes, TabVentes, TabCoffretsLies };

    static inline const QString EmptyMarker = QStringLiteral("/*\\ Empty \\*/");

    FicheSupportController(db::Connection &connection, Notifier &notifier,
                           QObject *parent = nullptr);

    // Opens the support `idsupport` (-1: no record; the caller then inserts into qSUP()).
    void open(int idsupport);

    db::Dataset &qSUP() { return m_sup; }
    db::Dataset &qCAST() { return m_cast; }
    db::Dataset &qCTR() { return m_ctr; }
    db::Dataset &qTitresSupports() { return m_titres; }
    db::Dataset &qLSC() { return m_lsc; }
    db::Dataset &qCodes() { return m_codes; }
    db::Dataset &qVentes() { return m_ventes; }
    db::Dataset &qCoffrets() { return m_coffrets; }
    db::Dataset &qCoffretsLies() { return m_coffretsLies; }
    db::Dataset &qluSUP() { return m_luSup; }
    db::Dataset &qCategPrix() { return m_categPrix; }
    RecordSheetController &sheet() { return m_sheet; }

    int idsupport() const;
    QString caption() const;
    bool isCoffret() const;
    // "Rattacher", "Détacher" and "Recalcul des castings".
    bool castingCommandsEnabled() const { return idsupport() >= 1; }
    bool otherTabsEnabled() const { return m_sup.state() != db::Dataset::State::Insert; }

    // "Enregistrer sans fermer"; false when a post failed (shown).
    bool save();
    // "Valider": save; true when the window may close.
    bool valider() { return save(); }
    void annuler();
    // Posts the support, and its EAN as a UPC code when it changed, in one transaction.
    void postSupport();

    // Castings commands.
    void rattacher();
    // Asks first; true when the casting was deleted.
    bool detacher();
    void recalculCastings();
    // Deletes the focused title link and rebuilds the castings.
    void deleteTitre();

    // Drops: the number of rows made.
    int dropContrats(const grid::RowsPayload &payload);
    int dropTitres(const grid::RowsPayload &payload);
    int dropCoffret(const grid::RowsPayload &payload);

    void tabChanged(int tab);
    // One question for every pending dataset, the codes included: Yes saves them all, No
    // cancels them all, Cancel keeps the window open. True when the window may close.
    bool confirmClose();

signals:
    void castingsReopened();

private:
    void afterScroll();
    void reopenCastings();
    bool report(const std::exception &error);

    db::Connection &m_connection;
    Notifier &m_notifier;
    CodeTable m_codeTable;
    db::Dataset m_sup;
    db::Dataset m_cast;
    db::Dataset m_ctr;
    db::Dataset m_titres;
    db::Dataset m_lsc;
    db::Dataset m_codes;
    db::Dataset m_ventes;
    db::Dataset m_coffrets;
    db::Dataset m_coffretsLies;
    db::Dataset m_luSup;
    db::Dataset m_categPrix;
    RecordSheetController m_sheet;
};
