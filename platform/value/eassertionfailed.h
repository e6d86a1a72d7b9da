#pragma once

#include <QString>

#include <stdexcept>

// A check inside a routine that found a state that must not occur; the message says which.
class EAssertionFailed : public std::logic_error
{
public:
    explicit EAssertionFailed(const QString &message);

    QString message() const { return m_message; }

private:
    QString m_message;
};
