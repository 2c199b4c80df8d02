#include "os/IsoTime.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace km
{
namespace
{

constexpr int64_t NS_OF_FIRST_DIGIT = NS_PER_SECOND / 10;

/// A time as fine as the finest base and as wide as the widest.
struct Instant
{
    TimeFile100ns wholeSeconds;
    int64_t nNanoseconds;
};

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

std::optional<Instant> Parse(std::string_view text)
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
    return Instant{CalendarToFile100ns(calendar), bFraction ? in.TakeFractionAsNanoseconds() : 0};
}

bool Format(Instant instant, std::span<char> buffer, size_t nLeastSize)
{
    if (buffer.size() < nLeastSize)
        return false;

    const CalendarTime calendar = File100nsToCalendar(instant.wholeSeconds);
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
    return Parse(text).has_value();
}

TimeUnix32 ParseIsoToUnix32(std::string_view text)
{
    const std::optional<Instant> instant = Parse(text);
    return instant ? TimeUnix32(int64_t(instant->wholeSeconds - FILE_TIME_OF_1970) / FILE_UNITS_PER_SECOND)
                   : 0;
}

TimeNs2000 ParseIsoToNs2000(std::string_view text)
{
    const std::optional<Instant> instant = Parse(text);
    // Added without sign, because the sum may wrap.
    return instant ? TimeNs2000(uint64_t(File100nsToNs2000(instant->wholeSeconds)) + instant->nNanoseconds)
                   : 0;
}

TimeFile100ns ParseIsoToFile100ns(std::string_view text)
{
    const std::optional<Instant> instant = Parse(text);
    return instant ? instant->wholeSeconds + instant->nNanoseconds / NS_PER_FILE_UNIT : 0;
}

bool FormatUnix32Iso(TimeUnix32 time, std::span<char> buffer)
{
    return Format({Unix32ToFile100ns(time), 0}, buffer, ISO_UNIX32_BUFFER_SIZE);
}

bool FormatNs2000Iso(TimeNs2000 time, std::span<char> buffer)
{
    int64_t nSeconds = time / NS_PER_SECOND;
    int64_t nNanoseconds = time % NS_PER_SECOND;
    // Before 2000 too, a fraction counts forward from its second.
    if (nNanoseconds < 0)
    {
        --nSeconds;
        nNanoseconds += NS_PER_SECOND;
    }
    return Format({FILE_TIME_OF_2000 + nSeconds * FILE_UNITS_PER_SECOND, nNanoseconds}, buffer,
                  ISO_TIME_BUFFER_SIZE);
}

bool FormatFile100nsIso(TimeFile100ns time, std::span<char> buffer)
{
    const auto nUnits = int64_t(time % FILE_UNITS_PER_SECOND);
    return Format({time - nUnits, nUnits * NS_PER_FILE_UNIT}, buffer, ISO_TIME_BUFFER_SIZE);
}

} // namespace km
