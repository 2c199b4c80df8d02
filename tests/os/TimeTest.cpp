#include "os/IsoTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace km
{
namespace
{

constexpr uint64_t FILE_1970 = 116444736000000000;
constexpr uint64_t FILE_2000 = 125911584000000000;
constexpr uint64_t FILE_DAY = 864000000000;

template <class Time>
std::string Text(bool (*pFormat)(Time, std::span<char>), std::type_identity_t<Time> time, size_t nRoom = 32)
{
    std::string buffer(nRoom, '#');
    if (pFormat(time, buffer))
        return buffer.substr(0, buffer.find('\0'));
    EXPECT_EQ(buffer, std::string(nRoom, '#'));
    return "refused";
}

TEST(Time, TheCalendarAgreesWithTheStandardLibraryOnEveryDayOfAWholeCycle)
{
    using namespace std::chrono;
    for (int nDays = 0; nDays < 146097 + 800; ++nDays)
    {
        const sys_days day = sys_days(1601y / 1 / 1) + days(nDays);
        const year_month_day date(day);
        const CalendarTime calendar{uint16_t(int(date.year())),
                                    uint16_t(unsigned(date.month())),
                                    uint16_t(weekday(day).c_encoding()),
                                    uint16_t(unsigned(date.day())),
                                    23,
                                    58,
                                    57,
                                    999};
        const TimeFile100ns time = nDays * FILE_DAY + 863379990000;
        ASSERT_EQ(File100nsToCalendar(time + 9999), calendar) << nDays;
        ASSERT_EQ(CalendarToFile100ns(calendar), time) << nDays;
    }
}

TEST(Time, BasesConvertIntoEachOther)
{
    EXPECT_EQ(Unix32ToFile100ns(UINT32_MAX), FILE_1970 + 42949672950000000);
    EXPECT_EQ(File100nsToUnix32(FILE_2000 + 9999999), 946684800u);
    EXPECT_EQ(File100nsToUnix32(FILE_1970 - 1), 0u);
    EXPECT_EQ(Ns2000ToFile100ns(-199), FILE_2000 - 1);
    EXPECT_EQ(File100nsToNs2000(FILE_2000 - 1), -100);
    EXPECT_EQ(Ns2000ToUnix32(-1999999999), 946684799u);
    EXPECT_EQ(Unix32ToNs2000(946684805), 5000000000);
    EXPECT_EQ(Unix32ToNs2000(946684799), 0);
}

TEST(IsoTime, TimesAndTextsMatchToTheEndsOfEachBase)
{
    const auto expectPair = [](auto pFormat, auto pParse, auto time, const char* pText) {
        EXPECT_EQ(Text(pFormat, time), pText);
        EXPECT_EQ(pParse(pText), decltype(pParse(""))(time)) << pText;
    };
    expectPair(FormatUnix32Iso, ParseIsoToUnix32, 0, "1970-01-01T00:00:00");
    expectPair(FormatUnix32Iso, ParseIsoToUnix32, UINT32_MAX, "2106-02-07T06:28:15");
    expectPair(FormatNs2000Iso, ParseIsoToNs2000, 762523200500000000, "2024-02-29T12:00:00.5");
    expectPair(FormatNs2000Iso, ParseIsoToNs2000, -1, "1999-12-31T23:59:59.999999999");
    expectPair(FormatNs2000Iso, ParseIsoToNs2000, INT64_MAX, "2292-04-10T23:47:16.854775807");
    expectPair(FormatNs2000Iso, ParseIsoToNs2000, INT64_MIN, "1707-09-22T00:12:43.145224192");
    expectPair(FormatFile100nsIso, ParseIsoToFile100ns, 0, "1601-01-01T00:00:00");
    expectPair(FormatFile100nsIso, ParseIsoToFile100ns, FILE_2000 + 1, "2000-01-01T00:00:00.0000001");
    expectPair(FormatFile100nsIso, ParseIsoToFile100ns, UINT64_MAX, "60056-05-28T05:36:10.9551615");
    EXPECT_EQ(ParseIsoToFile100ns("60056-05-28T05:36:10.95516159"), UINT64_MAX);
    EXPECT_EQ(ParseIsoToNs2000("1707-09-22T00:12:43.1452241929"), INT64_MIN);
}

TEST(IsoTime, ABufferBelowTheLeastSizeIsLeftAlone)
{
    EXPECT_EQ(Text(FormatUnix32Iso, 0, 24), "1970-01-01T00:00:00");
    EXPECT_EQ(Text(FormatUnix32Iso, 0, 23), "refused");
    EXPECT_EQ(Text(FormatNs2000Iso, 0, 31), "refused");
    EXPECT_EQ(Text(FormatFile100nsIso, 0, 31), "refused");
}

TEST(IsoTime, LooseFormsAndLongFractionsAreRead)
{
    const std::pair<std::string, int64_t> cases[] = {
        {"2000-01-01T00:01", 60000000000},
        {" +2000-1-1T 0:0:2Z", 2000000000},
        {"2000-01-01T00:00:01.", 1000000000},
        {"2000-01-01T00:00.5", 0},
        {"2000-01-01T00:00:00.025+01:00", 25000000},
        {"2000-01-01T00:00:00." + std::string(500, '9'), 999999999},
        {std::string(500, '0') + "2000-01-01T00:00:03", 3000000000},
    };
    for (const auto& [text, nNanoseconds] : cases)
    {
        SCOPED_TRACE(text);
        EXPECT_TRUE(IsIsoDateTimeText(text));
        EXPECT_EQ(ParseIsoToNs2000(text), nNanoseconds);
        EXPECT_EQ(ParseIsoToFile100ns(text), FILE_2000 + nNanoseconds / 100);
        EXPECT_EQ(ParseIsoToUnix32(text), 946684800 + nNanoseconds / 1000000000);
    }
}

TEST(IsoTime, IncompleteTextsAndOversizedNumbersAreNoTimes)
{
    for (const char* pText :
         {"", "2024-02-29", "2024-02-29T12:", "2024-02-29 12:00", "T12:00", "67560-02-29T12:00",
          "2024--2-29T12:00", "2024-02-29T12:00:99999999999999999999999"})
    {
        SCOPED_TRACE(pText);
        EXPECT_FALSE(IsIsoDateTimeText(pText));
        EXPECT_FALSE(ParseIsoToUnix32(pText));
        EXPECT_FALSE(ParseIsoToNs2000(pText));
        EXPECT_FALSE(ParseIsoToFile100ns(pText));
    }
}

TEST(IsoTime, AFieldOutOfRangeOrAnInstantOutsideTheBaseIsNoTime)
{
    struct Case
    {
        const char* pText;
        bool bUnix32, bNs2000, bFile100ns; // in which bases it is a time
    };
    const Case cases[] = {
        {"1960-01-01T00:00", false, true, true},
        {"2106-03-01T00:00", false, true, true},
        {"2024-13-45T00:00", false, false, false},
        {"2024-00-01T00:00", false, false, false},
        {"2023-02-29T00:00", false, false, false},
        {"2024-04-31T00:00", false, false, false},
        {"2024-01-00T00:00", false, false, false},
        {"1999-12-31T24:00:01", false, false, false},
        {"2024-01-01T00:60", false, false, false},
        {"2024-01-01T00:00:60", false, false, false},
        {"1600-12-31T23:59:59", false, false, false},
        {"1969-12-31T23:59:59", false, true, true},
        {"2106-02-07T06:28:16", false, true, true},
        {"1707-09-22T00:12:43.145224191", false, false, true},
        {"2292-04-10T23:47:16.854775808", false, false, true},
        {"60056-05-28T05:36:11", false, false, false},
        {"65535-12-31T23:59:59", false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pText);
        EXPECT_TRUE(IsIsoDateTimeText(c.pText));
        EXPECT_EQ(ParseIsoToUnix32(c.pText).has_value(), c.bUnix32);
        EXPECT_EQ(ParseIsoToNs2000(c.pText).has_value(), c.bNs2000);
        EXPECT_EQ(ParseIsoToFile100ns(c.pText).has_value(), c.bFile100ns);
    }
}

} // namespace
} // namespace km
