/*
 * Gives what() a UTF-8 copy, while message() returns the original QString.
 */
#include "platform/value/eintoverflow.h"

EIntOverflow::EIntOverflow(const QString &message)
    : std::overflow_error(message.toStdString())
    , m_message(message)
{
}
