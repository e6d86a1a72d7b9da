/*
 * Keeps the translations table in a hash and answers lookups from it, adding rows that are
 * missing. open() fills the hash, and from then on insert() writes to the database and the hash
 * together, so both the file merge and TranslateText see new rows at once. A file passes through
 * decodeFile and splitRecords before its rows are compared with the hash. The key() function
 * defines what counts as the same row for all of these steps.
 */
#include "core/translations.h"

#include "core/coretexts.h"

#include "shared/rudid32.h"
#include "shared/windows1252.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/notifier/notifier.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// Texts of a file: by its byte-order mark, else in the Western code page the file is written in.
QString decodeFile(const QByteArray &bytes)
{
    // The decoder drops the byte-order mark it finds. Left in, it would stick to the first field,
    // and the header comparison in LoadTranslationsCsv would fail.
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        return decoder(bytes);
    }
    return DecodeWindows1252(bytes);
}

} // namespace

Translations::Translations(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

// The zero characters keep the parts apart, so "ab" with "c" and "a" with "bc" give different
// keys. A NULL context becomes "N" and an empty one "V"; a context that is the letter N becomes
// "VN", so it cannot be taken for NULL. Lookups leave both flags at false and therefore match rows
// whose context and token are not NULL.
QString Translations::key(const QString &language, const QString &context, const QString &token,
                          bool contextNull, bool tokenNull)
{
    // NULL and the empty text are told apart, as the table's unique index tells them.
    const auto part = [](const QString &text, bool isNull) {
        return isNull ? QStringLiteral("N") : QStringLiteral("V") + text;
    };
    return language + QChar(0) + part(context, contextNull) + QChar(0) + part(token, tokenNull);
}

void Translations::open()
{
    m_rows.clear();
    // Set back to true only after the last row is stored, so an error thrown by the query leaves
    // an empty table marked as closed.
    m_open = false;
    const db::Result rows = m_connection.exec(
        QStringLiteral("SELECT * \nFROM translations\nORDER BY language,context,token"));
    const int language = rows.column(u"language");
    const int context = rows.column(u"context");
    const int token = rows.column(u"token");
    const int translation = rows.column(u"translation");
    for (int row = 0; row < rows.rowCount(); ++row) {
        m_rows.insert(key(rows.text(row, language), rows.text(row, context), rows.text(row, token),
                          rows.isNull(row, context), rows.isNull(row, token)),
                      Row{!rows.isNull(row, translation), rows.text(row, translation)});
    }
    m_open = true;
}

void Translations::close()
{
    m_rows.clear();
    m_open = false;
}

bool Translations::locate(const QString &language, const QString &context, const QString &token,
                          QString *translation) const
{
    const auto found = m_rows.constFind(key(language, context, token));
    if (found == m_rows.constEnd())
        return false;
    if (translation)
        *translation = found->translation;
    return true;
}

// Callers look in the hash first, so this runs for rows it lacks. RETURNING yields a row only when
// the INSERT really added one, which is how a conflict is recognised without an error.
Translations::Row Translations::insert(const QString &language, const QString &context,
                                       const QString &token, const QString &translation)
{
    db::Query add("INSERT INTO translations (language, context, token, translation) "
                  "VALUES (:language, :context, :token, :translation) "
                  "ON CONFLICT DO NOTHING RETURNING idtrad");
    add.bind(QStringLiteral("language"), language);
    add.bind(QStringLiteral("context"), context);
    add.bind(QStringLiteral("token"), token);
    add.bind(QStringLiteral("translation"), translation);
    // This value also stands if the conflicting row has gone again by the time it is read back.
    Row row{true, translation};
    if (m_connection.exec(add).rowCount() == 0) {
        // Another user added it meanwhile: theirs stands.
        db::Query read("SELECT translation FROM translations WHERE language=:language "
                       "AND context IS NOT DISTINCT FROM :context "
                       "AND token IS NOT DISTINCT FROM :token");
        read.bind(QStringLiteral("language"), language);
        read.bind(QStringLiteral("context"), context);
        read.bind(QStringLiteral("token"), token);
        const db::Result existing = m_connection.exec(read);
        if (existing.rowCount() > 0)
            row = Row{!existing.isNull(0, 0), existing.text(0, 0)};
    }
    // Stored in both cases, so the next lookup of this text needs no query.
    m_rows.insert(key(language, context, token), row);
    return row;
}

QString Translations::formatMessage()
{
    return CoreTexts::TranslationsFormat;
}

QString Translations::userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// A small state machine over the characters. For a<TAB>"b<TAB>""c""" the first field is a; the
// quote then opens the second, its TAB is kept, each doubled quote adds one, and the last quote
// closes it, giving b<TAB>"c".
QList<QStringList> Translations::splitRecords(const QString &text)
{
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    bool fieldStart = true;
    const qsizetype n = text.size();
    const auto endRecord = [&] {
        fields.append(field);
        records.append(fields);
        fields.clear();
        field.clear();
        fieldStart = true;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != QLatin1Char('"')) {
                field.append(c);
            } else if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                field.append(c);
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        // A quote opens a quoted field only as its first character; in 5"x it is ordinary text.
        // After the closing quote fieldStart stays false, so further characters are simply
        // appended.
        if (c == QLatin1Char('"') && fieldStart) {
            quoted = true;
            fieldStart = false;
        } else if (c == QLatin1Char('\t')) {
            fields.append(field);
            field.clear();
            fieldStart = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF, LF or CR alone ends the record, whichever the writer used.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            // An empty line also ends a record here, giving one empty field, which
            // LoadTranslationsCsv skips.
            endRecord();
        } else {
            field.append(c);
            fieldStart = false;
        }
    }
    // Adds a last record that has no line break after it. Text that ends in a line break leaves
    // both empty, so no extra record appears.
    if (!field.isEmpty() || !fields.isEmpty())
        endRecord();
    return records;
}

void Translations::LoadTranslationsCsv(const QString &programFolder)
{
    QFile file(QDir(programFolder).filePath(fileName()));
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_notifier.showError(formatMessage());
        return;
    }
    const QList<QStringList> records = splitRecords(decodeFile(file.readAll()));
    static const QStringList header = {QStringLiteral("language"), QStringLiteral("context"),
                                       QStringLiteral("token"), QStringLiteral("translation")};
    // Only the first four columns are compared, exactly and in this order; further columns are
    // accepted and ignored. The empty test must come first because first() needs an element.
    if (records.isEmpty() || records.first().mid(0, header.size()) != header) {
        m_notifier.showError(formatMessage());
        return;
    }
    for (qsizetype i = 1; i < records.size(); ++i) {
        const QStringList &record = records[i];
        if (record.size() == 1 && record.first().isEmpty())
            continue; // an empty line
        // Counts columns from 1. A record with too few fields gives empty texts for the absent
        // ones instead of reading past its end.
        const auto field = [&record](int n) { return record.value(n - 1); };
        const QString language = field(1);
        const QString context = field(2);
        const QString token = field(3);
        // Since insert() also fills the hash, a row repeated within the file is added once, with
        // its first translation.
        if (!locate(language, context, token))
            insert(language, context, token, field(4));
    }
}

QString Translations::defaultText(const QString &token)
{
    // The greedy run backtracks to the last underscore it can use: "_MENU_FILE_Open" gives "Open",
    // while "_A_Total du mois" gives "Total du mois" because a space ends the run. The dot must
    // match line breaks too, or a token of several lines would keep its prefix. A token without
    // the prefix is unchanged.
    static const QRegularExpression prefix(QStringLiteral("^_\\w+_(.*)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QString text = token;
    return text.replace(prefix, QStringLiteral("\\1"));
}

QString Translations::TranslateText(const QString &ALanguage, const QString &AContext,
                                    const QString &AToken)
{
    const QString fallback = defaultText(AToken);
    const auto found = m_rows.constFind(key(ALanguage, AContext, AToken));
    // A known row with a NULL or empty translation gives the default text and is not written
    // again.
    if (found != m_rows.constEnd())
        return found->hasTranslation && !found->translation.isEmpty() ? found->translation
                                                                      : fallback;
    // The returned row may be another user's, with no translation yet, so the same fallback test
    // applies to it.
    const Row row = insert(ALanguage, AContext, AToken, fallback);
    return row.hasTranslation && !row.translation.isEmpty() ? row.translation : fallback;
}
