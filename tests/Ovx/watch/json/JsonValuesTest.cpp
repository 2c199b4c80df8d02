/*
 * Checks how the watch server turns values into JSON and JSON back into bytes, both by direct
 * calls of ValueToJson and JsonToData and by whole requests that Ask sends. One hand-written list
 * of forms feeds the type table that the fixture downloads as well as the expectations of several
 * tests. The symbols "Over.<n>" and "Over.row" share the memory of "Main.text", so a write through
 * one shows in the others, and the tests that compare those bytes first set them to a known state
 * or write them in the same request.
 */
#include "support/WatchFixture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace km
{
namespace
{

using enum OvxError;
using machine::MEMORY_GROUP;

// DT and DATE share their size and code with UDINT, and NS2000 and FILETIME share theirs with
// LINT. Apart from the name, only this guid marks them as times, and only its last byte tells one
// from another.
table::RawGuid TimeGuid(uint8_t nLast)
{
    return {0x95, 0x19, 0x07, 0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nLast};
}

/// One kind of value: its type, its bytes, and its JSON text written out by hand.
struct Form
{
    table::Type type;
    // Exactly as many bytes as the type's size; the tests size their buffers and comparisons by
    // it.
    std::vector<uint8_t> bytes;
    // Compared character by character with the server's output and also fed back as input, so
    // spacing and the form of a number count.
    const char* pText;
};

// The argument's type decides the width: int16_t(-2) gives the two bytes FE FF on a little-endian
// machine, where a bare -2 would give four. Hence the casts at the calls. T must be trivially
// copyable.
template <class T>
std::vector<uint8_t> BytesFor(T value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// A form's position is the number of its symbol, and one request below spells out "Over.17", the
// WSTRING(1) form. A form inserted before that one would shift the number, so new forms belong at
// the end. LINT stands here twice, once beyond 32 bits and once negative.
const std::vector<Form>& Forms()
{
    using table::Elementary;
    const auto timed = [](const char* pName, uint32_t nSize, uint32_t nCode, uint8_t nGuid) {
        return table::Type{.name = pName, .nSize = nSize, .nCode = nCode, .guid = TimeGuid(nGuid)};
    };
    // DT and DATE count seconds from 1970. NS2000 counts nanoseconds from 2000, so 1500000000 is
    // 1.5 seconds past it. FILETIME counts steps of 100 ns from 1601, and the final 5 of its
    // number becomes .0000005. STRING(7) has an eighth byte for the terminator. The last two forms
    // come out as Base64 of their bytes: 61 00 62 00 gives "YQBiAA==".
    static const std::vector<Form> forms = {
        {Elementary("INT", 2, 2), BytesFor(int16_t(-2)), "-2"},
        {Elementary("DINT", 4, 3), BytesFor(int32_t(-100000)), "-100000"},
        {Elementary("SINT", 1, 16), BytesFor(int8_t(-3)), "-3"},
        {Elementary("USINT", 1, 17), BytesFor(uint8_t(200)), "200"},
        {Elementary("UINT", 2, 18), BytesFor(uint16_t(65535)), "65535"},
        {Elementary("UDINT", 4, 19), BytesFor(uint32_t(4294967295)), "4294967295"},
        {timed("DT", 4, 19, 0x4C), BytesFor(uint32_t(1704067200)), R"("2024-01-01T00:00:00")"},
        {timed("DATE", 4, 19, 0x4D), BytesFor(uint32_t(0)), R"("1970-01-01T00:00:00")"},
        {Elementary("LINT", 8, 20), BytesFor(int64_t(5000000000)), "5000000000"},
        {Elementary("LINT", 8, 20), BytesFor(int64_t(-5)), "-5"},
        {timed("NS2000", 8, 20, 0x47), BytesFor(int64_t(1500000000)), R"("2000-01-01T00:00:01.5")"},
        {timed("FILETIME", 8, 20, 0x46), BytesFor(int64_t(125911584000000005)),
         R"("2000-01-01T00:00:00.0000005")"},
        {Elementary("ULINT", 8, 21), BytesFor(uint64_t(18446744073709551615U)), "18446744073709551615"},
        {Elementary("REAL", 4, 4), BytesFor(1.5f), "1.5"},
        {Elementary("LREAL", 8, 5), BytesFor(-0.25), "-0.25"},
        {Elementary("STRING(7)", 8, 30), {'h', 'i', 0, 0, 0, 0, 0, 0}, R"("hi")"},
        {Elementary("BOOL", 1, 33), {1}, "true"},
        {Elementary("WSTRING(1)", 4, 31), {'a', 0, 'b', 0}, R"("YQBiAA==")"},
        {Elementary("RAW3", 3, 77), {'a', 'b', 'c'}, R"("YWJj")"},
    };
    return forms;
}

/// Each form also has a symbol "Over.<n>" that lies over the memory of "Main.text".
std::string SymbolOf(size_t nForm)
{
    return "Over." + std::to_string(nForm);
}

struct JsonValues : WatchFixture
{
    // Builds on the machine's own table, so that its symbols such as "Main.matrix" stay usable
    // beside the added ones. The download comes last, when each type that the new symbols name is
    // in the table.
    JsonValues()
    {
        table::Table more = machine::Table();
        // A type of the machine that bears the name of a form makes way for it, so that the name
        // leads to the size, code and guid of the form.
        std::erase_if(more.types, [](const table::Type& type) {
            return std::ranges::any_of(Forms(),
                                       [&](const Form& form) { return form.type.name == type.name; });
        });
        for (size_t i = 0; i < Forms().size(); ++i)
        {
            const Form& form = Forms()[i];
            // Forms may share a type name, as the two for LINT do. The type goes in once, while
            // each form still gets its own symbol.
            if (!std::ranges::any_of(more.types,
                                     [&](const table::Type& t) { return t.name == form.type.name; }))
                more.types.push_back(form.type);
            more.symbols.push_back({SymbolOf(i), form.type.name, MEMORY_GROUP,
                                    offsetof(machine::Variables, text), form.type.nSize, 0, form.type.nCode});
        }
        // Three INTs in bytes 0 to 5 and one more in bytes 6 and 7. A dimension is its first index
        // and its number of elements, so {1, 3} means 1..3.
        table::Type triple = table::Member("v", "INT", 0, 6);
        triple.dimensions = {{1, 3}};
        more.types.push_back(table::Struct("Triple", 8, {triple, table::Member("n", "INT", 6, 2)}));
        more.types.push_back(table::Array("ARRAY [ 0..3] OF INT", "INT", 8, {{0, 4}}));
        // Over "Main.text" as well: bits that fill bytes, between two bytes of their own.
        table::Type wide = table::Member("wide", "BIT", 8, 16, 0x20);
        // With 0x20, offset and size count bits: "wide" takes bits 8 to 23, which are bytes 1 and
        // 2, and "raw" takes bits 24 to 31, which is byte 3. "head" and "tail" are placed by
        // bytes, at 0 and 4, which makes five bytes in all.
        wide.dimensions = {{0, 16}};
        more.types.push_back(table::Struct("BitRow", 5,
                                           {table::Member("head", "USINT", 0, 1), wide,
                                            table::Member("raw", "USINT", 24, 8, 0x20),
                                            table::Member("tail", "USINT", 4, 1)}));
        more.symbols.push_back({"Over.row", "BitRow", MEMORY_GROUP, offsetof(machine::Variables, text), 5, 0,
                                table::OTHER_TYPE});
        EXPECT_EQ(Download(more), None);
    }

    // Asks twice: without a buffer for the length, then with one that has room for the terminator
    // as well. For "-2" the length is 2 and the buffer 3 characters. A length reported too large
    // would leave extra characters in the returned text and fail the comparison.
    std::string ValueText(std::string_view type, Bytes data)
    {
        uint32_t nLength = 0;
        EXPECT_EQ(server.ValueToJson(type, data, nLength, nullptr), None) << type;
        // Filled with '?' so that a place the server leaves unwritten shows up.
        std::string text(nLength + 1, '?');
        nLength = uint32_t(text.size());
        EXPECT_EQ(server.ValueToJson(type, data, nLength, text.data()), None) << type;
        text.pop_back();
        return text;
    }

    // Sends a JSON request as a read-write with room for 4096 bytes of answer. A failed call comes
    // back as "error <number>", which cannot equal the JSON that a test expects.
    std::string Ask(const std::string& request)
    {
        const host::Answer answer = ReadWriteAt(0xF070, 0, 4096, table::Blob().Text(request));
        if (answer.result != None)
            return "error " + std::to_string(uint32_t(answer.result));
        // The last byte of the answer is left out, since it is the terminator and not part of the
        // text. A successful answer must therefore hold at least that byte.
        return std::string(answer.data.begin(), answer.data.end() - 1);
    }
};

// Takes each form through four checks: bytes to text, text to bytes, a request that writes the
// symbol and answers with its value, and the bytes which that request left in memory.
TEST_F(JsonValues, WritesEveryKindOfValueAndReadsItBack)
{
    for (size_t i = 0; i < Forms().size(); ++i)
    {
        const Form& form = Forms()[i];
        const std::string& type = form.type.name;
        EXPECT_EQ(ValueText(type, form.bytes), form.pText) << type;

        std::vector<uint8_t> data(form.bytes.size(), 0);
        EXPECT_EQ(server.JsonToData(form.pText, type, data), None) << type;
        EXPECT_EQ(data, form.bytes) << type;

        // Clears what the form before left, since all of these symbols lie over the same bytes.
        std::memset(memory.text, 0, sizeof(memory.text));
        const std::string symbol = SymbolOf(i);
        EXPECT_EQ(Ask(R"({"symbol":")" + symbol + R"(","value":)" + form.pText + "}"),
                  R"({"symbol":")" + symbol + R"(","value":)" + form.pText + "}")
            << type;
        EXPECT_EQ(std::vector<uint8_t>(memory.text, memory.text + form.bytes.size()), form.bytes) << type;
    }
}

// Tries the limits of both 64-bit types and the first number past them. A number that does not fit
// is no error in the answer: the request is answered with the value that the symbol still has.
TEST_F(JsonValues, StoresA64BitNumberOnlyWhereItsTypeHoldsIt)
{
    struct Case
    {
        const char* pType;
        const char* pNumber;
        const char* pAnswered; ///< The value read back; 7 where nothing was stored.
    };
    // 18446744073709551615 must not end up in a LINT as -1, although the bits would be the same.
    // The other way round, -1 is taken for a ULINT and reads back as 2^64 - 1.
    const Case cases[] = {
        {"LINT", "9223372036854775807", "9223372036854775807"},
        {"LINT", "9223372036854775808", "7"},
        {"LINT", "18446744073709551615", "7"},
        {"LINT", "-9223372036854775808", "-9223372036854775808"},
        {"LINT", "-9223372036854775809", "7"},
        {"ULINT", "18446744073709551615", "18446744073709551615"},
        {"ULINT", "9223372036854775808", "9223372036854775808"},
        {"ULINT", "18446744073709551616", "7"},
        {"ULINT", "-1", "18446744073709551615"},
    };
    for (const Case& c : cases)
    {
        // Finds the first form of that name, so LINT leads to "Over.8".
        const auto form =
            std::ranges::find_if(Forms(), [&](const Form& f) { return f.type.name == c.pType; });
        ASSERT_NE(form, Forms().end());
        const std::string symbol = SymbolOf(size_t(form - Forms().begin()));
        // Both types are 8 bytes wide, so this sets the whole value. None of the cases writes a 7,
        // so a 7 in the answer can only be the old value.
        const int64_t nSeven = 7;
        std::memcpy(memory.text, &nSeven, sizeof(nSeven));
        EXPECT_EQ(Ask(R"({"symbol":")" + symbol + R"(","value":)" + c.pNumber + "}"),
                  R"({"symbol":")" + symbol + R"(","value":)" + c.pAnswered + "}")
            << c.pType << " " << c.pNumber;
    }
}

// Sends each text to a symbol and to JsonToData, and expects both to store the same bytes or to
// leave the old ones alone.
TEST_F(JsonValues, StoresATimeOnlyWhenItsFieldsAreInRangeAndItsBaseHoldsIt)
{
    struct Case
    {
        const char* pType;
        const char* pText;
        std::optional<std::vector<uint8_t>> stored; // nothing: refused
    };
    // The cases sit on both sides of each type's limits. DT and DATE hold 32 bits of seconds, so
    // 2106-02-07T06:28:15 is 4294967295 and a second later is refused. NS2000 is signed and
    // reaches about 292 years to either side of 2000. FILETIME is tested as unsigned, which takes
    // it to a year of five digits. Month 13 and day 45 are refused for every type.
    const Case cases[] = {
        {"DT", "1960-01-01T00:00", std::nullopt},
        {"DT", "2106-03-01T00:00", std::nullopt},
        {"DT", "2024-13-45T00:00", std::nullopt},
        {"DT", "1970-01-01T00:00:00", BytesFor(uint32_t(0))},
        {"DT", "2106-02-07T06:28:15", BytesFor(uint32_t(4294967295))},
        {"DATE", "1960-01-01T00:00", std::nullopt},
        {"DATE", "2106-03-01T00:00", std::nullopt},
        {"DATE", "2024-13-45T00:00", std::nullopt},
        {"DATE", "1969-12-31T23:59:59", std::nullopt},
        {"DATE", "2106-02-07T06:28:16", std::nullopt},
        {"DATE", "2106-02-07T06:28:15", BytesFor(uint32_t(4294967295))},
        // 14610 days before 2000, and 38775 days after it.
        {"NS2000", "1960-01-01T00:00", BytesFor(int64_t(-1262304000000000000))},
        {"NS2000", "2106-03-01T00:00", BytesFor(int64_t(3350160000000000000))},
        {"NS2000", "2024-13-45T00:00", std::nullopt},
        {"NS2000", "1707-09-22T00:12:43.145224191", std::nullopt},
        {"NS2000", "1707-09-22T00:12:43.145224192", BytesFor(INT64_MIN)},
        {"NS2000", "2292-04-10T23:47:16.854775807", BytesFor(INT64_MAX)},
        {"NS2000", "2292-04-10T23:47:16.854775808", std::nullopt},
        // 131121 days after 1601, and 38775 days after 2000.
        {"FILETIME", "1960-01-01T00:00", BytesFor(uint64_t(113288544000000000))},
        {"FILETIME", "2106-03-01T00:00", BytesFor(uint64_t(159413184000000000))},
        {"FILETIME", "2024-13-45T00:00", std::nullopt},
        {"FILETIME", "1600-12-31T23:59:59.9999999", std::nullopt},
        {"FILETIME", "1601-01-01T00:00:00", BytesFor(uint64_t(0))},
        {"FILETIME", "60056-05-28T05:36:10.9551615", BytesFor(uint64_t(18446744073709551615U))},
        {"FILETIME", "60056-05-28T05:36:11", std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.pType) + " " + c.pText);
        const auto form =
            std::ranges::find(Forms(), std::string(c.pType), [](const Form& f) { return f.type.name; });
        ASSERT_NE(form, Forms().end());
        const std::string symbol = SymbolOf(size_t(form - Forms().begin()));
        // A pattern that no case stores. With zeros instead, a refused text could not be told from
        // a stored 1970-01-01 or 1601-01-01, whose bytes are all zero.
        const std::vector<uint8_t> guard(form->bytes.size(), 0xA5);
        const std::string value = std::string("\"") + c.pText + "\"";

        std::memcpy(memory.text, guard.data(), guard.size());
        const std::string answer = Ask(R"({"symbol":")" + symbol + R"(","value":)" + value + "}");
        const std::vector<uint8_t> after(memory.text, memory.text + guard.size());
        EXPECT_EQ(after, c.stored.value_or(guard)) << answer;

        std::vector<uint8_t> data = guard;
        // The direct call reports a refusal as Generic. For the request above, only the memory is
        // compared, and its answer serves as the message of a failure.
        EXPECT_EQ(server.JsonToData(value.c_str(), c.pType, data), c.stored ? None : Generic);
        EXPECT_EQ(data, c.stored.value_or(guard));
    }
}

// JSON has no number for infinity, so both signs become null.
TEST_F(JsonValues, WritesNumbersThatAreNotFiniteAsNull)
{
    EXPECT_EQ(ValueText("REAL", BytesFor(1.0f / 0.0f)), "null");
    EXPECT_EQ(ValueText("LREAL", BytesFor(-1.0 / 0.0)), "null");
}

TEST_F(JsonValues, WritesArraysStructuresAndBits)
{
    const int16_t matrix[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, -12}};
    const char* pMatrix = "[[1,2,3,4],[5,6,7,8],[9,10,11,-12]]";
    EXPECT_EQ(ValueText("ARRAY [0..2, 0..3] OF INT", BytesOf(matrix)), pMatrix);
    EXPECT_EQ(Ask(std::string(R"({"symbol":"Main.matrix","value":)") + pMatrix + "}"),
              std::string(R"({"symbol":"Main.matrix","value":)") + pMatrix + "}");
    EXPECT_EQ(std::memcmp(memory.matrix, matrix, sizeof(matrix)), 0);

    const int16_t triple[4] = {1, -2, 3, 4};
    EXPECT_EQ(ValueText("Triple", BytesOf(triple)), R"({"v":[1,-2,3],"n":4})");
    // The request names "n" before "v", against their order in the type. Members must be found by
    // name for the bytes to match.
    int16_t read[4] = {};
    EXPECT_EQ(server.JsonToData(R"({"n":4,"v":[1,-2,3]})", "Triple",
                                {reinterpret_cast<uint8_t*>(read), sizeof(read)}),
              None);
    EXPECT_EQ(std::memcmp(read, triple, sizeof(read)), 0);

    // A bit that belongs to neither "fault" nor "enabled". It must survive the write below: 0x40
    // plus the two new bits, 0x21, gives 0x61.
    memory.axis.bits = 0x40;
    // Four values for sixteen bits: the elements without a value keep their state. Bits 0, 2 and 3
    // make 1 + 4 + 8 = 0x0D. Numbers are taken as bools, and the answer writes them as true and
    // false.
    EXPECT_EQ(Ask(R"({"symbol":"Main.bitArray","value":[1,0,true,1]})"),
              R"({"symbol":"Main.bitArray","value":[true,false,true,true,false,false,false,false,)"
              R"(false,false,false,false,false,false,false,false]})");
    EXPECT_EQ(memory.bitArray[0], 0x0D);
    // The answer lists the members in its own order, "enabled" before "fault", and includes
    // "limits", which the request did not name.
    EXPECT_NE(Ask(R"({"symbol":"Main.axis","value":{"fault":1,"enabled":true}})")
                  .find(R"("limits":[0,0,0],"enabled":true,"fault":true,)"),
              std::string::npos);
    EXPECT_EQ(memory.axis.bits, 0x61);
}

TEST_F(JsonValues, WritesMembersOfBitsThatFillBytesWhole)
{
    struct Case
    {
        const char* pRequest;
        std::string response;
        std::array<uint8_t, 5> after; ///< Of "Over.row", which holds 11 00 00 00 22 before each.
    };
    // The first element is the lowest bit. Elements 0, 2 and 3 give 0x0D in the first byte, and
    // elements 8 and 15 give 0x81 in the second.
    const char* pBools =
        "[true,false,true,true,false,false,false,false,true,false,false,false,false,false,false,true]";
    const std::string row = std::string(R"({"symbol":"Over.row","value":{"head":17,"wide":)") + pBools;
    // The second request writes "raw" before "wide" and gives it an even number. If the
    // seventeenth bit spilled over, it would turn 0xA4 into 0xA5, and no later write would cover
    // that up.
    const Case cases[] = {
        {R"({"symbol":"Over.row","value":{"wide":[1,0,1,1,0,0,0,0,1,0,0,0,0,0,0,1],"raw":165}})",
         row + R"(,"raw":165,"tail":34}})",
         {0x11, 0x0D, 0x81, 0xA5, 0x22}},
        // A value past the last bit is dropped, and the byte behind it stays the next member's.
        {R"({"symbol":"Over.row","value":{"raw":164,"wide":[1,0,1,1,0,0,0,0,1,0,0,0,0,0,0,1,1]}})",
         row + R"(,"raw":164,"tail":34}})",
         {0x11, 0x0D, 0x81, 0xA4, 0x22}},
    };
    for (const Case& c : cases)
    {
        const std::array<uint8_t, 5> before{0x11, 0, 0, 0, 0x22};
        std::memcpy(memory.text, before.data(), before.size());
        EXPECT_EQ(Ask(c.pRequest), c.response) << c.pRequest;
        EXPECT_EQ(std::memcmp(memory.text, c.after.data(), c.after.size()), 0) << c.pRequest;
        // The byte right behind the structure must stay untouched too.
        EXPECT_EQ(memory.text[5], 0);
    }
    // The member alone, by its path, is read as bools too: those that the writes left.
    EXPECT_EQ(Ask(R"({"symbol":"Over.row.wide"})"),
              std::string(R"({"symbol":"Over.row.wide","value":)") + pBools + "}");
}

TEST_F(JsonValues, ReadsAndWritesProperties)
{
    memory.motor.speed = 3;
    EXPECT_EQ(Ask(R"({"symbol":"Main.motor.Speed"})"), R"({"symbol":"Main.motor.Speed","value":3})");
    EXPECT_EQ(Ask(R"({"symbol":"Main.motor.Speed","value":-7})"),
              R"({"symbol":"Main.motor.Speed","value":-7})");
    EXPECT_EQ(memory.motor.speed, -7);
    // A write that the property does not take is no error here: the answer simply carries the
    // unchanged value 0.
    EXPECT_EQ(Ask(R"({"symbol":"Main.lockedMotor.Speed","value":7})"),
              R"({"symbol":"Main.lockedMotor.Speed","value":0})");
    EXPECT_EQ(memory.lockedMotor.speed, 0);
}

TEST_F(JsonValues, AnswersAFailedCallWithItsError)
{
    // With no object behind the interface the method cannot be called. The answer keeps the name
    // of the symbol and puts the error under its path.
    memory.itf = nullptr;
    EXPECT_EQ(Ask(R"({"symbol":"Main.itf#Add","parameter":{"a":1,"b":2}})"),
              R"({"symbol":"Main.itf#Add","error":{"Main.itf#Add":"reading/writing not permitted"}})");
}

// Repeats one request and lets a single allocation fail, one place later each round, until a round
// gets by without reaching the failure. A round may end with NoMemory or with an answer, but it
// must leave neither a lock nor a block behind.
TEST_F(JsonValues, AnswersLackOfMemoryWholeOrWithNoMemory)
{
    // The parts run in order: "Over.17" reads the four bytes that the write of "abc" to
    // "Main.text" has just left, hence "YWJjAA==". 131075 is 2 * 65536 + 3, which Split answers as
    // value 2 and low 3.
    const char* pRequest = R"([{"symbol":"Main.motor#Split","parameter":{"value":131075}},)"
                           R"({"symbol":"Main.motor.Speed","value":4},{"symbol":"Main.text","value":"abc"},)"
                           R"({"symbol":"Over.17"},{"datatype":"Point"},{"symbol":"Main.nothing"}])";
    const std::string whole =
        R"([{"symbol":"Main.motor#Split","value":2,"parameter":{"low":3}},)"
        R"({"symbol":"Main.motor.Speed","value":4},{"symbol":"Main.text","value":"abc"},)"
        R"({"symbol":"Over.17","value":"YWJjAA=="},)"
        R"({"datatype":{"name":"Point","items":[{"name":"x","type":"DINT","offs":0,"size":4},)"
        R"({"name":"y","type":"DINT","offs":4,"size":4}],"size":8}},)"
        R"({"symbol":"Main.nothing","error":{"Main.nothing":"unknown"}}])";
    const size_t nLive = runtime.allocator.LiveBlocks();
    for (uint64_t nGranted = 0;; ++nGranted)
    {
        std::string text(4096, '?');
        // Goes in as the size of the buffer and comes back as the length of the text, so it is set
        // anew in each round.
        uint32_t nLength = uint32_t(text.size());
        const uint64_t nBefore = runtime.allocator.Requests();
        runtime.allocator.FailOnce(nGranted);
        const OvxError result = server.ProcessJsonRequest(pRequest, nLength, text.data());
        runtime.allocator.StopFailing();
        // No more requests than were granted means that the planned failure never came up. Only
        // such a round ends the loop, and its answer must be complete.
        const bool bAllGranted = runtime.allocator.Requests() - nBefore <= nGranted;
        // Checked before the result is looked at, so that rounds ending in NoMemory are covered
        // too.
        EXPECT_EQ(server.nLockDepth, 0) << nGranted;
        EXPECT_EQ(runtime.allocator.LiveBlocks(), nLive) << nGranted;
        if (result == NoMemory)
            continue;
        ASSERT_EQ(result, None) << nGranted;
        text.resize(nLength);
        if (bAllGranted)
        {
            EXPECT_EQ(text, whole);
            break;
        }
        // A symbol that lacked memory is answered with its error, a value that could not be encoded as null.
        const bool bNoted = text.find(R"("value":null)") != std::string::npos ||
                            text.find(R"(":"out of memory"})") != std::string::npos;
        // An answer may be complete although an allocation failed. If it differs from the complete
        // one, it must show the lack, as an error or as null.
        EXPECT_TRUE(text == whole || bNoted) << nGranted << text;
    }
}

} // namespace
} // namespace km
