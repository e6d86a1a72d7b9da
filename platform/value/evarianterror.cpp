/*
 * Holds the message as UTF-8 for what() and as QString for message().
 */
#include "platform/value/evarianterror.h"

EVariantError::EVariantError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}
