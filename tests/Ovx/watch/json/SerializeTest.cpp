/*
 * Runs the serializer against a writer that turns each call into a piece of text, so that a test
 * compares the whole sequence of calls as one string. The fixture downloads types made for edge
 * cases: bits inside a structure, an array with a negative index, a type that contains itself and
 * one with a huge number of elements. The tests cover values by SerializeValue and attributes by
 * SerializeDataType, each with its result code.
 */
#include "kmfilter/JsonWriter.h"
#include "support/WatchFixture.h"

#include <sstream>

namespace km
{
namespace
{

using namespace table;

/// Notes the tokens that it is given.
struct Recorder final : IJsonValueWriter
{
    // Appends all parts to the text in order and reports success, so an error that a test sees
    // comes from the serializer and not from the writer.
    template <class... Parts>
    HRESULT Put(Parts... parts)
    {
        (text << ... << parts);
        return S_OK;
    }

    // Fixed counts, since the recorder lives on the stack of a test and must not be deleted
    // through Release.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT QueryInterface(const GUID*, void**) override { return E_FAIL; }
    HRESULT StartObject() override { return Put("{"); }
    HRESULT EndObject() override { return Put("}"); }
    HRESULT StartArray() override { return Put("["); }
    HRESULT EndArray() override { return Put("]"); }
    HRESULT Key(const char* pKey) override { return Put(pKey, ":"); }
    // The quotes tell a string from a number, and the blank behind it keeps neighbouring tokens
    // apart.
    HRESULT String(const char* pText) override { return Put("'", pText, "' "); }
    HRESULT Int(int32_t n) override { return Put(n, " "); }
    HRESULT Uint(uint32_t n) override { return Put(n, " "); }
    HRESULT Int64(int64_t n) override { return Put(n, " "); }
    HRESULT Uint64(uint64_t n) override { return Put(n, " "); }
    // Calls that no test expects leave a "?", which makes the comparison of the text fail.
    HRESULT Float(float) override { return Put("?"); }
    HRESULT Double(double f) override { return Put(f, " "); }
    HRESULT Bool(bool b) override { return Put(b ? "true " : "false "); }
    HRESULT Null() override { return Put("null "); }
    HRESULT Unused17() override { return Put("?"); }
    HRESULT Unused18() override { return Put("?"); }
    // The same holds for the time calls: a DATE has to arrive through String, already formatted.
    HRESULT Unix32Iso(uint32_t) override { return Put("?"); }
    HRESULT Ns2000Iso(int64_t) override { return Put("?"); }
    HRESULT File100nsIso(uint64_t) override { return Put("?"); }
    HRESULT RawObject(const char*) override { return Put("?"); }
    HRESULT RawArray(const char*) override { return Put("?"); }
    HRESULT KeyString(const char* pKey, const char* pText) override { return Put(pKey, "=", pText, " "); }
    HRESULT KeyInt(const char*, int32_t) override { return Put("?"); }
    HRESULT KeyDouble(const char*, double) override { return Put("?"); }
    HRESULT KeyBool(const char*, bool) override { return Put("?"); }
    HRESULT KeyNull(const char*) override { return Put("?"); }
    HRESULT KeyUnix32Iso(const char*, uint32_t) override { return Put("?"); }
    HRESULT KeyNs2000Iso(const char*, int64_t) override { return Put("?"); }
    HRESULT KeyFile100nsIso(const char*, uint64_t) override { return Put("?"); }
    HRESULT Unused32() override { return Put("?"); }

    std::ostringstream text;
};

struct Serialize : WatchFixture
{
    Serialize()
    {
        Type x = Member("x", "INT", 0, 2);
        // The order differs from that of the filter "unit|range" below, and "other" is there to be
        // filtered out.
        x.attributes = {{"range", "0..9"}, {"other", "-"}, {"unit", "mm"}};
        Type date = Elementary("DATE", 4, 19);
        // Without this guid the type would have just the size and code that UDINT has in the other
        // JSON tests.
        date.guid = RawGuid{0x95, 0x19, 0x07, 0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4D};

        Table table{{}, machine::ElementaryTypes()};
        // In "S" the bits 17 and 18 are bits 1 and 2 of its third byte. "Grid" has the indexes
        // 1..2 and -1..-1, so two elements of 3 bytes. The size 3 of "Bits" counts bits. "Endless"
        // claims 4294967295 elements in 0 bytes.
        table.types.insert(
            table.types.end(),
            {Struct("S", 3, {x, Member("on", "BIT", 17, 1, 0x20), Member("off", "BIT", 18, 1, 0x20)}),
             Array("Grid", "S", 6, {{1, 2}, {-1, 1}}), Array("Bits", "BIT", 3, {{0, 3}}, 0x20),
             Struct("Itself", 2, {Member("x", "Itself", 0, 2)}),
             Array("Endless", "INT", 0, {{0, 0xFFFFFFFF}}), Elementary("Short", 2, 5),
             Elementary("Text", 2, 30), Elementary("Opaque", 3, 65), date});
        EXPECT_EQ(Download(table), OvxError::None);
    }
};

TEST_F(Serialize, ValuesAreWrittenByTheirTypesAndNeverReadPastTheirSize)
{
    // In "S", 0xFB has bit 1 set and bit 2 clear, so "on" is true and "off" false. The second
    // LREAL is not a number and becomes null without an error. Data too short for an INT and an
    // unknown type give an error, yet a null is still written.
    const struct
    {
        const char* pType;
        Blob data;
        uint32_t nResult;
        // Stays null where only the result counts, because the tokens written before the failure
        // are left open.
        const char* pText = nullptr;
    } cases[] = {
        {"S", {0xFE, 0xFF, 0xFB}, 0, "{x:-2 on:true off:false }"},
        {"Grid", {1, 0, 2, 2, 0, 4}, 0, "[[{x:1 on:true off:false }][{x:2 on:false off:true }]]"},
        {"Bits", {5, 0, 0}, 0, "[true false true ]"},
        {"LREAL", {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 0, "1.5 "},
        {"LREAL", {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}, 0, "null "},
        {"DATE", {60, 0, 0, 0}, 0, "'1970-01-01T00:01:00' "},
        {"Text", {'a', 'b'}, 0, "'ab' "},
        {"Opaque", {'a', 'b', 'c'}, 0, "'YWJj' "},
        {"Short", {1, 2}, 0, "null "},
        {"Itself", {1, 2}, 0x706},
        {"INT", {1}, 0x717, "null "},
        {"Nothing", {1}, 0x70C, "null "},
    };
    for (const auto& c : cases)
    {
        Recorder writer;
        EXPECT_EQ(server.SerializeValue(&writer, c.pType, c.data), OvxError(c.nResult)) << c.pType;
        if (c.pText)
        {
            EXPECT_EQ(writer.text.str(), c.pText);
        }
    }
    Recorder writer;
    // The empty data agrees with the declared size of 0, so the error has to come from the type
    // itself and not from the 0x717 for short data.
    EXPECT_EQ(server.SerializeValue(&writer, "Endless", Bytes(Blob{1}).first(0)), OvxError(0x706));
}

TEST_F(Serialize, AttributesStandUnderThePathsOfTheirMembers)
{
    const auto written = [&](const char* pType, const char* pFilter) {
        Recorder writer;
        EXPECT_EQ(server.SerializeDataType(&writer, pType, pFilter), OvxError::None);
        return writer.text.str();
    };
    // The attributes come in the order of the filter, not in that of the type.
    EXPECT_EQ(written("S", "unit|range"), "{x:{unit=mm range=0..9 }}");
    // The array's bounds take the place of an index, so the attributes of the element type are
    // written once for all elements.
    EXPECT_EQ(written("Grid", "unit"), "{[1..2,-1..-1].x:{unit=mm }}");
    // Names are matched with their case. When nothing matches, a null is written instead of an
    // empty object.
    EXPECT_EQ(written("S", "Unit"), "null ");

    Recorder writer;
    EXPECT_EQ(server.SerializeDataType(&writer, "Itself", "unit"), OvxError(0x706));
}

} // namespace
} // namespace km
