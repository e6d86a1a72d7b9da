#pragma once

#include <QString>

#include <stdexcept>

// A failure of the table exporter: a broken calling order (no column, no file name), an
// unknown column or kind, or a workbook or file that could not be written.
class EExporterError : public std::runtime_error
{
public:
    explicit EExporterError(const QString &message);

    QString message() const { return m_message; }

private:
    QString m_message;
};
