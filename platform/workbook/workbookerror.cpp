#include "platform/workbook/workbookerror.h"

namespace wb {

QString errorCodeText(ErrorCode code)
{
    switch (code) {
    case ErrorCode::CannotOpen: return QStringLiteral("Cannot open the workbook file");
    case ErrorCode::UnknownFormat: return QStringLiteral("Not a workbook file");
    case ErrorCode::Damaged: return QStringLiteral("Damaged workbook");
    case ErrorCode::TooLarge: return QStringLiteral("Workbook too large");
    case ErrorCode::Unsupported: return QStringLiteral("Unsupported workbook");
    case ErrorCode::Refused: return QStringLiteral("Workbook content refused");
    case ErrorCode::NoSuchSheet: return QStringLiteral("No such sheet");
    case ErrorCode::CannotWrite: return QStringLiteral("Cannot write the workbook file");
    }
    return QString();
}

WorkbookError::WorkbookError(ErrorCode code, const QString &detail)
    : std::runtime_error(
          (detail.isEmpty() ? errorCodeText(code) : errorCodeText(code) + QStringLiteral(": ") + detail)
              .toStdString())
    , m_code(code)
    , m_detail(detail)
{
}

} // namespace wb
