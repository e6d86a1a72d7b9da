/*
 * Keeps the QString beside the UTF-8 text that what() returns.
 */
#include "platform/value/erangeerror.h"

ERangeError::ERangeError(const QString &message)
    : std::range_error(message.toStdString())
    , m_message(message)
{
}
