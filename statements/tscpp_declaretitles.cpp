/*
 * Builds the XML declaration of a tag's titles, line by line in m_sl, and writes it to a file
 * named after the time of the run. initialize comes first: it reads the company, the distributor
 * and the titles, reports the problems it finds, and sets the file name only if nothing stands in
 * the way. AddHeaders, AddRecordings and AddFooters then append their parts in that order, and
 * SaveFile writes the lines out. Members carry the titles, the declarant and the export time from
 * one call to the next. The free functions at the end compute the control key and convert names,
 * territories and durations.
 */
#include "statements/tscpp_declaretitles.h"

#include "shared/rudid32.h"
#include "shared/tdebugeventlist.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/value/eassertionfailed.h"
#include "platform/value/format.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <stdexcept>

namespace {

// The texts are filled in the order of the arguments, the title's name before its id, so a
// translation must keep its placeholders in that order. The carrier texts receive the id built by
// CarrierQuery, such as S12 for support 12 or T34 for title 34.
const ui::ResourceString rsNoPartyId("@SCPP.rsNoPartyId",
                                     "scpp_partyid est vide pour la société %d");
const ui::ResourceString rsNoPartyName("@SCPP.rsNoPartyName",
                                       "scpp_partyname est vide pour la société %d");
const ui::ResourceString
    rsNoDistributor("@SCPP.rsNoDistributor",
                    "Le distributeur \"SCPP\" manque dans la table des distributeurs");
const ui::ResourceString rsNoDuration("@SCPP.rsNoDuration",
                                      "Pas de minutage pour le titre %s (%d)");
const ui::ResourceString rsNoLabel("@SCPP.rsNoLabel", "Pas de label pour le titre %s (%d)");
const ui::ResourceString rsNoIsrc("@SCPP.rsNoIsrc", "Pas de code ISRC pour le titre %s (%d)");
const ui::ResourceString rsNoLabelId("@SCPP.rsNoLabelId",
                                     "Pas de scpp_labelid pour le titre %s (%d)");
const ui::ResourceString rsBadLabelId("@SCPP.rsBadLabelId",
                                      "scpp_labelid n'est pas un nombre pour le titre %s (%d)");
const ui::ResourceString rsNoReleaseDate("@SCPP.rsNoReleaseDate",
                                         "Pas de date de sortie indiquée pour le titre %s (%d)");
const ui::ResourceString rsNoGenre("@SCPP.rsNoGenre",
                                   "Pas de genre SCPP indiqué pour le titre %s (%d)");
const ui::ResourceString rsFileExists("@SCPP.rsFileExists",
                                      "Le fichier %s existe déjà, l'écraser ?");
const ui::ResourceString rsNoCarrier("@SCPP.rsNoCarrier", "Pas de support pour le titre %s (%d)");
const ui::ResourceString rsCarrierNoLabelId("@SCPP.rsCarrierNoLabelId",
                                            "scpp_labelid est vide pour le support %s");
const ui::ResourceString rsCarrierBadLabelId("@SCPP.rsCarrierBadLabelId",
                                             "scpp_labelid n'est pas un nombre pour le support %s");
const ui::ResourceString rsCarrierNoTotalTime("@SCPP.rsCarrierNoTotalTime",
                                              "totaltime est vide pour le support %s");
const ui::ResourceString rsCarrierNoReleaseDate("@SCPP.rsCarrierNoReleaseDate",
                                                "releasedate est vide pour le support %s");
const ui::ResourceString rsNoFileName("@SCPP.rsNoFileName",
                                      "Aucun fichier à écrire : aucune analyse n'a abouti");
const ui::ResourceString rsCannotWrite("@SCPP.rsCannotWrite",
                                       "Impossible d'écrire le fichier %s : %s");

// Codes stored with each event: the step, then the kind of element its number refers to. The
// distributor and the carriers are reported with the number -1; a carrier is identified in the
// message text instead.
const QString ProcessInit = QStringLiteral("INIT");
const QString ProcessAdd = QStringLiteral("ADD");
const QString ElementCompany = QStringLiteral("SCO");
const QString ElementTrack = QStringLiteral("TRACK");
const QString ElementCarrier = QStringLiteral("SUPPO");
const QString ElementDistributor = QStringLiteral("DIST");

// Part of the key under which registration numbers are stored. With another value
// GetRegistrationSeq would find none of the known numbers and would begin a new series at 1.
const QString RegType = QStringLiteral("ISRC");

// The titles linked to the tag, directly or through a support of the tag, each once; its ISRC
// the first of its ISRC codes ("UPC+ISRC" codes without their UPC part).
const char *const TitleQuery = R"sql(
SELECT t.idtitre,
       (SELECT min(regexp_replace(c.code, '^[0-9]+\+', ''))
          FROM codes c
         WHERE c.idtitre = t.idtitre AND c.codetype IN ('ISRC', 'UPC+ISRC')) AS isrc,
       t.nom AS trackname,
       l.name AS labelname,
       l.scpp_labelid,
       t.minutage * 86400 AS minutage,
       t.interprete,
       to_char(t.releasedate, 'YYYY-MM-DD') AS releasedate,
       t.scppgenrecode
  FROM titres t
  LEFT JOIN public.labels l ON l.idlabel = t.idlabel
 WHERE t.idtitre IN (SELECT tl.idtitre FROM taglinks tl WHERE tl.idtag = :idtag
                     UNION
                     SELECT ts.idtitre
                       FROM taglinks tl
                       JOIN titresupport ts ON ts.idsupport = tl.idsupport
                      WHERE tl.idtag = :idtag)
 ORDER BY t.idtitre
)sql";

// The supports of the tag that hold the title, then one row made of the title itself.
const char *const CarrierQuery = R"sql(
SELECT 'S' || s.idsupport AS id,
       (SELECT min(c.code) FROM codes c
         WHERE c.idsupport = s.idsupport AND c.codetype = 'UPC') AS upc,
       (SELECT min(c.code) FROM codes c
         WHERE c.idsupport = s.idsupport AND c.codetype = 'REF') AS ref,
       (SELECT count(DISTINCT ts.idtitre) FROM titresupport ts
         WHERE ts.idsupport = s.idsupport) AS nbtracks,
       (SELECT sum(t.minutage) * 86400 FROM titres t
         WHERE t.idtitre IN (SELECT ts.idtitre FROM titresupport ts
                              WHERE ts.idsupport = s.idsupport)) AS totaltime,
       s.nom AS albumtitle,
       s.interprete,
       l.name AS labelname,
       l.scpp_labelid,
       to_char(s.releasedate, 'YYYY-MM-DD') AS releasedate,
       0 AS kind,
       s.idsupport AS sortkey
  FROM supports s
  LEFT JOIN public.labels l ON l.idlabel = s.idlabel
 WHERE EXISTS (SELECT 1 FROM titresupport ts
                WHERE ts.idsupport = s.idsupport AND ts.idtitre = :idtitre)
   AND EXISTS (SELECT 1 FROM taglinks tl
                WHERE tl.idsupport = s.idsupport AND tl.idtag = :idtag)
UNION
SELECT 'T' || t.idtitre,
       '',
       t.isrc,
       1,
       t.minutage * 86400,
       t.nom,
       t.interprete,
       l.name,
       l.scpp_labelid,
       to_char(t.releasedate, 'YYYY-MM-DD'),
       1,
       t.idtitre
  FROM titres t
  LEFT JOIN public.labels l ON l.idlabel = t.idlabel
 WHERE t.idtitre = :idtitre
 ORDER BY kind, sortkey
)sql";

QString tabs(int count)
{
    return QString(count, QLatin1Char('\t'));
}

QString fill(const QString &format, const QList<Variant> &args)
{
    return Format(format, args);
}

// A label identifier of the society: a whole number, possibly blank-padded.
bool readLabelId(const QString &text, int &value)
{
    // A text that is empty after trimming, or holds anything but digits, returns false and leaves
    // value as the caller set it.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Tested by hand because toInt would also accept a sign, as in "+12" or "-12".
    for (QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // Digits alone can still be too many for an int: "3000000000" fails here, with value set to 0.
    bool ok = false;
    value = trimmed.toInt(&ok);
    return ok;
}

QString cell(const db::Result &result, int row, QStringView name)
{
    // SQL NULL becomes an empty string, so callers test isEmpty() for both a missing and an empty
    // value.
    return result.isNull(row, name) ? QString() : result.text(row, name);
}

} // namespace

// Without a clock the system time is used. Passing a fixed one makes the file name, the message id
// and the dates predictable.
TScpp_DeclareTitles::TScpp_DeclareTitles(db::Connection &connection, Settings settings, Clock clock)
    : m_connection(connection)
    , m_settings(std::move(settings))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

// Drops the lines, the count and the file name, after which SaveFile refuses to write. The titles,
// the declarant and the export time stay until the next initialize. initialize itself does not
// empty the lines, so this is what keeps a second run from being appended to the first.
void TScpp_DeclareTitles::Clear()
{
    m_nbPhonogrammes = 0;
    m_sl.clear();
    m_filename.clear();
}

void TScpp_DeclareTitles::addEvent(const QString &elementType, int idElement,
                                   const QString &processName, const QString &message)
{
    // Without a list the event is dropped, but the caller's check still counts as failed.
    if (m_debugEventList)
        m_debugEventList->AddFatal(elementType, idElement, processName, message);
}

// Prepares a run and returns whether it may go on. A failed check does not end the method: the
// remaining checks still run, so that the user sees the problems together and not one per attempt.
// The event list is kept for addCarriers, so it has to live until the recordings have been added.
bool TScpp_DeclareTitles::initialize(TDebugEventList *ADebugEventList, int AIdsociete, int AIdTag)
{
    bool result = true;
    m_idtag = AIdTag;
    m_debugEventList = ADebugEventList;
    m_nbPhonogrammes = 0;
    // Read once per run: the file name, the message id and the header's dates come from this one
    // instant and agree even if the run passes midnight.
    m_exportDt = m_clock();
    m_filename.clear();
    m_codedeclarantscpp = 0;
    m_nomdeclarantscpp.clear();
    m_isLicensed = false;
    m_iddistributeur = 0;

    // The issuing company.
    db::Query company("SELECT scpp_partyid, scpp_partyname, scpp_islicensed FROM societes "
                      "WHERE idsociete = :idsociete");
    company.bind(QStringLiteral("idsociete"), AIdsociete);
    const db::Result societe = m_connection.exec(company);
    const bool found = societe.rowCount() > 0;
    // found is tested first because an unknown company gives a result without a row 0 to read. An
    // unknown company and an empty identifier are reported alike.
    if (!found || societe.isNull(0, u"scpp_partyid")) {
        addEvent(ElementCompany, AIdsociete, ProcessInit, fill(rsNoPartyId, {AIdsociete}));
        result = false;
    } else {
        m_codedeclarantscpp = societe.toInt(0, u"scpp_partyid");
    }
    // Trimmed, so a name made only of blanks counts as missing.
    const QString partyName = found ? cell(societe, 0, u"scpp_partyname").trimmed() : QString();
    if (partyName.isEmpty()) {
        addEvent(ElementCompany, AIdsociete, ProcessInit, fill(rsNoPartyName, {AIdsociete}));
        result = false;
    } else {
        m_nomdeclarantscpp = partyName;
    }
    // An unknown company or a NULL flag counts as not licensed, which leaves the Licensor element
    // out of the recordings.
    m_isLicensed =
        found && !societe.isNull(0, u"scpp_islicensed") && societe.toBool(0, u"scpp_islicensed");

    // The society's row among the distributors, which the registration numbers belong to.
    const db::Result distributor =
        m_connection.exec(db::Query("SELECT iddistributeur FROM distributeurs WHERE nom = 'SCPP' "
                                    "ORDER BY iddistributeur LIMIT 1"));
    if (distributor.rowCount() == 0) {
        addEvent(ElementDistributor, -1, ProcessInit, rsNoDistributor);
        result = false;
    } else {
        m_iddistributeur = distributor.toInt(0, 0);
    }

    // The titles, every one of them checked.
    db::Query titles(TitleQuery);
    titles.bind(QStringLiteral("idtag"), AIdTag);
    // Kept in a member so that AddRecordings writes the very rows checked here, without a second
    // query that might return others.
    m_q1 = m_connection.exec(titles);
    for (int row = 0; row < m_q1.rowCount(); ++row) {
        const int idtitre = m_q1.toInt(row, u"idtitre");
        const QString name = cell(m_q1, row, u"trackname");
        // Reports one problem of the current title and marks the run as failed. A title with
        // several problems gets one event for each.
        const auto check = [&](bool failed, const ui::ResourceString &message) {
            if (!failed)
                return;
            addEvent(ElementTrack, idtitre, ProcessInit, fill(message, {name, idtitre}));
            result = false;
        };
        // The query has already turned the stored fraction of a day into seconds: 0.0025 * 86400 =
        // 216. Zero is refused like NULL.
        check(m_q1.isNull(row, u"minutage") || m_q1.toDouble(row, u"minutage") == 0, rsNoDuration);
        check(cell(m_q1, row, u"labelname").isEmpty(), rsNoLabel);
        check(cell(m_q1, row, u"isrc").isEmpty(), rsNoIsrc);
        const QString labelId = cell(m_q1, row, u"scpp_labelid");
        int labelNumber = 0;
        check(labelId.isEmpty(), rsNoLabelId);
        // Asked only of a text that is not empty, so a missing identifier is not also reported as
        // a bad one. The number read here is dropped; AddRecordings reads it again.
        check(!labelId.isEmpty() && !readLabelId(labelId, labelNumber), rsBadLabelId);
        check(cell(m_q1, row, u"releasedate").isEmpty(), rsNoReleaseDate);
        check(m_q1.isNull(row, u"scppgenrecode"), rsNoGenre);
    }

    // A run at 14:07:09 on 5 March 2024 gives 20240305140709_phonos.xml.
    const QString path = QDir(m_settings.outputFolder)
                             .filePath(m_exportDt.toString(QStringLiteral("yyyyMMddHHmmss")) +
                                       QStringLiteral("_phonos.xml"));
    if (QFileInfo::exists(path)) {
        // An answer other than Yes fails the run as a failed check would, but adds no event.
        const ConfirmResult answer =
            Notifier::current().confirm(fill(rsFileExists, {QDir::toNativeSeparators(path)}),
                                        ConfirmButtons::YesCancel, ConfirmStyle::Warning);
        if (answer != ConfirmResult::Yes)
            result = false;
    }
    // The name is set only here, after the checks and the question, so an empty m_filename means
    // that there is nothing SaveFile may write.
    if (result)
        m_filename = path;
    return result;
}

// Opens the root element, which AddFooters closes, and writes the message header. It needs the
// declarant and the export time set by initialize.
void TScpp_DeclareTitles::AddHeaders()
{
    // The same digits as at the start of the file name, so a message can be matched to its file.
    const QString messageId = m_exportDt.toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString date = m_exportDt.toString(QStringLiteral("yyyy-MM-dd"));
    m_sl.append(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>"));
    m_sl.append(QStringLiteral("<DoSRM:DeclarationOfSoundRecordingsMessage xmlns:DoSRM=\"%1\" "
                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" ")
                    .arg(XmlEscape(m_settings.namespaceUri)));
    // Both values go into a single arg call, which replaces them in one pass; with chained calls,
    // a "%2" inside the first value would be taken for a placeholder.
    m_sl.append(QStringLiteral("    xsi:schemaLocation=\"%1 %2\">")
                    .arg(XmlEscape(m_settings.namespaceUri), XmlEscape(m_settings.schemaLocation)));
    m_sl.append(tabs(1) + QStringLiteral("<MessageHeader>"));
    m_sl.append(tabs(2) +
                QStringLiteral("<SchemaVersionId>%1</SchemaVersionId>").arg(schemaVersion()));
    m_sl.append(tabs(2) + QStringLiteral("<MessageId>%1</MessageId>").arg(messageId));
    m_sl.append(tabs(2) + QStringLiteral("<MessageSender>"));
    // AddF takes a printf-like format and its values apart, so a "%" in a name is not read as part
    // of the format.
    m_sl.AddF(tabs(3) + QStringLiteral("<PartyIDSCPP>%d</PartyIDSCPP>"), {m_codedeclarantscpp});
    m_sl.AddF(tabs(3) + QStringLiteral("<PartyName>%s</PartyName>"),
              {XmlEscape(m_nomdeclarantscpp)});
    m_sl.append(tabs(2) + QStringLiteral("</MessageSender>"));
    m_sl.append(tabs(2) + QStringLiteral("<MessageRecipient>SCPP</MessageRecipient>"));
    m_sl.append(tabs(2) + QStringLiteral("<MessageCreatedDateTime>%1</MessageCreatedDateTime>")
                              .arg(m_exportDt.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))));
    m_sl.append(tabs(2) + QStringLiteral("<Comment>Déclaration de phonogrammes.</Comment>"));
    m_sl.append(tabs(2) + QStringLiteral("<MessageControlType>LiveMessage</MessageControlType>"));
    m_sl.append(tabs(1) + QStringLiteral("</MessageHeader>"));
    m_sl.append(tabs(1) + QStringLiteral("<MessageNotificationPeriod>"));
    // The period covers just the day of the export: both ends carry the same date.
    m_sl.append(tabs(2) + QStringLiteral("<StartDate>%1</StartDate>").arg(date));
    m_sl.append(tabs(2) + QStringLiteral("<EndDate>%1</EndDate>").arg(date));
    m_sl.append(tabs(1) + QStringLiteral("</MessageNotificationPeriod>"));
}

// Appends one SoundRecording element per title kept by initialize, in the order of their ids. It
// relies on that method's checks: the ISRC, release date, genre and duration are used without
// being tested again. Returns false only when the progress callback asks to stop.
bool TScpp_DeclareTitles::AddRecordings()
{
    for (int row = 0; row < m_q1.rowCount(); ++row) {
        // Called before each title with the number already done, so it starts at 0 and does not
        // reach the total. On a stop Clear discards the partial message, but registration numbers
        // committed for earlier titles remain and are found again by the next run.
        if (m_progress && !m_progress(row, m_q1.rowCount())) {
            Clear();
            return false;
        }
        ++m_nbPhonogrammes;
        const int idtitre = m_q1.toInt(row, u"idtitre");
        const QString isrc = cell(m_q1, row, u"isrc");
        const QString trackname = cell(m_q1, row, u"trackname");
        const QString labelname = cell(m_q1, row, u"labelname");
        const QString releaseDate = cell(m_q1, row, u"releasedate");
        const QString interprete = cell(m_q1, row, u"interprete");
        // The territory comes from the first two letters of the ISRC; it is also used for the
        // release dates of the title's carriers.
        const QString territory = IsrcCountryToTerritory(isrc);
        // initialize has already refused identifiers that cannot be read, so the result is not
        // tested; 0 is only the starting value.
        int labelId = 0;
        readLabelId(cell(m_q1, row, u"scpp_labelid"), labelId);

        // Four digits for the declarant and eight for the registration number: declarant 12 and
        // number 5 give 001200000005. GetRegistrationSeq may insert a row, so building the message
        // changes the database even if the file is never saved.
        const QString rawId =
            PadLeft(QString::number(m_codedeclarantscpp), QLatin1Char('0'), 4) +
            PadLeft(QString::number(GetRegistrationSeq(isrc)), QLatin1Char('0'), 8);

        m_sl.append(tabs(1) + QStringLiteral("<SoundRecording>"));
        // The two-digit key is appended to the twelve digits: 001200000005 has the key 60, which
        // gives 00120000000560.
        m_sl.append(tabs(2) + QStringLiteral("<SoundrecordingSCPPId>%1</SoundrecordingSCPPId>")
                                  .arg(rawId + ComputeScppKey(rawId)));
        m_sl.append(tabs(2) + QStringLiteral("<SoundRecordingId>"));
        m_sl.append(tabs(3) + QStringLiteral("<ISRC>%1</ISRC>").arg(XmlEscape(isrc)));
        m_sl.append(tabs(3) + QStringLiteral("<ProprietaryId>%1</ProprietaryId>").arg(idtitre));
        m_sl.append(tabs(2) + QStringLiteral("</SoundRecordingId>"));
        m_sl.append(tabs(2) + QStringLiteral("<FirstProducer>"));
        m_sl.AddF(tabs(3) + QStringLiteral("<TerritoryCode>%s</TerritoryCode>"),
                  {XmlEscape(territory)});
        m_sl.append(tabs(2) + QStringLiteral("</FirstProducer>"));
        m_sl.append(tabs(2) + QStringLiteral("<PeriodOfRightsControl>"));
        // The rights period starts on 1 January of the release year: 2019-06-14 becomes
        // 2019-01-01.
        m_sl.AddF(tabs(3) + QStringLiteral("<StartDate>%s</StartDate>"),
                  {releaseDate.left(4) + QStringLiteral("-01-01")});
        m_sl.append(tabs(2) + QStringLiteral("</PeriodOfRightsControl>"));
        // For a licensed company the title's label is named as the licensor.
        if (m_isLicensed && !labelname.isEmpty()) {
            m_sl.append(QStringLiteral("    <Licensor>"));
            m_sl.AddF(QStringLiteral("      <PartyName>%s</PartyName>"),
                      {XmlEscape(NormalizeName(labelname))});
            m_sl.append(QStringLiteral("    </Licensor>"));
        }
        m_sl.AddF(tabs(2) +
                      QStringLiteral(
                          "<OriginalReleaseDate TerritoryCode=\"%s\">%s</OriginalReleaseDate>"),
                  {XmlEscape(territory), releaseDate});
        m_sl.AddF(tabs(2) + QStringLiteral("<OriginalRecordingDate TerritoryCode=\"%s\">%s"
                                           "</OriginalRecordingDate>"),
                  {XmlEscape(territory), releaseDate});
        // The order matters: the name is cut after "&" has become "ET", so the result keeps to 60
        // characters, and before escaping, so that no XML entity is cut in half.
        m_sl.AddF(tabs(2) + QStringLiteral("<Title>%s</Title>"),
                  {XmlEscape(NormalizeName(trackname).left(60))});
        // toInt needs a value here; initialize has refused titles whose genre is NULL.
        m_sl.AddF(tabs(2) + QStringLiteral("<Genre>%d</Genre>"),
                  {m_q1.toInt(row, u"scppgenrecode")});
        m_sl.append(tabs(2) + QStringLiteral("<Version>60</Version>"));
        m_sl.append(tabs(2) + QStringLiteral("<IsClassical>false</IsClassical>"));
        // Rounded to whole seconds before it is split into minutes and seconds; splitting first
        // could round the seconds up to 60.
        m_sl.append(tabs(2) +
                    QStringLiteral("<Duration>%1</Duration>")
                        .arg(ScppDuration(RoundSeconds(m_q1.toDouble(row, u"minutage")))));
        // An artist name that is empty or made only of blanks leaves out the whole Artist element.
        if (!interprete.trimmed().isEmpty()) {
            m_sl.append(tabs(2) + QStringLiteral("<Artist>"));
            m_sl.append(tabs(3) + QStringLiteral("<PartyName>"));
            m_sl.AddF(tabs(4) + QStringLiteral("<FullName>%s</FullName>"),
                      {XmlEscape(NormalizeName(interprete.left(60)))});
            m_sl.append(tabs(3) + QStringLiteral("</PartyName>"));
            m_sl.append(tabs(3) + QStringLiteral("<MainArtist>true</MainArtist>"));
            m_sl.append(tabs(3) + QStringLiteral("<ArtistRole>999999</ArtistRole>"));
            m_sl.append(tabs(3) + QStringLiteral("<InstrumentPlayedByArtistCode>999999"
                                                 "</InstrumentPlayedByArtistCode>"));
            m_sl.append(tabs(2) + QStringLiteral("</Artist>"));
        }
        m_sl.append(tabs(2) + QStringLiteral("<NumberOfMusicians>0</NumberOfMusicians>"));
        m_sl.append(
            tabs(2) +
            QStringLiteral("<WithinTheCollectiveAgreement>true</WithinTheCollectiveAgreement>"));
        m_sl.append(tabs(2) +
                    QStringLiteral("<InTradeSoundRecording>false</InTradeSoundRecording>"));
        // addCarriers appends to the same lines, so the place of this call decides where the
        // carriers stand inside the SoundRecording element.
        addCarriers(idtitre, trackname, territory);
        m_sl.append(tabs(2) + QStringLiteral("<SoundrecordingLabel>"));
        m_sl.AddF(tabs(3) + QStringLiteral("<PartyIDSCPP>%d</PartyIDSCPP>"), {labelId});
        // Cut before escaping, so that the limit counts the characters of the name and not those
        // of its entities.
        m_sl.AddF(tabs(3) + QStringLiteral("<PartyName>%s</PartyName>"),
                  {XmlEscape(labelname.left(40))});
        m_sl.append(tabs(2) + QStringLiteral("</SoundrecordingLabel>"));
        m_sl.append(tabs(2) + QStringLiteral("<PeriodOfRightsDelegation>"));
        m_sl.append(tabs(3) + QStringLiteral("<StartDate>1900-01-01</StartDate>"));
        m_sl.append(tabs(3) + QStringLiteral("<RightsController>"));
        m_sl.append(tabs(4) + QStringLiteral("<FeeDistributedByProducerCollectiongSociety>true"
                                             "</FeeDistributedByProducerCollectiongSociety>"));
        // The declarant itself is written as the controller of the rights, with the same code and
        // name as in the header.
        m_sl.AddF(tabs(4) + QStringLiteral("<PartyIdSCPP>%d</PartyIdSCPP>"), {m_codedeclarantscpp});
        m_sl.AddF(tabs(4) + QStringLiteral("<PartyName>%s</PartyName>"),
                  {XmlEscape(m_nomdeclarantscpp)});
        m_sl.append(tabs(4) + QStringLiteral("<PercentageRE>100</PercentageRE>"));
        m_sl.append(tabs(4) + QStringLiteral("<PercentageCPS>100</PercentageCPS>"));
        m_sl.append(tabs(4) + QStringLiteral("<PercentageDPH>100</PercentageDPH>"));
        m_sl.append(tabs(3) + QStringLiteral("</RightsController>"));
        m_sl.append(tabs(2) + QStringLiteral("</PeriodOfRightsDelegation>"));
        m_sl.append(tabs(2) + QStringLiteral("<MandateAgreement>O</MandateAgreement>"));
        m_sl.AddF(tabs(2) + QStringLiteral("<RepresentationAgreement>%s</RepresentationAgreement>"),
                  {QStringLiteral("N")});
        m_sl.append(tabs(1) + QStringLiteral("</SoundRecording>"));
    }
    return true;
}

// Appends one HostSoundCarrier per support of the tag that holds the title, then one made from the
// title itself. Missing data is reported as an event and its element is left out, while the rest
// of the carrier is still written; the caller gets no result to test.
void TScpp_DeclareTitles::addCarriers(int idtitre, const QString &trackname,
                                      const QString &territory)
{
    db::Query carriers(CarrierQuery);
    carriers.bind(QStringLiteral("idtitre"), idtitre);
    carriers.bind(QStringLiteral("idtag"), m_idtag);
    const db::Result q2 = m_connection.exec(carriers);
    // The second half of the query returns the title itself whatever its supports, so an empty
    // result means the title is no longer in the table.
    if (q2.rowCount() == 0) {
        addEvent(ElementTrack, idtitre, ProcessAdd, fill(rsNoCarrier, {trackname, idtitre}));
        return;
    }
    for (int row = 0; row < q2.rowCount(); ++row) {
        const QString id = cell(q2, row, u"id");
        const QString upc = cell(q2, row, u"upc");
        const QString interprete = cell(q2, row, u"interprete");
        const QString labelId = cell(q2, row, u"scpp_labelid");
        const QString releaseDate = cell(q2, row, u"releasedate");

        m_sl.append(tabs(2) + QStringLiteral("<HostSoundCarrier>"));
        m_sl.append(tabs(3) + QStringLiteral("<ReleaseId>"));
        m_sl.AddF(tabs(4) + QStringLiteral("<CatalogNumber>%s</CatalogNumber>"),
                  {XmlEscape(cell(q2, row, u"ref"))});
        // The row made from the title has an empty UPC, as may a support without such a code; the
        // element is then left out.
        if (!upc.isEmpty())
            m_sl.AddF(tabs(4) + QStringLiteral("<ICPN EANUPC=\"EAN\">%s</ICPN>"), {XmlEscape(upc)});
        m_sl.append(tabs(3) + QStringLiteral("</ReleaseId>"));
        m_sl.append(tabs(3) + QStringLiteral("<IsCompilation>N</IsCompilation>"));
        m_sl.append(tabs(3) + QStringLiteral("<CarrierDescriptor>"));
        m_sl.append(tabs(4) + QStringLiteral("<CarrierTypeSCPPId>97</CarrierTypeSCPPId>"));
        m_sl.append(tabs(3) + QStringLiteral("</CarrierDescriptor>"));
        // Cut after normalising and before escaping, as for the title of the recording.
        m_sl.AddF(tabs(3) + QStringLiteral("<Title>%s</Title>"),
                  {XmlEscape(NormalizeName(cell(q2, row, u"albumtitle")).left(60))});
        if (!interprete.isEmpty()) {
            m_sl.append(tabs(3) + QStringLiteral("<DisplayArtist>"));
            m_sl.append(tabs(4) + QStringLiteral("<PartyName>"));
            m_sl.AddF(tabs(5) + QStringLiteral("<FullName>%s</FullName>"),
                      {XmlEscape(NormalizeName(interprete.left(60)))});
            m_sl.append(tabs(4) + QStringLiteral("</PartyName>"));
            m_sl.append(tabs(3) + QStringLiteral("</DisplayArtist>"));
        }
        int labelNumber = 0;
        // Unlike the titles' labels, those of the supports are not checked by initialize, so an
        // empty or unreadable identifier is first found here. The event takes the place of the
        // whole Label element.
        if (labelId.isEmpty()) {
            addEvent(ElementCarrier, -1, ProcessInit, fill(rsCarrierNoLabelId, {id}));
        } else if (!readLabelId(labelId, labelNumber)) {
            addEvent(ElementCarrier, -1, ProcessInit, fill(rsCarrierBadLabelId, {id}));
        } else {
            m_sl.append(tabs(3) + QStringLiteral("<Label>"));
            m_sl.AddF(tabs(4) + QStringLiteral("<PartyIDSCPP>%d</PartyIDSCPP>"), {labelNumber});
            m_sl.AddF(tabs(4) + QStringLiteral("<PartyName>%s</PartyName>"),
                      {XmlEscape(cell(q2, row, u"labelname").left(40))});
            m_sl.append(tabs(3) + QStringLiteral("</Label>"));
        }
        // SQL's sum skips NULL values, so a support's total is NULL only when none of its titles
        // has a duration. With some missing, the total covers the others.
        if (q2.isNull(row, u"totaltime")) {
            addEvent(ElementCarrier, -1, ProcessAdd, fill(rsCarrierNoTotalTime, {id}));
        } else {
            m_sl.AddF(tabs(3) + QStringLiteral("<TotalDuration>%s</TotalDuration>"),
                      {ScppTotalDuration(RoundSeconds(q2.toDouble(row, u"totaltime")))});
        }
        // The date is that of the carrier, but the territory is the one derived from the
        // recording's ISRC.
        if (releaseDate.isEmpty()) {
            addEvent(ElementCarrier, -1, ProcessAdd, fill(rsCarrierNoReleaseDate, {id}));
        } else {
            m_sl.AddF(QStringLiteral("\t  \t<ReleaseDate TerritoryCode=\"%s\">%s</ReleaseDate>"),
                      {XmlEscape(territory), releaseDate});
        }
        m_sl.append(tabs(3) + QStringLiteral("<RecordingMode>999999</RecordingMode>"));
        m_sl.append(tabs(3) + QStringLiteral("<ProtectionType>999999</ProtectionType>"));
        m_sl.append(tabs(3) + QStringLiteral("<ConfigurationType>60</ConfigurationType>"));
        // For a support this counts its distinct titles, with or without the tag; for the row made
        // from the title it is 1.
        m_sl.AddF(tabs(3) + QStringLiteral("<NumberOfSoundRecordingsClaimedInCarrier>%d"
                                           "</NumberOfSoundRecordingsClaimedInCarrier>"),
                  {q2.toInt(row, u"nbtracks")});
        m_sl.append(tabs(2) + QStringLiteral("</HostSoundCarrier>"));
    }
}

// Closes the message. It must follow AddRecordings, because the count it writes is the one
// increased there for each title.
void TScpp_DeclareTitles::AddFooters()
{
    m_sl.append(tabs(1) + QStringLiteral("<Comment>Fichier créé par Mirvo - Version %1</Comment>")
                              .arg(XmlEscape(m_settings.programVersion)));
    m_sl.append(
        tabs(1) +
        QStringLiteral("<NumberOfDeclaredSoundRecordings>%1</NumberOfDeclaredSoundRecordings>")
            .arg(m_nbPhonogrammes));
    m_sl.append(QStringLiteral("</DoSRM:DeclarationOfSoundRecordingsMessage>"));
}

// Writes the collected lines to the name chosen by initialize. Failures are thrown as
// std::runtime_error with a text meant for the user, and the lines are kept.
void TScpp_DeclareTitles::SaveFile()
{
    if (m_filename.isEmpty())
        throw std::runtime_error(QString(rsNoFileName).toStdString());
    // The three bytes are the UTF-8 byte order mark; they come before the XML declaration, and
    // each line after them ends in CR LF.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &line : m_sl)
        bytes += line.toUtf8() + "\r\n";
    // Does not return: each use ends the method with an exception that names the file and the
    // reason.
    const auto fail = [this](const QString &reason) {
        throw std::runtime_error(
            fill(rsCannotWrite, {QDir::toNativeSeparators(m_filename), reason}).toStdString());
    };
    const QString folder = QFileInfo(m_filename).absolutePath();
    // mkpath also succeeds when the folder already exists, so this fails only when the folder
    // cannot be made.
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("mkdir"));
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
    // leaves an existing file as it was. The conditions are tested in order, so errorString()
    // describes the first step that failed.
    QSaveFile file(m_filename);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(file.errorString());
}

// Returns the number registered for this ISRC and declarant, taking a new one if there is none. A
// number stays with its ISRC, so declaring a title again yields the same identifier. It needs the
// distributor and the declarant set by initialize.
int TScpp_DeclareTitles::GetRegistrationSeq(const QString &ISRC)
{
    const QString partner = QString::number(m_codedeclarantscpp);
    // The read and the insert use the same four parameters, bound in one place so that the row
    // inserted is the row looked for.
    const auto bindKey = [&](db::Query &query) {
        query.bind(QStringLiteral("iddistributeur"), m_iddistributeur);
        query.bind(QStringLiteral("partner"), partner);
        query.bind(QStringLiteral("regtype"), RegType);
        query.bind(QStringLiteral("regvalue"), ISRC);
    };
    db::Query read(
        "SELECT seq FROM public.registrationtracking "
        "WHERE iddistributeur = :iddistributeur AND regtype = :regtype AND partner = :partner "
        "AND regvalue = :regvalue");
    bindKey(read);
    {
        // The usual case for a title declared before: the number is returned without a lock or a
        // transaction.
        const db::Result known = m_connection.exec(read);
        if (known.rowCount() > 0)
            return known.toInt(0, 0);
    }

    // A new number: the declarant's numbers are taken one at a time, under a lock of the
    // transaction, so that the largest number read is still the largest at the insert.
    db::Transaction transaction(m_connection);
    // The lock's name holds the distributor and the declarant, so only runs numbering for the same
    // pair wait for each other. PostgreSQL releases it when the transaction ends.
    db::Query lock("SELECT pg_advisory_xact_lock(hashtextextended(:lockname, 0))");
    lock.bind(QStringLiteral("lockname"),
              QStringLiteral("registrationtracking/%1/%2").arg(m_iddistributeur).arg(partner));
    m_connection.exec(lock);
    // An aggregate without GROUP BY returns one row even when nothing matches, so the first number
    // is 0 + 1 = 1; after a largest number of 41 the next is 42. If another run registered this
    // ISRC between the first read and the lock, the conflict clause keeps that row and inserts
    // nothing.
    db::Query insert(
        "INSERT INTO public.registrationtracking (iddistributeur, partner, regtype, regvalue, seq) "
        "SELECT :iddistributeur, :partner, :regtype, :regvalue, COALESCE(max(seq), 0) + 1 "
        "FROM public.registrationtracking "
        "WHERE iddistributeur = :iddistributeur AND regtype = :regtype AND partner = :partner "
        "ON CONFLICT (iddistributeur, regtype, partner, regvalue) DO NOTHING");
    bindKey(insert);
    m_connection.exec(insert);
    // Read back instead of computed, so that the number is right whether this call inserted the
    // row or another run did. It is read before the commit, while the lock is still held.
    const db::Result row = m_connection.exec(read);
    transaction.commit();
    if (row.rowCount() == 0)
        throw std::runtime_error("registrationtracking: the registration row was not found");
    return row.toInt(0, 0);
}

// Computes the two control digits of a recording identifier from its twelve digits, each
// multiplied by a weight that falls from 13 for the first to 2 for the last.
QString ComputeScppKey(const QString &RawId)
{
    // The weights are fixed by position, so another length would give a key for the wrong digits;
    // it is refused with an exception.
    if (RawId.size() != 12)
        throw EAssertionFailed(QStringLiteral("RawId devrait faire 12 caractères"));
    int sum = 0;
    // 48 is the code of "0". For 001200000005 the sum is 1 * 11 + 2 * 10 + 5 * 2 = 41.
    for (int i = 1; i <= 12; ++i)
        sum += (RawId.at(i - 1).unicode() - 48) * (14 - i);
    // The remainder of a negative sum (characters below "0") is taken as a positive one.
    const int remainder = ((sum % 101) + 101) % 101;
    // 41 gives 101 - 41 = 60. The modulo 100 keeps the result to two digits: a remainder of 1
    // gives 100, written 00, and a remainder of 0 gives 101, written 01.
    return TwoDigits((101 - remainder) % 100);
}

// Accepts a whole ISRC as well as a bare country code, since only the first two characters are
// read, in upper case. A prefix not listed here is returned unchanged, and an empty text gives an
// empty territory.
QString IsrcCountryToTerritory(const QString &CountryCode)
{
    const QString code = CountryCode.left(2).toUpper();
    if (code == QLatin1String("UK"))
        return QStringLiteral("GB");
    if (code == QLatin1String("QM") || code == QLatin1String("QZ") || code == QLatin1String("DG"))
        return QStringLiteral("US");
    if (code == QLatin1String("FX"))
        return QStringLiteral("FR");
    return code;
}

// Makes a name ready for the message: "Rock & Roll" becomes "Rock ET Roll". The text can grow by
// one character for each "&", which matters to callers that also limit its length.
QString NormalizeName(const QString &Text)
{
    return RemoveAccents(Text).replace(QLatin1Char('&'), QStringLiteral("ET"));
}

// Has no hours and no padding: 216 gives PT3M36S, and 3725 gives PT62M5S.
QString ScppDuration(qint64 seconds)
{
    return QStringLiteral("PT%1M%2S").arg(seconds / 60).arg(seconds % 60);
}

// The form used for carriers, with hours and at least two digits in each part: 3725 gives
// PT01H02M05S. The minutes are taken modulo 60, since the full hours are already counted.
QString ScppTotalDuration(qint64 seconds)
{
    const auto two = [](qint64 value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return QStringLiteral("PT") + two(seconds / 3600) + QLatin1Char('H') + two(seconds / 60 % 60) +
           QLatin1Char('M') + two(seconds % 60) + QLatin1Char('S');
}

// Under the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// This also absorbs the small error left by turning a fraction of a day into seconds, as with
// 215.9999.
qint64 RoundSeconds(double seconds)
{
    return static_cast<qint64>(std::nearbyint(seconds));
}
