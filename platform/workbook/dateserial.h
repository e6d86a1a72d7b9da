#pragma once

#include <QString>
#include <optional>

namespace wb {

// Conversions between dates and the serial numbers that spreadsheets store (days since
// 30 December 1899, the fraction being the time of day).
class DateSerial
{
public:
    // Days between the 1904 and the 1900 date systems.
    static constexpr double offset1904 = 1462;

    // "2024-03-15", "2024-03-15T10:30:00", "2024-03-15T10:30:00.5Z", "10:30:00"
    static std::optional<double> fromIso(QStringView text);
    // An ISO 8601 duration "PT10H30M00S" or "P1DT2H" as a fraction of days.
    static std::optional<double> fromIsoDuration(QStringView text);
};

} // namespace wb
