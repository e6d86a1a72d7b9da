/*
 * Passes the text as UTF-8 to what() and keeps the QString for message().
 */
#include "platform/value/eassertionfailed.h"

EAssertionFailed::EAssertionFailed(const QString &message)
    : std::logic_error(message.toStdString())
    , m_message(message)
{
}
