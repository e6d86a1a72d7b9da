#pragma once

#include <QString>

#include <stdexcept>

// A text that does not read as the number, date or value asked for.
class EConvertError : public std::runtime_error
{
public:
    explicit EConvertError(const QString &message);

    QString message() const { return m_message; }

private:
    QString m_message;
};
