#pragma once

#include <QString>

#include <stdexcept>

// A variant that cannot be converted to the type asked for (Null into a number, a text that
// is not a number, a value out of the target's range).
class EVariantError : public std::runtime_error
{
public:
    explicit EVariantError(const QString &message);

    QString message() const { return m_message; }

private:
    QString m_message;
};
