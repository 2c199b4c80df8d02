#include "os/Time.h"

#include <algorithm>
#include <iterator>

namespace km
{
namespace
{

constexpr uint32_t FIRST_YEAR = 1601;
constexpr uint32_t DAYS_IN_COMMON_YEAR = 365;
constexpr uint32_t DAYS_IN_LEAP_YEAR = 366;

constexpr uint64_t UNITS_PER_MILLISECOND = FILE_UNITS_PER_SECOND / 1000;
constexpr uint64_t UNITS_PER_MINUTE = 60 * FILE_UNITS_PER_SECOND;
constexpr uint64_t UNITS_PER_HOUR = 60 * UNITS_PER_MINUTE;
constexpr uint64_t UNITS_PER_DAY = 24 * UNITS_PER_HOUR;

/// How many leap years there are in the first `nYears` years of a 400-year cycle and its successors.
uint32_t CountLeapYears(uint32_t nYears)
{
    return nYears / 4 - nYears / 100 + nYears / 400;
}

/// Counted from 1601, which begins a cycle.
uint32_t DaysBeforeYear(uint32_t nYear)
{
    const uint32_t nYears = std::max(nYear, FIRST_YEAR) - FIRST_YEAR;
    return nYears * DAYS_IN_COMMON_YEAR + CountLeapYears(nYears);
}

} // namespace

bool IsLeapYear(uint32_t nYear)
{
    return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
}

uint32_t DaysInYear(uint32_t nYear)
{
    return IsLeapYear(nYear) ? DAYS_IN_LEAP_YEAR : DAYS_IN_COMMON_YEAR;
}

uint32_t DaysInMonth(uint32_t nYear, uint32_t nMonth)
{
    constexpr uint8_t DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

    if (nMonth < 1 || nMonth > std::size(DAYS))
        return 30;
    return nMonth == 2 && IsLeapYear(nYear) ? 29 : DAYS[nMonth - 1];
}

uint32_t DayOfWeek(uint32_t nYear, uint32_t nMonth, uint32_t nDay)
{
    // In a year that begins with March the leap day comes last, and the months follow one pattern.
    const uint32_t m = nMonth > 2 ? nMonth - 2 : nMonth + 10;
    const uint32_t y = nMonth > 2 ? nYear : nYear - 1;
    return (nDay + (13 * m - 1) / 5 + y + CountLeapYears(y)) % 7;
}

TimeFile100ns CalendarToFile100ns(const CalendarTime& calendar)
{
    uint64_t nDays = uint64_t(DaysBeforeYear(calendar.nYear)) + calendar.nDay - 1;
    for (uint32_t nMonth = 1; nMonth < calendar.nMonth; ++nMonth)
        nDays += DaysInMonth(calendar.nYear, nMonth);

    return nDays * UNITS_PER_DAY + calendar.nHour * UNITS_PER_HOUR + calendar.nMinute * UNITS_PER_MINUTE +
           calendar.nSecond * FILE_UNITS_PER_SECOND + calendar.nMilliseconds * UNITS_PER_MILLISECOND;
}

CalendarTime File100nsToCalendar(TimeFile100ns time)
{
    auto nDays = uint32_t(time / UNITS_PER_DAY);

    // The guess is never too late, and for present dates at most one year early.
    uint32_t nYear = FIRST_YEAR + nDays / DAYS_IN_LEAP_YEAR;
    nDays -= DaysBeforeYear(nYear);
    while (nDays >= DaysInYear(nYear))
        nDays -= DaysInYear(nYear++);

    uint32_t nMonth = 1;
    while (nDays >= DaysInMonth(nYear, nMonth))
        nDays -= DaysInMonth(nYear, nMonth++);

    return {
        .nYear = uint16_t(nYear),
        .nMonth = uint16_t(nMonth),
        .nDayOfWeek = uint16_t(DayOfWeek(nYear, nMonth, nDays + 1)),
        .nDay = uint16_t(nDays + 1),
        .nHour = uint16_t(time % UNITS_PER_DAY / UNITS_PER_HOUR),
        .nMinute = uint16_t(time % UNITS_PER_HOUR / UNITS_PER_MINUTE),
        .nSecond = uint16_t(time % UNITS_PER_MINUTE / FILE_UNITS_PER_SECOND),
        .nMilliseconds = uint16_t(time % FILE_UNITS_PER_SECOND / UNITS_PER_MILLISECOND),
    };
}

} // namespace km
