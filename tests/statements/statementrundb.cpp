/*
 * Builds a schema database, installs the statement scripts and examples in it, and runs
 * calculations by direct SQL call. The constructor stops at the first failure and keeps its text,
 * so callers must check isValid() before they calculate.
 */
#include "tests/statements/statementrundb.h"

#include <QFile>

namespace {

QString readSource(const QString &relative)
{
    QFile file(qEnvironmentVariable("MIRVO_SOURCE_DIR") + QLatin1Char('/') + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

StatementRunDb::StatementRunDb(const QStringList &examples)
    : m_db(std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema))
{
    if (!m_db->isValid()) {
        m_error = m_db->error();
        return;
    }
    QStringList scripts = {QStringLiteral("data/sql/decomptes-new.sql"),
                           QStringLiteral("data/sql/decomptes-1.0.sql"),
                           QStringLiteral("tests/fixtures/statements/common.sql")};
    for (const QString &example : examples)
        scripts << QStringLiteral("tests/fixtures/statements/") + example;
    for (const QString &script : scripts) {
        const QString text = readSource(script);
        // An empty file counts as unreadable, because readSource returns an empty text for both.
        if (text.isEmpty()) {
            m_error = QStringLiteral("cannot read ") + script;
            return;
        }
        const QString error = exec(text);
        if (!error.isEmpty()) {
            m_error = script + QStringLiteral(": ") + error;
            return;
        }
    }
}

QString StatementRunDb::exec(const QString &sql)
{
    // The message level keeps the server's notices out and lets warnings and errors through.
    return m_db->exec(QStringLiteral("SET search_path = mirvo, public; SET client_min_messages = warning;\n") + sql);
}

QString StatementRunDb::calculate(const QString &beneficiaries, const QString &dateMax,
                                  int idCalculation)
{
    // The run number is a session setting, so it travels in the same batch as the call. Run 3 for
    // "{71,72}" up to "2024-06-30" sends '3', then processdecomptesnew('{71,72}', '{}', false,
    // '1900-01-01', '2024-06-30').
    return exec(QStringLiteral("SET myvars.idcalculation = '%1'; SELECT processdecomptesnew("
                               "'%2', '{}', false, '1900-01-01', '%3')")
                    .arg(idCalculation)
                    .arg(beneficiaries, dateMax));
}
