#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

namespace db {

// One statement of an SQL script.
struct ScriptStatement
{
    QString sql;  // without its closing semicolon
    int line = 0; // line of its first character, from 1
    bool copyFromStdin = false;
    QByteArray copyData; // for COPY ... FROM stdin: the data lines, each ended by "\n"
    qint64 endByte = 0;  // UTF-8 bytes of the script up to the end of this statement
};

// Splits an SQL script into statements at the semicolons that stand outside quoted texts,
// quoted identifiers, dollar quotes, comments and parentheses. A "COPY ... FROM stdin"
// statement takes the lines after it up to the line "\." as its data. Lines that begin with a
// backslash between statements (psql's meta-commands, such as those a plain dump carries) are
// not SQL and are passed over.
class Script
{
public:
    static std::vector<ScriptStatement> split(QStringView text);
};

} // namespace db
