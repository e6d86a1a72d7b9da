#pragma once

#include <QString>

#include <stdexcept>

// The import engine's error: a plain exception with a message.
class EImporterException : public std::runtime_error
{
public:
    explicit EImporterException(const QString &AMessage)
        : std::runtime_error(AMessage.toStdString())
        , m_message(AMessage)
    {
    }

    const QString &message() const { return m_message; }

private:
    QString m_message;
};
