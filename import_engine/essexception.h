#pragma once

#include <QString>

#include <stdexcept>

// Common root of the expression evaluator's errors: a plain exception with a message.
class EssException : public std::runtime_error
{
public:
    explicit EssException(const QString &AMessage)
        : std::runtime_error(AMessage.toStdString())
        , m_message(AMessage)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
