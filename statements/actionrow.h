#pragma once

#include <QString>

#include <optional>

// One checked row of the statements wizard's summary (a beneficiary in one company), with what
// the actions read of it.
struct ActionRow
{
    int index = 0; // the summary grid's record index
    QString nom;
    int idbeneficiaire = 0;
    int idsociete = 0;
    QString numBonDeCommande;
    int doWePay = 1; // the pay decision: -1 do not pay, 0 by the threshold, 1 pay
    // The account service: the company's realm, the beneficiary's directory persons and those
    // of the company's solo-realm beneficiary ("{12,15}"; nullopt for NULL).
    std::optional<int> idrealm;
    std::optional<QString> idannuaires;
    std::optional<QString> idannuaires2;
    QString nomsociete;
    double brut = 0;  // NULL as 0
    double solde = 0; // NULL as 0
};
