#pragma once

#include "core/recordsheetcontroller.h"

#include "platform/db/dataset.h"

#include <QObject>

class Notifier;

// The state and rules of an artist's record sheet, without its widgets.
class FicheArtistController : public QObject
{
    Q_OBJECT

public:
    FicheArtistController(db::Connection &connection, Notifier &notifier,
                          QObject *parent = nullptr);

    // Opens the artist `idad` (-1: no record; the caller then inserts into qAd()).
    void open(int idad);
    db::Dataset &qAd() { return m_ad; }
    RecordSheetController &sheet() { return m_sheet; }
    QString caption() const;

    // "Enregistrer sans fermer" and "Valider"; false when the post failed (shown).
    bool save();
    void annuler() { m_sheet.cancelAll(); }
    bool confirmClose() { return m_sheet.confirmClose(); }

private:
    Notifier &m_notifier;
    db::Dataset m_ad;
    RecordSheetController m_sheet;
};
