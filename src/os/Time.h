#pragma once

#include "kmfilter/RtSystem.h"

#include <cstdint>

// The three time bases and their calendar: proleptic Gregorian, without time zones or leap seconds.

namespace km
{

/// Seconds since 1970-01-01 00:00:00.
using TimeUnix32 = uint32_t;

/// Nanoseconds since 2000-01-01 00:00:00.
using TimeNs2000 = int64_t;

constexpr int64_t NS_PER_SECOND = 1'000'000'000;
constexpr int64_t NS_PER_FILE_UNIT = 100;
constexpr int64_t FILE_UNITS_PER_SECOND = 10'000'000;

constexpr TimeFile100ns FILE_TIME_OF_1970 = 116'444'736'000'000'000;
constexpr TimeFile100ns FILE_TIME_OF_2000 = 125'911'584'000'000'000;
constexpr TimeUnix32 UNIX_TIME_OF_2000 = 946'684'800;

struct CalendarTime
{
    uint16_t nYear = 0;
    uint16_t nMonth = 0;     ///< 1 to 12
    uint16_t nDayOfWeek = 0; ///< 0 is Sunday
    uint16_t nDay = 0;       ///< 1 to 31
    uint16_t nHour = 0;
    uint16_t nMinute = 0;
    uint16_t nSecond = 0;
    uint16_t nMilliseconds = 0;

    friend constexpr bool operator==(const CalendarTime&, const CalendarTime&) = default;
};
static_assert(sizeof(CalendarTime) == 16);

bool IsLeapYear(uint32_t nYear);
uint32_t DaysInYear(uint32_t nYear);

/// 30 for a number that is no month.
uint32_t DaysInMonth(uint32_t nYear, uint32_t nMonth);

/// 0 is Sunday. A month or day beyond its range carries over, as in `CalendarToFile100ns`.
uint32_t DayOfWeek(uint32_t nYear, uint32_t nMonth, uint32_t nDay);

/// The day of the week is not read. A field beyond its range carries over (month 13 is January of the
/// next year, day 0 the last of the month before, hour 24 the next midnight), and a year before 1601
/// counts as 1601.
TimeFile100ns CalendarToFile100ns(const CalendarTime& calendar);
CalendarTime File100nsToCalendar(TimeFile100ns time);

constexpr TimeFile100ns Unix32ToFile100ns(TimeUnix32 time)
{
    return time * FILE_UNITS_PER_SECOND + FILE_TIME_OF_1970;
}

/// 0 before 1970; wraps in 2106.
constexpr TimeUnix32 File100nsToUnix32(TimeFile100ns time)
{
    return time < FILE_TIME_OF_1970 ? 0 : TimeUnix32((time - FILE_TIME_OF_1970) / FILE_UNITS_PER_SECOND);
}

/// Rounds toward the year 2000.
constexpr TimeFile100ns Ns2000ToFile100ns(TimeNs2000 time)
{
    return TimeFile100ns(time / NS_PER_FILE_UNIT) + FILE_TIME_OF_2000;
}

/// Wraps more than 292 years from 2000.
constexpr TimeNs2000 File100nsToNs2000(TimeFile100ns time)
{
    return TimeNs2000((time - FILE_TIME_OF_2000) * NS_PER_FILE_UNIT);
}

/// Rounds toward the year 2000; wraps outside 1970 to 2106.
constexpr TimeUnix32 Ns2000ToUnix32(TimeNs2000 time)
{
    return TimeUnix32(time / NS_PER_SECOND + UNIX_TIME_OF_2000);
}

/// 0 before 2000.
constexpr TimeNs2000 Unix32ToNs2000(TimeUnix32 time)
{
    return time < UNIX_TIME_OF_2000 ? 0 : (time - UNIX_TIME_OF_2000) * NS_PER_SECOND;
}

} // namespace km
