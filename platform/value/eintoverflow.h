#pragma once

#include <QString>

#include <stdexcept>

// An integer result that does not fit its type.
class EIntOverflow : public std::overflow_error
{
public:
    explicit EIntOverflow(const QString &message = QStringLiteral("Integer overflow"));

    QString message() const { return m_message; }

private:
    QString m_message;
};
