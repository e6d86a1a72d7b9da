#pragma once

#include "statements/txmlstringlist.h"

#include "platform/db/result.h"

#include <QDateTime>
#include <QString>

#include <functional>

class TDebugEventList;

namespace db {
class Connection;
}

// The declaration of the sound recordings that carry a tag to the producers' collecting
// society, in its XML message "DeclarationOfSoundRecordingsMessage", in the name of one company
// of `societes`. A run is Clear, initialize, then, when initialize returned true, AddHeaders,
// AddRecordings and AddFooters; SaveFile writes the lines held at that moment.
//
// The queries run on the shared connection with bound values; their errors, and those of the
// registration of a recording's society identifier, reach the caller. Problems of the data are
// reported as Fatal events on the event list given to initialize.
class TScpp_DeclareTitles
{
public:
    using Clock = std::function<QDateTime()>;
    // Told before each title is written (titles done, titles in all); false stops the run.
    using Progress = std::function<bool(int done, int total)>;

    struct Settings
    {
        QString programVersion;
        // Where the declaration file goes (the user's documents folder in the program).
        QString outputFolder;
        // The society's namespace URI and the location of its schema (installation settings).
        QString namespaceUri;
        QString schemaLocation;
    };

    // `clock` gives the moment of each run (the current local time when empty).
    TScpp_DeclareTitles(db::Connection &connection, Settings settings, Clock clock = {});

    void Clear();
    // Reads the company, selects and checks the titles of the tag, fixes the moment and the
    // file name of the run. True when the declaration may be written: every check passed and,
    // when the file exists already, the user agreed to replace it. The file name is kept only
    // then; otherwise it stays empty, so that nothing can be saved.
    bool initialize(TDebugEventList *ADebugEventList, int AIdsociete, int AIdTag);
    void AddHeaders();
    // One block per title; gives each recording its society identifier. False when the
    // progress receiver stopped the run: the document is then incomplete and is emptied.
    bool AddRecordings();
    void setProgress(Progress progress) { m_progress = std::move(progress); }
    void AddFooters();
    // Writes the lines in UTF-8 with a byte-order mark, each ended by CR LF, replacing the file
    // only once it is complete (missing folders are made). Throws std::runtime_error when there
    // is no file name or the file cannot be written.
    void SaveFile();

    // The registration number of the ISRC for the declarant: the number it had, or the next
    // one of the declarant, recorded at once (and kept whatever happens next). Two users never
    // get the same number: a new number is taken under a lock of the declarant held until its
    // row is committed.
    int GetRegistrationSeq(const QString &ISRC);

    int NbPhonogrammes() const { return m_nbPhonogrammes; }
    const TXMLStringList &sl() const { return m_sl; }
    QDateTime ExportDt() const { return m_exportDt; }
    int codedeclarantscpp() const { return m_codedeclarantscpp; }
    QString nomdeclarantscpp() const { return m_nomdeclarantscpp; }
    bool IsLicensed() const { return m_isLicensed; }
    QString Filename() const { return m_filename; }
    int idtag() const { return m_idtag; }

    static QString schemaVersion() { return QStringLiteral("V02.4-20150414"); }

private:
    void addCarriers(int idtitre, const QString &trackname, const QString &territory);
    void addEvent(const QString &elementType, int idElement, const QString &processName,
                  const QString &message);

    db::Connection &m_connection;
    Settings m_settings;
    Clock m_clock;
    Progress m_progress;

    int m_nbPhonogrammes = 0;
    TXMLStringList m_sl;
    QDateTime m_exportDt;
    db::Result m_q1;
    int m_codedeclarantscpp = 0;
    QString m_nomdeclarantscpp;
    bool m_isLicensed = false;
    QString m_filename;
    TDebugEventList *m_debugEventList = nullptr;
    int m_idtag = 0;
    int m_iddistributeur = 0;
};

// The two-digit key of a 12-character raw society identifier: S is the sum of (character code
// - 48) weighted 13 down to 2, the key (101 - S mod 101) mod 100. Throws EAssertionFailed
// "RawId devrait faire 12 caractères" for another length.
QString ComputeScppKey(const QString &RawId);
// The territory of an ISRC's country code (its first two characters, in upper case): UK gives
// GB; QM, QZ and DG give US; FX gives FR; any other code stays.
QString IsrcCountryToTerritory(const QString &CountryCode);
// Accents removed, every "&" spelled "ET".
QString NormalizeName(const QString &Text);
// A duration as the message writes it: "PT<minutes>M<seconds>S", the minutes not limited to
// 59 (245 s give PT4M5S).
QString ScppDuration(qint64 seconds);
// A carrier's total duration: "PT<hh>H<mm>M<ss>S", the hours running past 24 (3725 s give
// PT01H02M05S).
QString ScppTotalDuration(qint64 seconds);
// Seconds rounded to whole seconds, a half to the even neighbour.
qint64 RoundSeconds(double seconds);
