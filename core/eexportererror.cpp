/*
 * Keeps the text twice: as UTF-8 for what(), and unchanged for message().
 */
#include "core/eexportererror.h"

EExporterError::EExporterError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}
