#pragma once

#include "platform/db/dberror.h"

namespace db {

// A statement of a script that failed: the server's error, with where the statement stands.
class ScriptError : public DbError
{
public:
    ScriptError(const DbError &error, int statementIndex, int line)
        : DbError(error)
        , m_statementIndex(statementIndex)
        , m_line(line)
    {
    }

    int statementIndex() const { return m_statementIndex; } // from 0
    int line() const { return m_line; }                     // from 1

private:
    int m_statementIndex;
    int m_line;
};

} // namespace db
