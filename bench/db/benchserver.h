#pragma once

#include "bench/benchpair.h"
#include "platform/db/connection.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <cstdio>
#include <cstdlib>

// The benchmarks run against the throw-away server of tools/with-server, in a database of
// their own, with the same rows for the layer and for psql.
namespace BenchServer {

inline QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

inline bool available()
{
    return !env("MIRVO_TEST_PGPORT").isEmpty();
}

inline db::ConnectionParams params(const QString &database)
{
    db::ConnectionParams p;
    p.host = env("MIRVO_TEST_PGHOST");
    p.port = env("MIRVO_TEST_PGPORT").toInt();
    p.database = database;
    p.user = env("MIRVO_TEST_PGUSER");
    p.password = env("MIRVO_TEST_PGPASSWORD");
    p.sslMode = QStringLiteral("verify-full");
    p.sslRootCert = env("MIRVO_TEST_SSLROOTCERT");
    p.applicationName = QStringLiteral("mirvo_bench");
    return p;
}

// A database made for one run, dropped when the object goes.
class Database
{
public:
    explicit Database(const QString &name)
        : m_name(name)
    {
        db::Connection admin(params(QStringLiteral("postgres")));
        admin.open();
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        admin.exec(QStringLiteral("CREATE DATABASE %1").arg(name));
    }
    ~Database()
    {
        try {
            db::Connection admin(params(QStringLiteral("postgres")));
            admin.open();
            admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
        } catch (...) {
        }
    }
    QString name() const { return m_name; }

private:
    QString m_name;
};

// The benchmark's table of 10 columns, filled on the server with generate_series.
inline void makeRows(db::Connection &conn, const QString &table, int rows)
{
    conn.exec(QStringLiteral("CREATE TABLE %1 (id int, qte int, montant numeric(14,4), "
                             "prix float8, nom text, code varchar(20), created timestamp, "
                             "flag boolean, big bigint, note text)")
                  .arg(table));
    conn.exec(
        QStringLiteral("INSERT INTO %1 SELECT g, g %% 97, (g * 1.2345)::numeric(14,4), g / 7.0, "
                       "'Titre numéro ' || g, 'FR' || lpad(g::text, 10, '0'), "
                       "timestamp '2020-01-01' + g * interval '1 second', g %% 2 = 0, "
                       "g::bigint * 1000003, CASE WHEN g %% 5 = 0 THEN NULL ELSE 'a\tb\\c' END "
                       "FROM generate_series(1, %2) g")
            .arg(table)
            .arg(rows)
            .replace(QLatin1String("%%"), QLatin1String("%")));
    conn.exec(QStringLiteral("VACUUM ANALYZE %1").arg(table));
}

// Runs psql with one command on the database; the connection comes through the environment
// (never the command line). Returns the seconds it took; exits on failure.
inline double runPsql(const QString &database, const QString &command)
{
    QProcess psql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGHOST"), env("MIRVO_TEST_PGHOST"));
    environment.insert(QStringLiteral("PGPORT"), env("MIRVO_TEST_PGPORT"));
    environment.insert(QStringLiteral("PGUSER"), env("MIRVO_TEST_PGUSER"));
    environment.insert(QStringLiteral("PGPASSWORD"), env("MIRVO_TEST_PGPASSWORD"));
    environment.insert(QStringLiteral("PGDATABASE"), database);
    environment.insert(QStringLiteral("PGSSLMODE"), QStringLiteral("verify-full"));
    environment.insert(QStringLiteral("PGSSLROOTCERT"), env("MIRVO_TEST_SSLROOTCERT"));
    psql.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), command});
    if (!psql.waitForFinished(600000) || psql.exitStatus() != QProcess::NormalExit ||
        psql.exitCode() != 0) {
        std::fprintf(stderr, "psql failed: %s\n", psql.readAllStandardError().constData());
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e9;
}

// The summary line: both figures and their ratio.
inline void printSummary(const char *topic, double ours, const char *peer, double theirs)
{
    std::printf("%s: %.0f rows/s; %s: %.0f rows/s; ratio %.2f\n", topic, ours, peer, theirs,
                ours / theirs);
}

// The start both benchmarks share: a server in the environment and benchmark's options.
inline bool start(int *argc, char **argv)
{
    if (!available()) {
        std::fprintf(stderr, "run it under tools/with-server\n");
        return false;
    }
    benchmark::Initialize(argc, argv);
    return true;
}

} // namespace BenchServer
