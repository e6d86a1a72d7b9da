#pragma once

#include <QString>
#include <stdexcept>

namespace wb {

// Why a workbook could not be read.
enum class ErrorCode {
    CannotOpen,    // the file cannot be opened or read
    UnknownFormat, // neither a zip nor a compound-file workbook
    Damaged,       // the structure is broken or truncated
    TooLarge,      // a size, cell or string limit was passed
    Unsupported,   // a valid file this reader does not read (encrypted, BIFF5, UTF-16 parts)
    Refused,       // content refused for safety (a document type declaration)
    NoSuchSheet,   // a sheet index out of range
    CannotWrite,   // the changed workbook could not be written; the original is left whole
};

// The English text of a code, the first part of every error message.
QString errorCodeText(ErrorCode code);

// Raised by the readers; what() is "<code text>: <detail>" in UTF-8.
class WorkbookError : public std::runtime_error
{
public:
    WorkbookError(ErrorCode code, const QString &detail);

    ErrorCode code() const { return m_code; }
    const QString &detail() const { return m_detail; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    ErrorCode m_code;
    QString m_detail;
};

} // namespace wb
