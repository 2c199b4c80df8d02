#include "os/CountedString.h"
#include "os/SysString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace km
{
namespace
{

bool Holds(const CCountedWString& string, std::u16string_view text, size_t nCapacity)
{
    return string.Buffer() == text && string.Length() == 2 * text.size() &&
           string.MaximumLength() == 2 * nCapacity;
}

TEST(CountedString, GrowsExactlyAndOnlyWhenItMust)
{
    CCountedWString string;
    EXPECT_EQ(string.AppendText(u"abc"), 3u);
    EXPECT_TRUE(Holds(string, u"abc", 3));
    string.Append(string);
    EXPECT_TRUE(Holds(string, u"abcabc", 6));
    EXPECT_EQ(string.Resize(2), 2u);
    EXPECT_EQ(string.Resize(9), 2u);
    string.Append(string);
    EXPECT_TRUE(Holds(CCountedWString(string), u"abab", 9));
}

TEST(CountedString, RefusesToGrowPastItsLimit)
{
    const std::u16string longest(32767, u'x');
    CCountedWString string(longest);
    EXPECT_EQ(string.AppendText(u"y"), 0u);
    EXPECT_EQ(string.Resize(32768), 0u);
    EXPECT_TRUE(Holds(string, longest, 32767));
    EXPECT_FALSE(string.InitCapacity(32768));
    EXPECT_EQ(CCountedWString(longest + u'y').Buffer(), nullptr);
}

TEST(CountedString, NarrowTextIsCutBetweenCharacters)
{
    CCountedWString string;
    EXPECT_EQ(string.AssignAnsi("a"), 0u);
    ASSERT_TRUE(string.InitCapacity(3));
    EXPECT_EQ(string.AssignAnsi("abcd"), 3u);
    EXPECT_EQ(string.AssignAnsi("a\xC3\xA4\xF0\x9F\x98\x80"), 2u);
    EXPECT_TRUE(Holds(string, u"a\u00E4", 3));
}

TEST(CountedString, ANarrowStringNeedsRoomForItsBytesAndTheNul)
{
    CCountedAString string;
    EXPECT_EQ(string.AssignWide(CCountedWString(u"a\u00E4"), true), 0);
    EXPECT_EQ(uint32_t(string.AssignWide(u"abcd", false)), 0xC0000001);
    EXPECT_NE(string.AssignWide(std::u16string(32767, u'\u20AC'), true), 0);
    EXPECT_STREQ(string.Buffer(), "a\xC3\xA4");
    EXPECT_EQ(string.AssignWide(u"xy", false), 0);
    EXPECT_STREQ(string.Buffer(), "xy");
    EXPECT_EQ(string.Length(), 2);
    EXPECT_EQ(string.MaximumLength(), 4);
}

TEST(SysString, HasItsByteLengthBeforeAndANulAfter)
{
    EXPECT_EQ(std::memcmp(OsToSysString("abcdef", 3).Get() - 2, "\6\0\0\0a\0b\0c\0\0", 12), 0);
    EXPECT_EQ(OsToSysString("\xC3\xA4z").View(), u"\u00E4z");
    EXPECT_FALSE(OsToSysString(nullptr) || OsToSysString("a", 0) || OsToSysString("\xFF"));
}

} // namespace
} // namespace km
