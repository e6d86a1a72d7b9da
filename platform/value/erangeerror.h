#pragma once

#include <QString>

#include <stdexcept>

// A value outside the range a routine keeps it in (a position held in a byte, an index).
class ERangeError : public std::range_error
{
public:
    explicit ERangeError(const QString &message = QStringLiteral("Range check error"));

    QString message() const { return m_message; }

private:
    QString m_message;
};
