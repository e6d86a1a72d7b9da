#pragma once

#include "statements/actionrow.h"

#include <QDate>
#include <QString>

#include <functional>

class TDMTesmaro;
class Zandorel;
namespace db {
class Connection;
}

// The upload of a beneficiary's statement files to the online account service: the accounts
// of the directory persons behind the beneficiary in the company's realm, then each file with
// its metadata.
class TesmaroUpload
{
public:
    struct Settings
    {
        QDate dateMin;
        QDate dateMax;
        QString subtitle;   // ESousTitre
        QString subtitleEn; // ESousTitreEn
        int idCalculation = 0; // the window's own successful run
    };
    struct Receivers
    {
        std::function<void(const QString &)> log;
        std::function<void(const QString &)> status; // LSendStatus
        std::function<void()> processEvents;
        std::function<bool()> interrupted; // "Interrompre" was pressed
    };

    TesmaroUpload(db::Connection &connection, TDMTesmaro &realms, Zandorel &client,
                  Settings settings, Receivers receivers);

    // Creates or updates the accounts of the row's directory persons; `listeIds` receives the
    // keys that have one ("12,15"). False when a blocking problem was met or an account could
    // not be created.
    bool CreerComptesTesmaro(const ActionRow &row, QString &listeIds);
    // Uploads the files of `files` (entries "path¤TYPE" joined by "¶"). True when every file
    // was taken; false when one was refused, nothing could be sent, or the run was
    // interrupted. Refuses work tables of another run (StatementExports::StaleTables).
    bool DeposerSurTesmaro(const ActionRow &row, const QString &files);

    // The metadata of one file.
    QString metadata(const ActionRow &row, const QString &keys, const QString &batchId) const;
    // "yyyy-mm-dd hh:nn:ss (idcalculation/idrealm/idbenef)".
    QString batchLabel(const ActionRow &row);

    static constexpr int MaxEntries = 99;

private:
    void log(const QString &text) const;

    db::Connection &m_connection;
    TDMTesmaro &m_realms;
    Zandorel &m_client;
    Settings m_settings;
    Receivers m_receivers;
};
