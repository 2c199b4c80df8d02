#include "os/Base64.h"
#include "os/Hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace km
{
namespace
{

using Bytes = std::vector<uint8_t>;
using enum Base64Alphabet;
using enum Base64Padding;

struct Base64Case
{
    Bytes data;
    std::string text;
    Base64Padding padding = Padded;
    Base64Alphabet alphabet = Standard;
};

const Base64Case BASE64_CASES[] = {
    {{'a'}, "YQ=="},
    {{'a'}, "YQ", None},
    {{'a', 'b'}, "YWI="},
    {{'a', 'b'}, "YWI", None},
    {{'a', 'b', 'c'}, "YWJj"},
    {{0x00, 0x10, 0x83, 0xD3, 0xDF, 0xBF, 0xFF}, "ABCD09+//w=="},
    {{0x00, 0x10, 0x83, 0xD3, 0xDF, 0xBF, 0xFF}, "ABCD09-__w", None, UrlSafe},
};

TEST(Base64, EncodingNeedsRoomForTheTextAndItsNul)
{
    for (const auto& [data, text, padding, alphabet] : BASE64_CASES)
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(Base64EncodedLength(data.size(), padding), text.size() + 1);
        std::string out(text.size(), '#');
        EXPECT_EQ(Base64Encode(data, out, padding, alphabet), 0u);
        out += '#';
        EXPECT_EQ(Base64Encode(data, out, padding, alphabet), text.size());
        EXPECT_EQ(out, text + '\0');
    }
    EXPECT_EQ(Base64Encode({}, {}), 0u);
    EXPECT_EQ(Base64EncodedLength(""), 1u);
    EXPECT_EQ(Base64EncodedLength(UINT32_MAX), 5726623061u);
}

TEST(Base64, DecodingFillsAnExactBufferAndTerminatesALargerOne)
{
    for (const auto& [data, text, padding, alphabet] : BASE64_CASES)
    {
        SCOPED_TRACE(text);
        EXPECT_TRUE(IsValidBase64(text, alphabet));
        EXPECT_EQ(Base64Decode(text, {}, alphabet), data.size());

        Bytes expected(data.size() + 1, '#');
        Bytes out = expected;
        EXPECT_EQ(Base64Decode(text, std::span(out).first(data.size() - 1), alphabet), 0u);
        EXPECT_EQ(out, expected);

        std::ranges::copy(data, expected.begin());
        EXPECT_EQ(Base64Decode(text, std::span(out).first(data.size()), alphabet), data.size());
        EXPECT_EQ(out, expected);

        expected.back() = 0;
        EXPECT_EQ(Base64Decode(text, out, alphabet), data.size());
        EXPECT_EQ(out, expected);
    }
}

TEST(Base64, AForeignCharacterEndsTheData)
{
    for (const char* pText : {"YW=J", "YW J", "YW-J", "YW\xC3\xA4"})
    {
        EXPECT_FALSE(IsValidBase64(pText)) << pText;
        EXPECT_EQ(Base64Decode(pText, {}), 1u) << pText;
    }
    EXPECT_FALSE(IsValidBase64("YW+J", UrlSafe));
    EXPECT_TRUE(IsValidBase64("===="));
    EXPECT_TRUE(IsValidBase64(""));
    EXPECT_EQ(Base64Decode("YWJjZ", {}), 3u);
}

TEST(Hex, EncodingNeedsRoomForTheDigitsAndTheirNul)
{
    const Bytes data{0x0A, 0xF9};
    char out[] = "#####";
    EXPECT_EQ(HexEncode(data, std::span(out, 4)), 0u);
    EXPECT_EQ(HexEncode(data, std::span(out, 5)), 4u);
    EXPECT_STREQ(out, "0af9");
}

TEST(Hex, DecodingTakesEitherCaseAndWritesAllOrNothing)
{
    Bytes out(2);
    EXPECT_EQ(HexDecode("0aFf", out), 2u);
    for (const char* pText : {"123", "123456", "12g4", "12-4", "12 4"})
        EXPECT_EQ(HexDecode(pText, out), 0u) << pText;
    EXPECT_EQ(out, (Bytes{0x0A, 0xFF}));
}

} // namespace
} // namespace km
