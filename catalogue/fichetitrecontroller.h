#pragma once

#include "core/codetable.h"
#include "core/recordsheetcontroller.h"

#include "platform/db/dataset.h"
#include "platform/grid/rowspayload.h"

#include <QObject>

class Notifier;

// The state and rules of a title's record sheet, without its widgets: the title and its
// contracts, supports, codes and sales; saving and cancelling in the sheet's order; the ISRC
// kept in the code table in the same transaction as the title; contracts and supports
// attached by drops; the tab rules and the closing questions.
class FicheTitreController : public QObject
{
    Q_OBJECT

public:
    enum Tab { TabGeneral = 0, TabVentes = 1, TabCodes = 2, TabSupports = 3 };

    // The marker of "no ISRC read yet", which no real ISRC equals.
    static inline const QString EmptyMarker = QStringLiteral("/*\\ Empty \\*/");

    FicheTitreController(db::Connection &connection, Notifier &notifier,
                         QObject *parent = nullptr);

    // Opens the title `idtitre` (-1: no record; the caller then inserts into qTitres()).
    void open(int idtitre);

    db::Dataset &qTitres() { return m_titres; }
    db::Dataset &qTitreContrats() { return m_contrats; }
    db::Dataset &qTitreSupport() { return m_supports; }
    db::Dataset &qCodes() { return m_codes; }
    db::Dataset &qVentes() { return m_ventes; }
    RecordSheetController &sheet() { return m_sheet; }

    // The title's key; -1 while it has none.
    int idtitre() const;
    QString caption() const;
    bool contractsEnabled() const { return idtitre() >= 0; }
    // The tabs other than "Généralités".
    bool otherTabsEnabled() const { return m_titres.state() != db::Dataset::State::Insert; }

    // "Valider": posts every pending dataset; true when the window may close (a failure is
    // shown and keeps it open).
    bool valider();
    // "Valider sans fermer".
    void validerSansFermer();
    // "Annuler".
    void annuler();
    // "Détacher": the focused contract link, then the castings rebuilt.
    void detacherContrat();
    // "Actualiser".
    void refreshContrats();
    // Posts the title, and its ISRC in the code table when it changed, in one transaction.
    void postTitre();

    // Drops: the number of links made.
    int dropContrats(const grid::RowsPayload &payload);
    int dropSupports(const grid::RowsPayload &payload);

    // A tab change; false when refused (the message shown).
    bool tabChanging(int newTab);
    bool confirmClose() { return m_sheet.confirmClose(); }

signals:
    void contractsRefreshed();
    void supportsRefreshed();

private:
    bool report(const std::exception &error);

    db::Connection &m_connection;
    Notifier &m_notifier;
    CodeTable m_codeTable;
    db::Dataset m_titres;
    db::Dataset m_contrats;
    db::Dataset m_supports;
    db::Dataset m_codes;
    db::Dataset m_ventes;
    RecordSheetController m_sheet;
};
