/*
 * Checks the conversions between UTF-8 and UTF-16, both ways, at the edges of each encoded length,
 * with buffers one unit short, and with input that is no valid Unicode text.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace km::platform
{
namespace
{

using namespace std::literals;

TEST(Text, ConvertsTheFirstAndLastCharacterOfEachLength)
{
    const auto ansi = "\0\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"sv;
    const auto wide = u"\0\x7F\x80\x7FF\x800\xFFFF\xD800\xDC00\xDBFF\xDFFF"sv;
    EXPECT_EQ(AnsiLength(wide), ansi.size());
    EXPECT_EQ(WideLength(ansi), wide.size());

    std::string ansiOut(ansi.size(), '?');
    EXPECT_EQ(WideToAnsi(wide, ansiOut), ansi.size());
    EXPECT_EQ(ansiOut, ansi);
    std::u16string wideOut(wide.size(), u'?');
    EXPECT_EQ(AnsiToWide(ansi, wideOut), wide.size());
    EXPECT_EQ(wideOut, wide);

    EXPECT_FALSE(WideToAnsi(wide, std::span(ansiOut).subspan(1)));
    EXPECT_FALSE(AnsiToWide(ansi, std::span(wideOut).subspan(1)));
    // Nine units are left for ten. The last character needs a surrogate pair, so truncation drops
    // it whole and gives 8.
    EXPECT_EQ(AnsiToWideTruncated(ansi, std::span(wideOut).subspan(1)), wide.size() - 2);
}

TEST(Text, RefusesMalformedText)
{
    // Stray, missing and wrong continuation bytes, overlong forms, an encoded surrogate, a value
    // above 0x10FFFF, and impossible lead bytes.
    for (const char* pText : {"\x80", "a\xC3", "\xC3z", "\xC0\xAF", "\xE0\x9F\xBF", "\xED\xA0\x80",
                              "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xFF"})
        EXPECT_FALSE(WideLength(pText)) << pText;
    for (const char16_t* pText : {u"\xD800", u"\xD800z", u"\xDC00\xDC00", u"\xD800\xD800"})
        EXPECT_FALSE(AnsiLength(pText));
}

} // namespace
} // namespace km::platform
