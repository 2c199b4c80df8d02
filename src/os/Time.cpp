#include "os/Time.h"

#include <algorithm>
#include <chrono>

namespace km
{
namespace
{

using namespace std::chrono;

constexpr uint32_t FIRST_YEAR = 1601;
constexpr sys_days FIRST_DAY = 1601y / January / 1;

// The calendar repeats itself, weekdays included, every 400 years. Dates are worked out in one cycle and the
// whole cycles counted apart, since `std::chrono::year` ends in 32767 and file times reach 60056.
constexpr uint32_t YEARS_PER_CYCLE = 400;
constexpr uint32_t DAYS_PER_CYCLE = 146'097;

constexpr uint32_t DAYS_IN_COMMON_YEAR = 365;
constexpr uint32_t DAYS_IN_LEAP_YEAR = 366;

constexpr uint64_t UNITS_PER_MILLISECOND = FILE_UNITS_PER_SECOND / 1000;
constexpr uint64_t UNITS_PER_MINUTE = 60 * FILE_UNITS_PER_SECOND;
constexpr uint64_t UNITS_PER_HOUR = 60 * UNITS_PER_MINUTE;
constexpr uint64_t UNITS_PER_DAY = 24 * UNITS_PER_HOUR;

/// The year from 1600 to 1999 whose calendar is the same.
year YearInCycle(uint32_t nYear)
{
    return year(int(1600 + nYear % YEARS_PER_CYCLE));
}

/// The first of the month; months beyond 12 go on into the following years, month 0 is the December before.
sys_days FirstOfMonth(year calendarYear, uint32_t nMonth)
{
    return sys_days((calendarYear / January + months(int64_t(nMonth) - 1)) / 1);
}

} // namespace

bool IsLeapYear(uint32_t nYear)
{
    return YearInCycle(nYear).is_leap();
}

uint32_t DaysInYear(uint32_t nYear)
{
    return IsLeapYear(nYear) ? DAYS_IN_LEAP_YEAR : DAYS_IN_COMMON_YEAR;
}

uint32_t DaysInMonth(uint32_t nYear, uint32_t nMonth)
{
    if (nMonth < 1 || nMonth > 12)
        return 30;
    return unsigned((YearInCycle(nYear) / month(nMonth) / last).day());
}

uint32_t DayOfWeek(uint32_t nYear, uint32_t nMonth, uint32_t nDay)
{
    return weekday(FirstOfMonth(YearInCycle(nYear), nMonth) + days(int64_t(nDay) - 1)).c_encoding();
}

TimeFile100ns CalendarToFile100ns(const CalendarTime& calendar)
{
    const uint32_t nYears = std::max<uint32_t>(calendar.nYear, FIRST_YEAR) - FIRST_YEAR;
    const sys_days inCycle = FirstOfMonth(year(int(FIRST_YEAR + nYears % YEARS_PER_CYCLE)), calendar.nMonth) +
                             days(calendar.nDay - 1);
    // Month 0 or day 0 of 1601 lies before the first day, and wraps round as an unsigned time does.
    const auto nDays =
        uint64_t(nYears / YEARS_PER_CYCLE * int64_t{DAYS_PER_CYCLE} + (inCycle - FIRST_DAY).count());

    return nDays * UNITS_PER_DAY + calendar.nHour * UNITS_PER_HOUR + calendar.nMinute * UNITS_PER_MINUTE +
           calendar.nSecond * FILE_UNITS_PER_SECOND + calendar.nMilliseconds * UNITS_PER_MILLISECOND;
}

CalendarTime File100nsToCalendar(TimeFile100ns time)
{
    const uint64_t nDays = time / UNITS_PER_DAY;
    const sys_days inCycle = FIRST_DAY + days(int64_t(nDays % DAYS_PER_CYCLE));
    const year_month_day date(inCycle);
    const uint64_t nYear = uint64_t(int(date.year())) + nDays / DAYS_PER_CYCLE * YEARS_PER_CYCLE;

    return {
        .nYear = uint16_t(nYear),
        .nMonth = uint16_t(unsigned(date.month())),
        .nDayOfWeek = uint16_t(weekday(inCycle).c_encoding()),
        .nDay = uint16_t(unsigned(date.day())),
        .nHour = uint16_t(time % UNITS_PER_DAY / UNITS_PER_HOUR),
        .nMinute = uint16_t(time % UNITS_PER_HOUR / UNITS_PER_MINUTE),
        .nSecond = uint16_t(time % UNITS_PER_MINUTE / FILE_UNITS_PER_SECOND),
        .nMilliseconds = uint16_t(time % FILE_UNITS_PER_SECOND / UNITS_PER_MILLISECOND),
    };
}

} // namespace km
