/*
 * Builds the French and invariant settings and manages which settings are current for the whole
 * process. A registry, created on first use with the French settings, owns each object made
 * current. s_current is a second pointer to the current object: firstCurrent() fills it from the
 * registry when it is still null, and setCurrent() replaces both. Published objects are const and
 * are replaced, not edited, so threads can read them without a lock.
 */
#include "platform/value/formatsettings.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Registry
{
    std::mutex mutex;
    // Every settings object ever made current is kept, so that references handed out by
    // current() never dangle while another thread replaces them.
    std::vector<std::unique_ptr<const FormatSettings>> all;
    std::atomic<const FormatSettings *> current{nullptr};

    Registry()
    {
        // The list may move its unique_ptrs as it grows, but the settings they own stay at the
        // same address, so the raw pointer in current remains good. Starting with one entry means
        // current is never null after construction.
        all.push_back(std::make_unique<const FormatSettings>(FormatSettings::french()));
        current.store(all.back().get());
    }
};

Registry &registry()
{
    // A local static is built once even when several threads arrive together, and is ready for
    // callers that run during static initialization.
    static Registry r;
    return r;
}

} // namespace

FormatSettings FormatSettings::french()
{
    FormatSettings fs;
    fs.decimalSeparator = u',';
    fs.thousandSeparator = u' ';
    fs.dateSeparator = u'/';
    fs.timeSeparator = u':';
    // In these patterns "/" and ":" stand for the separators set above, and minutes are "n"
    // because "m" is the month. The order of day, month and year here also decides how StrToDate()
    // reads its numbers.
    fs.shortDateFormat = QStringLiteral("dd/mm/yyyy");
    // Gives for example "lundi 1 janvier 1900".
    fs.longDateFormat = QStringLiteral("dddd d mmmm yyyy");
    fs.shortTimeFormat = QStringLiteral("hh:nn");
    fs.longTimeFormat = QStringLiteral("hh:nn:ss");
    fs.shortMonthNames = {QStringLiteral("janv."), QStringLiteral("févr."), QStringLiteral("mars"),
                          QStringLiteral("avr."),  QStringLiteral("mai"),   QStringLiteral("juin"),
                          QStringLiteral("juil."), QStringLiteral("août"),  QStringLiteral("sept."),
                          QStringLiteral("oct."),  QStringLiteral("nov."),  QStringLiteral("déc.")};
    fs.longMonthNames = {
        QStringLiteral("janvier"), QStringLiteral("février"),  QStringLiteral("mars"),
        QStringLiteral("avril"),   QStringLiteral("mai"),      QStringLiteral("juin"),
        QStringLiteral("juillet"), QStringLiteral("août"),     QStringLiteral("septembre"),
        QStringLiteral("octobre"), QStringLiteral("novembre"), QStringLiteral("décembre")};
    // Both day lists start with Sunday, while QDate::dayOfWeek() runs from 1 for Monday to 7 for
    // Sunday; dayOfWeek() % 7 gives the matching index.
    fs.shortDayNames = {QStringLiteral("dim."), QStringLiteral("lun."), QStringLiteral("mar."),
                        QStringLiteral("mer."), QStringLiteral("jeu."), QStringLiteral("ven."),
                        QStringLiteral("sam.")};
    fs.currencyString = QStringLiteral("€");
    fs.currencyFormat = 3;
    fs.negCurrFormat = 8;
    fs.longDayNames = {QStringLiteral("dimanche"), QStringLiteral("lundi"),
                       QStringLiteral("mardi"),    QStringLiteral("mercredi"),
                       QStringLiteral("jeudi"),    QStringLiteral("vendredi"),
                       QStringLiteral("samedi")};
    return fs;
}

// Sets only the names; separators, patterns and currency fields keep the defaults of
// FormatSettings. The lists must keep the same order as in french(), January and Sunday first.
FormatSettings FormatSettings::invariant()
{
    FormatSettings fs;
    fs.shortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                          QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                          QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                          QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    fs.longMonthNames = {
        QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    fs.shortDayNames = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                        QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                        QStringLiteral("Sat")};
    fs.longDayNames = {QStringLiteral("Sunday"),   QStringLiteral("Monday"),
                       QStringLiteral("Tuesday"),  QStringLiteral("Wednesday"),
                       QStringLiteral("Thursday"), QStringLiteral("Friday"),
                       QStringLiteral("Saturday")};
    return fs;
}

const FormatSettings &FormatSettings::firstCurrent()
{
    const FormatSettings *fs = registry().current.load(std::memory_order_acquire);
    const FormatSettings *expected = nullptr;
    // A concurrent setCurrent() may have published a newer one meanwhile; that one stays.
    if (!s_current.compare_exchange_strong(expected, fs, std::memory_order_acq_rel))
        return *expected;
    return *fs;
}

// Stores a copy, so later changes to the caller's object have no effect. Each call adds an object
// that is kept as long as the registry, even if the settings are equal to earlier ones.
void FormatSettings::setCurrent(const FormatSettings &settings)
{
    Registry &r = registry();
    // Guards the list and also keeps the two stores of one call together; otherwise two callers
    // could leave the registry and s_current pointing to different objects.
    const std::lock_guard lock(r.mutex);
    r.all.push_back(std::make_unique<const FormatSettings>(settings));
    // The object is complete before its pointer is stored with release order, so a thread that
    // loads the pointer with acquire order sees all its fields.
    r.current.store(r.all.back().get(), std::memory_order_release);
    s_current.store(r.all.back().get(), std::memory_order_release);
}
