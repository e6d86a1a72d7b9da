/*
 * Deposits the statement files of one beneficiary on Tesmaro. DeposerSurTesmaro leads: it checks
 * the run, refreshes the realms, has the accounts created or updated, then sends each file with
 * JSON metadata naming those accounts. The account step looks its realm up in the refreshed list,
 * so that order matters. Failures of account creation and of sending are logged with the client's
 * ApiLastError, where exceptions from these calls are also put, and the work goes on with the next
 * person or file.
 */
#include "statements/tesmaroupload.h"

#include "statements/statementexports.h"

#include "core/tdmtesmaro.h"
#include "core/zandorel.h"
#include "shared/rudid32.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/result.h"
#include "platform/ui/languagemanager.h"

namespace {

const ui::ResourceString NoRealm("@Decomptes.Msg_NoRealm",
                                 "La société \"%1\" n'est pas liée à un royaume.");
const ui::ResourceString NoConnection("@Decomptes.Msg_NoTesmaro", "Connexion avec Tesmaro impossible");
const ui::ResourceString RealmMissing("@Decomptes.Msg_RealmMissing", "Royaume %1 introuvable");
const ui::ResourceString SoloWithout(
    "@Decomptes.Msg_SoloWithout",
    "Vous avez configuré un royaume solo pour la société %1 mais pas le bénéficiaire associé");
const ui::ResourceString NoEmail("@Decomptes.Msg_NoEmail", "%1 n'a pas d'adresse email");
const ui::ResourceString Creating("@Decomptes.Msg_CreatingUser", "Creating/updating user %1 (%2)");
const ui::ResourceString CannotCreate("@Decomptes.Msg_CannotCreateUser",
                                      "Impossible de créer le compte \"%1\" sur Tesmaro : %2");
const ui::ResourceString Sending("@Decomptes.Msg_SendingFile",
                                 "Traitement de %1 (%2), envoi du fichier %3 (%4)");
const ui::ResourceString Refused("@Decomptes.Msg_UploadRefused",
                                 "  ! Dépôt refusé pour %1 : %2");
const ui::ResourceString NothingSent("@Decomptes.Msg_NothingSent",
                                     "  ! Aucun compte Tesmaro pour %1 : rien n'est déposé");

QString twoDecimals(double value)
{
    return FloatToStr2Dec(value);
}

} // namespace

TesmaroUpload::TesmaroUpload(db::Connection &connection, TDMTesmaro &realms, Zandorel &client,
                             Settings settings, Receivers receivers)
    : m_connection(connection)
    , m_realms(realms)
    , m_client(client)
    , m_settings(std::move(settings))
    , m_receivers(std::move(receivers))
{
}

// The receivers are optional functions, and calling an empty std::function would throw, hence the
// test here and before the other receivers.
void TesmaroUpload::log(const QString &text) const
{
    if (m_receivers.log)
        m_receivers.log(text);
}

// Fills listeIds with the comma-separated keys of the accounts that can receive files. It is
// cleared first, so the early returns leave it empty. A false result can still come with keys,
// when some accounts were accepted and others not.
bool TesmaroUpload::CreerComptesTesmaro(const ActionRow &row, QString &listeIds)
{
    listeIds.clear();
    if (!row.idrealm) {
        log(QString(NoRealm).arg(row.nomsociete));
        return false;
    }
    const TDMTesmaro::Realm *realm = nullptr;
    for (const TDMTesmaro::Realm &candidate : m_realms.realms())
        if (candidate.idRealm == *row.idrealm)
            realm = &candidate;
    if (!realm) {
        // Tells a realm that is unknown in an available list from a list that could not be
        // obtained at all.
        log(m_realms.realmsAvailable() ? QString(RealmMissing).arg(*row.idrealm)
                                       : QString(NoConnection));
        return false;
    }
    QString list;
    // A solo realm takes its people from idannuaires2 and cannot go on without it. Other realms
    // take idannuaires, where an absent value simply yields no keys.
    if (realm->issolo) {
        if (!row.idannuaires2) {
            log(QString(SoloWithout).arg(row.nomsociete));
            return false;
        }
        list = *row.idannuaires2;
    } else {
        list = row.idannuaires.value_or(QString());
    }
    // Strips the braces of a PostgreSQL array literal: "{12,45}" has 7 characters, so 5 are kept
    // from position 1, giving "12,45". A list without braces passes unchanged.
    if (list.startsWith(QLatin1Char('{')) && list.endsWith(QLatin1Char('}')))
        list = list.mid(1, list.size() - 2);
    const QStringList fields = list.split(QLatin1Char(','));
    bool result = true;
    QStringList kept;
    for (int i = 0; i < fields.size() && i < MaxEntries; ++i) {
        const QString field = fields.at(i).trimmed();
        // The first empty field ends the list. For "{}" the split yields a single empty field, so
        // no account is asked for.
        if (field.isEmpty())
            break;
        const int key = StrToIntZero(field);
        // The columns are read by position below, so their order must stay. COALESCE turns a null
        // address into empty text and null flags into false.
        db::Query query("SELECT fullname, COALESCE(TRIM(email),'') AS email, "
                        "COALESCE(wantsenglish,FALSE) AS wantsenglish, "
                        "COALESCE(DisableNotifications,FALSE) AS DisableNotifications "
                        "FROM annuaire WHERE idannuaire=:id");
        query.bind(QStringLiteral("id"), key);
        const db::Result person = m_connection.exec(query);
        const QString fullname = person.rowCount() > 0 ? person.text(0, 0) : QString();
        const QString email = person.rowCount() > 0 ? person.text(0, 1) : QString();
        const bool english = person.rowCount() > 0 && person.toBool(0, 2);
        const bool silent = person.rowCount() > 0 && person.toBool(0, 3);
        // An empty address is only logged; the account request is still made.
        if (email.isEmpty())
            log(QString(NoEmail).arg(fullname));
        log(QString(Creating).arg(fullname, email));
        int errorCode = 0;
        bool created = false;
        try {
            created = m_client.ZD_CreateUser(*row.idrealm, key, fullname, email,
                                             Zandorel::ApiLanguageCodes[english ? 1 : 0], silent,
                                             errorCode);
        } catch (const std::exception &e) {
            // After an exception, created is still false, so the test below handles it like an
            // ordinary refusal and logs this text.
            m_client.ApiLastError = QString::fromUtf8(e.what());
        }
        // Codes 2 and 5 do not count as failures: the person stays in the list although the client
        // returned false.
        if (!created && errorCode != 2 && errorCode != 5) {
            log(QString(CannotCreate).arg(fullname, m_client.ApiLastError));
            result = false;
            continue;
        }
        kept << QString::number(key);
    }
    listeIds = kept.join(QLatin1Char(','));
    return result;
}

// Names the deposit after the start of the calculation and three ids. Calculation 57, realm 3 and
// beneficiary 1204 end the label with "(57/3/1204)". If the calculation is not found, the time in
// front is empty.
QString TesmaroUpload::batchLabel(const ActionRow &row)
{
    db::Query query("SELECT to_char(started, 'YYYY-MM-DD HH24:MI:SS') FROM calculations "
                    "WHERE idcalculation = :id");
    query.bind(QStringLiteral("id"), m_settings.idCalculation);
    const db::Result result = m_connection.exec(query);
    return QStringLiteral("%1 (%2/%3/%4)")
        .arg(result.rowCount() > 0 ? result.text(0, 0) : QString())
        .arg(m_settings.idCalculation)
        .arg(row.idrealm.value_or(0))
        .arg(row.idbeneficiaire);
}

QString TesmaroUpload::metadata(const ActionRow &row, const QString &keys,
                                const QString &batchId) const
{
    // A single arg call fills all nine places in one pass, so a "%1" inside a subtitle stays as it
    // is; chained calls would replace it. The subtitles are escaped because a quote in them would
    // break the JSON.
    return QStringLiteral("{\"idrealm\": \"%1\", \"idannuaire\": \"%2\", \"batchid\": \"%3\", "
                          "\"iddoctype\": \"2\", \"grossamount\": \"%4\", \"netamount\": \"%5\", "
                          "\"currency\": \"EUR\", \"period\": {\"period_start\": \"%6\", "
                          "\"period_end\": \"%7\", \"long\": {\"fr\": \"%8\", \"en\": \"%9\"}, "
                          "\"short\": {\"fr\": \"\", \"en\": \"\"}}}")
        .arg(QString::number(row.idrealm.value_or(0)), keys, batchId, twoDecimals(row.brut),
             twoDecimals(row.solde), m_settings.dateMin.toString(QStringLiteral("yyyy-MM-dd")),
             m_settings.dateMax.toString(QStringLiteral("yyyy-MM-dd")),
             JsonEscape(m_settings.subtitle), JsonEscape(m_settings.subtitleEn));
}

bool TesmaroUpload::DeposerSurTesmaro(const ActionRow &row, const QString &files)
{
    // The beneficiary is passed as an array literal of one element, 1204 becoming "{1204}".
    StatementExports::checkRun(m_connection, m_settings.idCalculation,
                               QStringLiteral("{%1}").arg(row.idbeneficiaire));
    m_realms.RefreshRealmsList();
    QString keys;
    // The result is not used; the keys decide. If one of two accounts is refused, the files still
    // go to the other.
    CreerComptesTesmaro(row, keys);
    const QString batch = batchLabel(row);
    if (keys.isEmpty()) {
        log(QString(NothingSent).arg(row.nom));
        return false;
    }
    bool ok = true;
    // Entries are separated by "¶", and the path and type within an entry by "¤". So
    // "a.pdf¤FR¶b.pdf" gives a.pdf with type FR and b.pdf with an empty type. A trailing "¶"
    // leaves an empty entry, which ends the loop.
    const QStringList entries = files.split(QChar(0x00B6));
    for (int i = 0; i < entries.size() && i < MaxEntries; ++i) {
        const QString &entry = entries.at(i);
        if (entry.isEmpty())
            break;
        const QStringList parts = entry.split(QChar(0x00A4));
        const QString path = parts.value(0);
        const QString type = parts.value(1);
        if (m_receivers.status)
            m_receivers.status(QString(Sending).arg(row.nom).arg(row.idbeneficiaire).arg(path, type));
        // Pending events run before the question below, so that a stop requested in the meantime
        // is noticed before the next file goes out.
        if (m_receivers.processEvents)
            m_receivers.processEvents();
        // Files sent before the interruption stay deposited; nothing is withdrawn here.
        if (m_receivers.interrupted && m_receivers.interrupted())
            return false;
        log(QStringLiteral("ZD_SendFileMultiple(file=%1[%2],idrealm=%3,idannuaire=%4,idDocType=2,"
                           "Gross=%5,Net=%6)")
                .arg(path, type)
                .arg(row.idrealm.value_or(0))
                .arg(keys, twoDecimals(row.brut), twoDecimals(row.solde)));
        // The type is appended to the batch, as in "(57/3/1204)/FR", so files of different types
        // get different batch ids.
        const QString batchId = type.isEmpty() ? batch : batch + QLatin1Char('/') + type;
        bool sent = false;
        try {
            // An empty path never reaches the client. The next line then sets the reason itself,
            // since ApiLastError would otherwise still hold an earlier one.
            sent = !path.isEmpty() && m_client.ZD_SendFileByName(metadata(row, keys, batchId), path);
            if (!sent && path.isEmpty())
                m_client.ApiLastError = QStringLiteral("no file");
        } catch (const std::exception &e) {
            m_client.ApiLastError = QString::fromUtf8(e.what());
        }
        if (!sent) {
            log(QString(Refused).arg(path, m_client.ApiLastError));
            // One refused file makes the whole result false, but the remaining files are still
            // tried.
            ok = false;
        }
    }
    return ok;
}
