/*
 * Checks the conversions between JSON text and typed bytes in both directions, and the UTF-8 test
 * that guards the parser. The fixture adds a date type to the machine's table, and ValueText asks
 * for a length first and for the text second.
 */
#include "Ovx/watch/json/JsonParse.h"
#include "support/WatchFixture.h"

#include <cmath>
#include <string>

namespace km
{
namespace
{

using enum OvxError;

struct JsonForms : WatchFixture
{
    JsonForms()
    {
        table::Table more = machine::Table();
        // DT has the four bytes of a DINT but another code and identifier, so the tests can show
        // that the type decides how a text is read.
        more.types.push_back(
            {.name = "DT",
             .nSize = 4,
             .nCode = 19,
             .guid = table::RawGuid{0x95, 0x19, 0x07, 0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4C}});
        EXPECT_EQ(Download(more), None);
    }

    std::string ValueText(std::string_view type, Bytes data)
    {
        uint32_t nLength = 0;
        EXPECT_EQ(server.ValueToJson(type, data, nLength, nullptr), None);
        std::string text(nLength + 1, '?');
        nLength = uint32_t(text.size());
        EXPECT_EQ(server.ValueToJson(type, data, nLength, text.data()), None);
        // Unlike ProcessJsonRequest, this leaves the length at the size of the buffer, room for
        // the NUL included; the extra character is cut off below.
        EXPECT_EQ(nLength, text.size());
        text.pop_back();
        return text;
    }
};

TEST_F(JsonForms, ReadsTextsIntoTypedData)
{
    int16_t small = 1;
    EXPECT_EQ(server.JsonToData("5", "Nothing", {reinterpret_cast<uint8_t*>(&small), 2}), NotFound);
    // A DINT needs four bytes and the area has two. The check comes before any write, so the
    // variable keeps its 1.
    EXPECT_EQ(server.JsonToData("5", "DINT", {reinterpret_cast<uint8_t*>(&small), 2}), WatchSizeTooBig);
    EXPECT_EQ(small, 1);
    EXPECT_EQ(server.JsonToData("5", "INT", {reinterpret_cast<uint8_t*>(&small), 2}), None);
    EXPECT_EQ(small, 5);

    int32_t values[5] = {};
    const MutableBytes area(reinterpret_cast<uint8_t*>(values), sizeof(values));
    // Fewer values than elements are accepted and a null leaves its element at 0, but a sixth
    // value for five elements is an error.
    EXPECT_EQ(server.JsonToData("[1,2,null,4]", "ARRAY [1..5] OF DINT", area), None);
    EXPECT_EQ(values[3], 4);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(server.JsonToData("[1,2,3,4,5,6]", "ARRAY [1..5] OF DINT", area), Generic);

    machine::Point point{};
    const MutableBytes pointArea(reinterpret_cast<uint8_t*>(&point), sizeof(point));
    // Members are found by name, so their order in the text is free.
    EXPECT_EQ(server.JsonToData(R"({"y":-3,"x":9})", "Point", pointArea), None);
    EXPECT_EQ(point.x, 9);
    EXPECT_EQ(point.y, -3);
    EXPECT_EQ(server.JsonToData(R"({"z":1})", "Point", pointArea), Generic);

    int32_t time = 0;
    const MutableBytes timeArea(reinterpret_cast<uint8_t*>(&time), 4);
    EXPECT_EQ(server.JsonToData(R"("2024-01-01T00:00:00")", "DINT", timeArea), Generic);
    EXPECT_EQ(server.JsonToData(R"("2024-01-01T00:00:00")", "DT", timeArea), None);
    // Seconds since 1970: 19723 days of 86400 seconds.
    EXPECT_EQ(uint32_t(time), 1704067200u);
    EXPECT_EQ(ValueText("DT", BytesOf(time)), R"("2024-01-01T00:00:00")");
    EXPECT_EQ(ValueText("UDINT", BytesOf(time)), "1704067200");
}

TEST_F(JsonForms, WritesValuesAsText)
{
    const double notANumber = std::nan("");
    // JSON has no form for a number that is not one.
    EXPECT_EQ(ValueText("LREAL", BytesOf(notANumber)), "null");
    const machine::Point point{1, -2};
    EXPECT_EQ(ValueText("Point", BytesOf(point)), R"({"x":1,"y":-2})");
    const uint8_t abc[] = {'a', 'b', 'c'};
    uint32_t nLength = 3;
    char text[4] = {};
    EXPECT_EQ(server.ValueToJson("Nothing", abc, nLength, text), NotFound);
}

TEST(JsonText, IsUtf8OnlyWhenEverySequenceIsWholeAndShortest)
{
    const struct
    {
        // An overlong sequence has well-formed bytes but a value that fits fewer: E0 9F BF gives
        // 0x1F * 64 + 0x3F = 0x7FF, which two bytes can hold.
        std::string bytes;
        bool bUtf8;
    } cases[] = {
        {"a", true},
        {"\xC3\xA9", true},          // U+00E9
        {"\xE2\x82\xAC", true},      // U+20AC
        {"\xF0\x90\x8D\x88", true},  // U+10348
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\x80", false},             // a continuation without a lead
        {"\xC0\x80", false},         // U+0000, overlong
        {"\xE0\x9F\xBF", false},     // U+07FF, overlong
        {"\xED\xA0\x80", false},     // U+D800, a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xE2\x82", false},         // cut at the end
        {"\xF4\xFF", false},         // no continuation
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUtf8(c.bytes), c.bUtf8) << testing::PrintToString(c.bytes);
}

TEST_F(JsonForms, RefusesACutSequenceWithoutReadingPastTheText)
{
    // The last sequence announces four bytes and holds two before the NUL.
    uint32_t nLength = 0;
    // The text comes as a bare pointer, so its NUL is the one sign of its end; skipping four bytes
    // from F4 would step over it.
    EXPECT_EQ(server.ProcessJsonRequest("{\"@mybo,val111}\xF4\xFF", nLength, nullptr), OvxError::Generic);
}

} // namespace
} // namespace km
