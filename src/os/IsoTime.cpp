#include "os/IsoTime.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <utility>

namespace km
{
namespace
{

constexpr int64_t NS_OF_FIRST_DIGIT = NS_PER_SECOND / 10;

/// A time as fine as the finest base and as wide as the widest: seconds since 1601-01-01 00:00:00 and the
/// nanoseconds of the second, which lie in [0, 10^9).
struct Instant
{
    int64_t nSeconds;
    int64_t nNanoseconds;

    friend constexpr bool operator<(const Instant& a, const Instant& b)
    {
        return std::pair(a.nSeconds, a.nNanoseconds) < std::pair(b.nSeconds, b.nNanoseconds);
    }
};

constexpr int64_t SECONDS_BEFORE_1970 = int64_t(FILE_TIME_OF_1970) / FILE_UNITS_PER_SECOND;
constexpr int64_t SECONDS_BEFORE_2000 = int64_t(FILE_TIME_OF_2000) / FILE_UNITS_PER_SECOND;

/// The instant of a count of `nPerSecond` units since `nSecondsBeforeEpoch` seconds after 1601.
constexpr Instant InstantOf(int64_t nSecondsBeforeEpoch, int64_t nUnits, int64_t nPerSecond)
{
    // The remainder has the sign of the count, and the fraction counts forward from its second.
    const int64_t nRemainder = nUnits % nPerSecond;
    const int64_t nBorrow = nRemainder < 0 ? 1 : 0;
    return {nSecondsBeforeEpoch + nUnits / nPerSecond - nBorrow,
            (nRemainder + nBorrow * nPerSecond) * (NS_PER_SECOND / nPerSecond)};
}

/// The file time's count reaches beyond the signed range.
constexpr Instant FileTimeInstant(TimeFile100ns time)
{
    return {int64_t(time / FILE_UNITS_PER_SECOND), int64_t(time % FILE_UNITS_PER_SECOND) * NS_PER_FILE_UNIT};
}

/// The first and the last instant that a base holds, and the nanoseconds of its unit.
struct Range
{
    Instant first;
    Instant last;
    int64_t nUnit;
};

constexpr Range UNIX32_RANGE{InstantOf(SECONDS_BEFORE_1970, 0, 1),
                             InstantOf(SECONDS_BEFORE_1970, UINT32_MAX, 1), NS_PER_SECOND};
constexpr Range NS2000_RANGE{InstantOf(SECONDS_BEFORE_2000, INT64_MIN, NS_PER_SECOND),
                             InstantOf(SECONDS_BEFORE_2000, INT64_MAX, NS_PER_SECOND), 1};
constexpr Range FILE100NS_RANGE{FileTimeInstant(0), FileTimeInstant(UINT64_MAX), NS_PER_FILE_UNIT};

constexpr uint32_t FIRST_YEAR = 1601;
constexpr uint32_t YEARS_PER_CYCLE = 400;
constexpr int64_t SECONDS_PER_CYCLE = 146097 * int64_t(86400);

/// Takes the pieces of a time off the front of a text.
class Scanner
{
public:
    explicit Scanner(std::string_view text) : m_rest(text) {}

    bool Take(char c)
    {
        if (!m_rest.starts_with(c))
            return false;
        m_rest.remove_prefix(1);
        return true;
    }

    /// A decimal number, which white space and a sign may precede. False when there is none.
    bool TakeField(uint16_t& nField)
    {
        SkipSpace();
        const bool bNegative = !Take('+') && Take('-');
        const std::string_view digits = TakeDigits();
        if (digits.empty())
            return false;
        const std::errc error = std::from_chars(digits.data(), digits.data() + digits.size(), nField).ec;
        if (error != std::errc() || (bNegative && nField != 0))
            m_bFieldsFit = false;
        return true;
    }

    int64_t TakeFractionAsNanoseconds()
    {
        SkipSpace();
        int64_t nNanoseconds = 0;
        int64_t nWeight = NS_OF_FIRST_DIGIT;
        for (const char digit : TakeDigits())
        {
            nNanoseconds += (digit - '0') * nWeight;
            nWeight /= 10;
        }
        return nNanoseconds;
    }

    bool FieldsFit() const { return m_bFieldsFit; }

private:
    void SkipSpace() { TakeRunOf(" \t\n\v\f\r"); }
    std::string_view TakeDigits() { return TakeRunOf("0123456789"); }

    std::string_view TakeRunOf(std::string_view characters)
    {
        const std::string_view run = m_rest.substr(0, m_rest.find_first_not_of(characters));
        m_rest.remove_prefix(run.size());
        return run;
    }

    std::string_view m_rest;
    bool m_bFieldsFit = true;
};

/// The fields of a text that has the form of a time, whatever their values.
struct Fields
{
    CalendarTime calendar;
    int64_t nNanoseconds;
};

std::optional<Fields> Scan(std::string_view text)
{
    Scanner in(text);
    CalendarTime calendar;
    const bool bDate = in.TakeField(calendar.nYear) && in.Take('-') && in.TakeField(calendar.nMonth) &&
                       in.Take('-') && in.TakeField(calendar.nDay);
    const bool bTime =
        in.Take('T') && in.TakeField(calendar.nHour) && in.Take(':') && in.TakeField(calendar.nMinute);
    const bool bFraction = in.Take(':') && in.TakeField(calendar.nSecond) && in.Take('.');
    if (!bDate || !bTime || !in.FieldsFit())
        return std::nullopt;
    return Fields{calendar, bFraction ? in.TakeFractionAsNanoseconds() : 0};
}

/// Every field within its range; no year before 1601 lies in any base.
bool IsDate(const CalendarTime& calendar)
{
    return calendar.nYear >= FIRST_YEAR && calendar.nMonth >= 1 && calendar.nMonth <= 12 &&
           calendar.nDay >= 1 && calendar.nDay <= DaysInMonth(calendar.nYear, calendar.nMonth) &&
           calendar.nHour < 24 && calendar.nMinute < 60 && calendar.nSecond < 60;
}

/// The calendar repeats every 400 years, so the whole cycles are counted apart and no year overflows the
/// file time.
int64_t SecondsSince1601(CalendarTime calendar)
{
    const uint32_t nCycles = (calendar.nYear - FIRST_YEAR) / YEARS_PER_CYCLE;
    calendar.nYear = uint16_t(calendar.nYear - nCycles * YEARS_PER_CYCLE);
    return nCycles * SECONDS_PER_CYCLE + int64_t(CalendarToFile100ns(calendar) / FILE_UNITS_PER_SECOND);
}

/// Nothing for a text that is no time, has a field out of range or lies outside the base. The fraction is
/// cut to the base's unit.
std::optional<Instant> Parse(std::string_view text, const Range& range)
{
    const std::optional<Fields> fields = Scan(text);
    if (!fields || !IsDate(fields->calendar))
        return std::nullopt;
    const Instant instant{SecondsSince1601(fields->calendar),
                          fields->nNanoseconds - fields->nNanoseconds % range.nUnit};
    if (instant < range.first || range.last < instant)
        return std::nullopt;
    return instant;
}

bool Format(Instant instant, std::span<char> buffer, size_t nLeastSize)
{
    if (buffer.size() < nLeastSize)
        return false;

    const CalendarTime calendar = File100nsToCalendar(uint64_t(instant.nSeconds) * FILE_UNITS_PER_SECOND);
    size_t nLength =
        std::snprintf(buffer.data(), buffer.size(), "%04d-%02d-%02dT%02d:%02d:%02d", calendar.nYear,
                      calendar.nMonth, calendar.nDay, calendar.nHour, calendar.nMinute, calendar.nSecond);

    int64_t nRest = instant.nNanoseconds;
    if (nRest != 0)
        buffer[nLength++] = '.';
    for (int64_t nWeight = NS_OF_FIRST_DIGIT; nRest != 0; nWeight /= 10)
    {
        buffer[nLength++] = char('0' + nRest / nWeight);
        nRest %= nWeight;
    }
    buffer[nLength] = '\0';
    return true;
}

} // namespace

bool IsIsoDateTimeText(std::string_view text)
{
    return Scan(text).has_value();
}

std::optional<TimeUnix32> ParseIsoToUnix32(std::string_view text)
{
    const std::optional<Instant> instant = Parse(text, UNIX32_RANGE);
    return instant ? std::optional(TimeUnix32(instant->nSeconds - SECONDS_BEFORE_1970)) : std::nullopt;
}

std::optional<TimeNs2000> ParseIsoToNs2000(std::string_view text)
{
    const std::optional<Instant> instant = Parse(text, NS2000_RANGE);
    if (!instant)
        return std::nullopt;
    // Within the range the sum fits, but its first part alone may not: it is formed without sign.
    const uint64_t nNanoseconds =
        uint64_t(instant->nSeconds - SECONDS_BEFORE_2000) * NS_PER_SECOND + uint64_t(instant->nNanoseconds);
    return TimeNs2000(nNanoseconds);
}

std::optional<TimeFile100ns> ParseIsoToFile100ns(std::string_view text)
{
    const std::optional<Instant> instant = Parse(text, FILE100NS_RANGE);
    if (!instant)
        return std::nullopt;
    return uint64_t(instant->nSeconds) * FILE_UNITS_PER_SECOND +
           uint64_t(instant->nNanoseconds / NS_PER_FILE_UNIT);
}

bool FormatUnix32Iso(TimeUnix32 time, std::span<char> buffer)
{
    return Format(InstantOf(SECONDS_BEFORE_1970, time, 1), buffer, ISO_UNIX32_BUFFER_SIZE);
}

bool FormatNs2000Iso(TimeNs2000 time, std::span<char> buffer)
{
    return Format(InstantOf(SECONDS_BEFORE_2000, time, NS_PER_SECOND), buffer, ISO_TIME_BUFFER_SIZE);
}

bool FormatFile100nsIso(TimeFile100ns time, std::span<char> buffer)
{
    return Format(FileTimeInstant(time), buffer, ISO_TIME_BUFFER_SIZE);
}

} // namespace km
