/*
 * Stores the text twice: UTF-8 for what(), the QString for message().
 */
#include "platform/value/econverterror.h"

EConvertError::EConvertError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}
