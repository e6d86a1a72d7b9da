/*
 * Gives a test class its own database, an open connection and the table lignes, whose six rows mix
 * case, accents, NULLs and an empty string. start() has to succeed before rows() is called,
 * because rows() reads through the connection it opens.
 */
#pragma once

#include "platform/db/connection.h"
#include "platform/db/result.h"
#include "tests/platform/db/testparams.h"

#include <QtTest>

#include <memory>

// A database of its own with a small table of sales lines that the grid tests read.
struct GridFixture
{
    // Declared before the connection, so it is destroyed after it: the session ends before its
    // database goes.
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<db::Connection> connection;

    void start()
    {
        database = std::make_unique<TestDatabase>();
        // On failure this returns from start() alone, leaving connection null.
        QVERIFY2(database->isValid(), qPrintable(database->error()));
        connection = std::make_unique<db::Connection>(testParams(database->name()));
        connection->open();
        connection->exec(QStringLiteral(
            "CREATE TABLE lignes (idvente int PRIMARY KEY, titre text, distributeur varchar(20), "
            "qte int, montant numeric(12,4), prix float8, datevente timestamp, stream boolean, "
            "note text)"));
        connection->exec(QStringLiteral(
            "INSERT INTO lignes VALUES "
            "(1, 'Nuit blanche', 'Believe', 10, 12.5000, 1.25, '2024-01-05 10:00', true, NULL), "
            "(2, 'nuit noire', 'Believe', 3, 0.3333, 0.111, '2024-01-06', false, ''), "
            "(3, 'Été indien', 'Idol', 7, 100.0001, 14.2857, '2024-02-01', true, 'promo*'), "
            "(4, 'Aube', 'Idol', NULL, NULL, NULL, NULL, NULL, 'a'), "
            "(5, 'Zénith', 'Believe', 20, 5.0000, 0.25, '2023-12-31 23:59', true, 'b'), "
            "(6, 'aube claire', 'Orchard', 1, 1.0000, 1, '2024-01-05', false, 'c')"));
    }

    // The condition includes the word WHERE. Ordering by idvente makes the source row idvente - 1.
    db::Result rows(const QString &where = QString())
    {
        return connection->exec(QStringLiteral("SELECT * FROM lignes %1 ORDER BY idvente")
                                    .arg(where));
    }
};
