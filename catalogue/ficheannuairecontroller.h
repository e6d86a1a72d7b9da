#pragma once

#include "platform/db/dataset.h"

#include <QObject>

class Notifier;

// The state and rules of a directory entry's record sheet, without its widgets: the entry
// (on the connection the sheet is given), its links to actors and to beneficiaries shown
// after the flags of the program that opens it, the groups that follow "Réside à l'étranger"
// and "Est une société", the IBAN kept without its blanks, and the closing question.
class FicheAnnuaireController : public QObject
{
    Q_OBJECT

public:
    enum Tab { TabGeneral, TabBancaire, TabActeurs, TabBeneficiaires };

    FicheAnnuaireController(db::Connection &connection, Notifier &notifier, bool isBrondel,
                            bool isMirvo, bool isPemtic, QObject *parent = nullptr);

    // Opens the entry `idannuaire` (-1: no record; the caller then inserts into qAnnuaire())
    // and the links the program's flags show.
    void open(int idannuaire);

    db::Dataset &qAnnuaire() { return m_annuaire; }
    db::Dataset &qLiensActeursAnnuaire() { return m_acteurs; }
    db::Dataset &qLiensBeneficiairesAnnuaire() { return m_beneficiaires; }

    int idannuaire() const;
    QString caption() const;
    bool showsActeurs() const { return m_isBrondel; }
    bool showsBeneficiaires() const { return m_isMirvo; }
    // "Annuler" and "Enregistrer" show while the entry is being edited or inserted.
    bool validationVisible() const;
    // The groups that follow the entry's flags.
    bool withholdingTaxVisible() const { return flag(u"isforeign"); }
    bool companyFieldsVisible() const { return flag(u"iscompany"); }
    bool naturalPersonVisible() const { return !flag(u"iscompany"); }

    // "Réside à l'étranger" and "Est une société": the value is posted at once. False when
    // the post failed (shown).
    bool setFlag(const QString &field, bool value);
    // The IBAN as typed through its mask, stored without the blanks.
    static QString ibanToStore(const QString &typed);
    void setIban(const QString &typed);

    // "Enregistrer": posts a pending edit; false when it failed (shown).
    bool enregistrer();
    void annuler();
    // True when the window may close.
    bool confirmClose();
    // Delete in "Acteurs liés": asks, then deletes the focused link alone.
    bool deleteActeur();

private:
    bool flag(QStringView field) const;
    bool report(const std::exception &error);

    db::Connection &m_connection;
    Notifier &m_notifier;
    bool m_isBrondel;
    bool m_isMirvo;
    bool m_isPemtic;
    db::Dataset m_annuaire;
    db::Dataset m_acteurs;
    db::Dataset m_beneficiaires;
};
