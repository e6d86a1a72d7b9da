#pragma once

#include <QString>

#include <stdexcept>

// A statement the helpers refuse before it reaches the server: parameter lists of different
// lengths, a value of a kind they do not bind, a number out of range.
class StatementError : public std::runtime_error
{
public:
    explicit StatementError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }

    QString message() const { return m_message; }

private:
    QString m_message;
};
