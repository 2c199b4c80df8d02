/*
 * Puts symbol and type entries together byte by byte and runs them through the entry check, the
 * descriptor accessors and the lookups of a server. `Symbol`, `Type` and `Method` build the bytes,
 * and `As` reads them in place. The lookup tests join such entries into a block, download it and
 * then ask the server for names, types, members and addresses. For name order and name search, a
 * plain fold of one byte at a time serves as the reference. Those two tests run with and without
 * scratch memory, which must not change a result.
 */
#include "Ovx/watch/servers/InterfacePortServer.h"
#include "Ovx/watch/symbols/EntryCheck.h"
#include "Ovx/watch/symbols/IecTypes.h"
#include "Ovx/watch/symbols/NameText.h"
#include "support/OnRuntimeMemory.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace km
{
namespace
{

// Entries are put together from their bytes here, so that they can be broken at any place.
using Raw = std::string;
using namespace std::string_literals;

constexpr uint32_t GROUP = 0x4020;

// Takes the low `nWidth` bytes, at most 8, of the value as it lies in memory, which is
// little-endian: `Number(260, 2)` gives 04 01. Higher bytes are cut off without notice.
Raw Number(size_t n, size_t nWidth)
{
    const uint64_t nWide = n;
    return Raw(TextOf(BytesOf(nWide).first(nWidth)));
}

// The length in front counts its own 4 bytes: a body of 10 bytes is announced as 14.
Raw Entry(const Raw& body)
{
    return Number(body.size() + 4, 4) + body;
}

Raw Join(const std::vector<Raw>& entries)
{
    Raw all;
    for (const Raw& entry : entries)
        all += entry;
    return all;
}

// Three 2-byte lengths that leave out the terminators, then `counts`, then the three texts, each
// with its NUL. The third text is the fixed comment "c". `counts` sits in the middle because types
// and methods keep their numbers of parts between the lengths and the texts.
Raw Texts(const Raw& name, const Raw& type, const Raw& counts = "")
{
    return Number(name.size(), 2) + Number(type.size(), 2) + Number(1, 2) + counts + name + '\0' + type +
           "\0c\0"s;
}

// `tail` holds the optional parts, and `nFlags` has to announce them; nothing here keeps the two
// in step.
Raw Symbol(const Raw& name, const Raw& type, uint32_t nOffset, uint32_t nSize, uint16_t nFlags = 0,
           const Raw& tail = "")
{
    return Entry(Number(GROUP, 4) + Number(nOffset, 4) + Number(nSize, 4) + Number(65, 4) +
                 Number(nFlags, 4) + Texts(name, type) + tail);
}

// What a type has beyond name, base and size. The counts of dimensions and items are derived from
// the vectors, but `nFlags` must be set to match what `tail` holds.
struct Parts
{
    uint32_t nOffset = 0;
    uint32_t nFlags = 0;
    std::vector<std::pair<int32_t, uint32_t>> dimensions{};
    // Finished entries made by `Type`, since a member has the same layout as a type.
    std::vector<Raw> items{};
    Raw tail{};
};

Raw Type(const Raw& name, const Raw& base, uint32_t nSize, const Parts& parts = {})
{
    Raw body = Number(1, 4) + Raw(8, '\0') + Number(nSize, 4) + Number(parts.nOffset, 4) + Number(65, 4) +
               Number(parts.nFlags, 4) +
               Texts(name, base, Number(parts.dimensions.size(), 2) + Number(parts.items.size(), 2));
    // A dimension is its lower bound and its number of elements, not its upper bound: {-1, 2}
    // stands for -1..0 and is written as FF FF FF FF 02 00 00 00.
    for (const auto& [nLower, nCount] : parts.dimensions)
        body += Number(uint32_t(nLower), 4) + Number(nCount, 4);
    return Entry(body + Join(parts.items) + parts.tail);
}

// A method with result BOOL and one parameter "p" of type INT. The zero bytes fill fields that
// these tests do not look at; their number matters, because it puts the lengths and texts where
// the descriptors expect them.
Raw Method(const Raw& name)
{
    const Raw parameter = Entry(Raw(38, '\0') + Number(1, 2) + Raw(4, '\0') + "p\0INT\0"s);
    return Entry(Raw(44, '\0') + Texts(name, "BOOL", Number(1, 2)) + parameter);
}

// Sixteen readable characters serve as the 16 bytes of a GUID, so they can be recognised in the
// output of `Dump`.
const Raw GUID_BYTES = "0123456789abcdef";
// The count 2 in two bytes, then for each attribute the lengths of name and value in one byte
// each, and both texts with their NULs: 01 02 "a" "bc", then 01 00 "z" and an empty value. The `s`
// suffix keeps the NULs in the string.
const Raw ATTRIBUTES = "\2\0\1\2a\0bc\0\1\0z\0\0"s;
const Raw FULL_SYMBOL = Symbol("s", "T", 0, 2, 0x1008, GUID_BYTES + ATTRIBUTES);
// Has all five optional parts, in the order they must lie: GUID, copy mask "MK", methods,
// attributes and enum values. Five flag bits announce them, among them 0x800 for the methods and
// 0x1000 for the attributes. The mask and each enum value take 2 bytes, like the type itself. Must
// stay below the constants it is built from, which are initialised in order of definition.
const Raw FULL_TYPE = Type("T", "INT", 2,
                           {.nFlags = 0x3A80,
                            .dimensions = {{-1, 2}},
                            .items = {Type("m", "BYTE", 1)},
                            .tail = GUID_BYTES + "MK\2\0"s + Method("Go") + Method("Stop") + ATTRIBUTES +
                                    "\2\0\2On\0\1\0\3Off\0\7\1"s});

// Reads the bytes in place, so `raw` must outlive the reference. A temporary will do only within
// the same full expression.
template <class Descriptor>
const Descriptor& As(const Raw& raw)
{
    return *reinterpret_cast<const Descriptor*>(raw.data());
}

/// Everything that the accessors reach in a type, as text.
Raw Dump(const TypeDescriptor& type)
{
    // The type name is read up to its NUL rather than by its length, so a lost terminator would
    // show in the text.
    Raw text = Raw(type.Name()) + ":" + type.TypeName().data() + " ";
    for (const ArrayDimension dimension : type.Dimensions())
        text += std::to_string(dimension.lBound) + " ";
    for (const TypeDescriptor& item : type.SubItems())
        text += Dump(item);
    // A type without a GUID yields one of zeros, which is left out of the text.
    if (const GUID guid = GetTypeGuid(type); guid != GUID{})
        text += TextOf(BytesOf(guid));
    text += TextOf(GetTypeCopyMask(type));
    // The name is written once per parameter, so a method without parameters leaves no trace.
    for (const MethodDescriptor& method : GetTypeMethods(type))
        for (const ParameterDescriptor& parameter : method.Parameters())
            text += " " + Raw(method.Name()) + "(" + Raw(parameter.TypeName()) + ")";
    for (const DescriptorAttribute& attribute : GetTypeAttributes(type))
        text += " " + Raw(attribute.Name()) + "=" + Raw(attribute.Value());
    // Enum values are reached by position; the first position without a value ends the loop.
    for (uint32_t i = 0; const auto value = GetTypeEnumValues(type).At(i); ++i)
        text += " " + Raw(value->name) + Raw(TextOf(value->value));
    return text;
}

TEST(Descriptors, OptionalPartsAreFoundBehindOneAnother)
{
    EXPECT_EQ(Dump(As<TypeDescriptor>(FULL_TYPE)),
              "T:INT -1 m:BYTE 0123456789abcdefMK Go(INT) Stop(INT) a=bc z= On\1\0 Off\7\1"s);
    // With the other parts missing, the attributes follow the texts directly and must still be
    // found. One of the two blanks ends the empty type name, the other begins the attribute.
    EXPECT_EQ(Dump(As<TypeDescriptor>(Type("T", "", 2, {.nFlags = 0x1000, .tail = ATTRIBUTES}))),
              "T:  a=bc z=");
    EXPECT_EQ(GetSymbolAttributes(As<SymbolDescriptor>(FULL_SYMBOL)).At(1)->Name(), "z");
    EXPECT_EQ(TextOf(BytesOf(GetSymbolTypeGuid(As<SymbolDescriptor>(FULL_SYMBOL)))), GUID_BYTES);
    EXPECT_EQ(GetSymbolTypeGuid(As<SymbolDescriptor>(Symbol("s", "T", 0, 2))), GUID{});
}

TEST(EntryCheck, AnEntryThatIsCutAnywhereIsBroken)
{
    for (const auto& [whole, check] :
         {std::pair(FULL_TYPE, &CheckTypeEntries), std::pair(FULL_SYMBOL, &CheckSymbolEntries)})
    {
        EXPECT_EQ(check(BytesOfText(whole), 1), EntryCheck::Whole);
        // A count that the bytes cannot hold is told from bytes that are left over, which is the
        // next case.
        EXPECT_EQ(check(BytesOfText(whole), UINT32_MAX), EntryCheck::Broken);
        EXPECT_EQ(check(BytesOfText(whole + whole), 1), EntryCheck::BytesLeft);
        // Only the announced length shrinks; the bytes behind it stay in the buffer. A check that
        // trusts the buffer's size instead of the entry's length would therefore still find
        // everything and miss the cut. Lengths 0 to 3 do not even cover the length field itself.
        for (size_t nLength = 0; nLength < whole.size(); ++nLength)
            EXPECT_EQ(check(BytesOfText(Number(nLength, 4) + whole.substr(4)), 1), EntryCheck::Broken)
                << nLength;
    }
}

// Overwrites one byte at a time and walks whatever the check still lets through. Being refused is
// a fine outcome too; what counts is that an accepted entry keeps the accessors inside its bytes.
TEST(EntryCheck, WhatPassesCanBeWalkedAndItsTextsEnd)
{
    for (size_t i = 0; i < FULL_TYPE.size(); ++i)
        for (const uint8_t nValue : {0x00, 0x01, 0x30, 0xFF})
        {
            std::vector<uint8_t> bytes(FULL_TYPE.begin(), FULL_TYPE.end());
            bytes[i] = nValue;
            if (CheckTypeEntries(bytes, 1) != EntryCheck::Whole)
                continue;
            const auto& type = *reinterpret_cast<const TypeDescriptor*>(bytes.data());
            // Each part should appear in the text once and without its headers, so a walk that
            // strays or repeats itself would make the text too long.
            EXPECT_LT(Dump(type).size(), bytes.size()) << i;
            EXPECT_EQ(*(type.Name().data() + type.nameLength), '\0') << i;
        }
}

TEST(EntryCheck, NestingIsBounded)
{
    // Each of the 101 levels is well formed by itself, so the depth alone must cause the refusal.
    // The exact limit is not fixed here.
    Raw type = Type("m", "", 1);
    for (int i = 0; i < 100; ++i)
        type = Type("m", "", 1, {.items = {type}});
    EXPECT_EQ(CheckTypeEntries(BytesOfText(type), 1), EntryCheck::Broken);
}

TEST(IecTypes, SizesAndCodes)
{
    // Sizes include the terminator: STRING is 80 + 1 bytes, WSTRING(10) is (10 + 1) * 2 = 22. A
    // length that is malformed, negative or too large falls back to 4 bytes: WSTRING(2147483647)
    // would need 2^32, which no longer fits 32 bits. The code goes by the beginning of the name,
    // so STRINGX still gets 30, while lower-case "string" gets the 65 of names without a code of
    // their own.
    const std::tuple<const char*, uint32_t, uint32_t> cases[] = {
        {"WORD", 2, 18},
        {"LTIME", 8, 65},
        {"STRING", 81, 30},
        {"STRING(5)", 6, 30},
        {"WSTRING", 162, 31},
        {"WSTRING(10)", 22, 31},
        {"STRING(", 4, 30},
        {"STRINGX", 4, 30},
        {"string", 4, 65},
        {"STRING(-2)", 4, 30},
        {"WSTRING(2147483647)", 4, 31},
        {"POINTER TO INT", uint32_t(sizeof(void*)), 65}};
    for (const auto& [pName, nSize, nCode] : cases)
    {
        EXPECT_EQ(GetIecTypeSize(pName), nSize) << pName;
        EXPECT_EQ(uint32_t(GetIecTypeId(pName)), nCode) << pName;
    }
}

// A server that has downloaded one small table, in which most types stand for a special case of
// some lookup.
struct SymbolLookup : OnRuntimeMemory
{
    struct Server : COvxWatchServerInterfacePortR0
    {
        IOvxLogSink* GetLogger() override { return nullptr; }
    };

    void SetUp() override
    {
        const auto member = [](const Raw& name, const Raw& type, uint32_t nSize, uint32_t nOffset,
                               uint32_t nFlags = 0) {
            return Type(name, type, nSize, {.nOffset = nOffset, .nFlags = nFlags});
        };

        // Neither list is in name order.
        const std::vector<Raw> symbols = {
            Symbol("s", "Pair", 100, 8),    Symbol("Main.x", "INT", 0, 2),
            Symbol("Main", "Four", 10, 8),  Symbol("grid", "ARRAY [-1..0,3..5] OF Pair", 200, 48),
            Symbol("loop", "Loop", 300, 8), Symbol("_dust", "Dust", 400, 8),
            Symbol("bits", "Bits", 500, 4), Symbol("p", "POINTER TO Pair", 600, 8)};
        // Wide differs from its base in size, and Ping and Pong name each other. In Bits, the flag
        // 0x20 makes an offset count bits, so `b2` and `n` share the number 2 without sharing a
        // place. Open has a dimension of 0 elements, Huge needs 0x40000001 * 4 bytes, which
        // overflows 32 bits, Dust puts 9 elements into 8 bytes, and Loop contains itself at its
        // full size.
        const std::vector<Raw> types = {
            Type("INT", "", 2),
            Type("DINT", "", 4),
            Type("MyInt", "INT", 2),
            Type("Wide", "INT", 4),
            Type("Ping", "Pong", 2),
            Type("Pong", "Ping", 2),
            Type("POINTER TO Pair", "Pair", 8),
            Type("Link", "POINTER TO Pair", 8),
            Type("Pair", "", 8, {.items = {member("a", "INT", 2, 0), member("b", "DINT", 4, 4)}}),
            Type("Four", "", 8,
                 {.nFlags = 0x800,
                  .items = {member("z", "INT", 2, 0), member("Ab", "INT", 2, 2), member("a", "INT", 2, 4),
                            member("B", "INT", 2, 6)},
                  .tail = "\4\0"s + Method("Stop") + Method("go") + Method("Gone") + Method("Abort")}),
            Type("Bits", "", 4,
                 {.items = {member("b0", "BIT", 1, 0, 0x20), member("b2", "BIT", 1, 2, 0x20),
                            member("n", "INT", 2, 2)}}),
            Type("ARRAY [-1..0,3..5] OF Pair", "Pair", 48, {.dimensions = {{-1, 2}, {3, 3}}}),
            Type("ARRAY [3..5] OF Pair", "Pair", 24, {.dimensions = {{3, 3}}}),
            Type("Open", "DINT", 8, {.dimensions = {{0, 0}, {0, 3}}}),
            Type("Huge", "DINT", 8, {.dimensions = {{0, 0x40000001}}}),
            Type("Dust", "INT", 8, {.dimensions = {{0, 9}}}),
            Type("Loop", "", 8, {.items = {member("self", "Loop", 8, 0), member("x", "INT", 2, 6)}})};

        auto pBlock =
            server.AllocSymbolData({.nSymbols = uint32_t(symbols.size()), .nTypes = uint32_t(types.size())},
                                   BytesOfText(Join(symbols)), BytesOfText(Join(types)));
        ASSERT_EQ(server.OvxSymbolDownload2(pBlock), OvxError::None);
    }

    const SymbolTable& Table() { return *server.Symbols().pData; }

    // Turns null into "-", so that a table of cases can name a miss like any other result.
    template <class Descriptor>
    static std::string_view NameOf(const Descriptor* pEntry)
    {
        return pEntry ? pEntry->Name() : "-";
    }

    Server server;
};

// "MAIN.X" is the whole name of Main.x and wins over Main. "Main.x.y" is no whole name, and of its
// starts Main and Main.x the shorter is taken. A start has to end right before a step, so "Mai.x"
// finds nothing.
TEST_F(SymbolLookup, TheWholePathWinsThenTheShortestStart)
{
    for (const auto& [pPath, pName] : {std::pair("MAIN.X", "Main.x"),
                                       {"Main.x.y", "Main"},
                                       {"s^", "s"},
                                       {"_DUST[1]", "_dust"},
                                       {"Mai.x", "-"},
                                       {"", "-"}})
        EXPECT_EQ(NameOf(server.FindSymbol(pPath, nullptr, true)), pName) << pPath;
    // Without leave to take a start, only the whole path counts.
    EXPECT_EQ(server.FindSymbol("s.a", nullptr, false), nullptr);
    // After a reset the lookups must answer null instead of reaching into the old table.
    server.ResetSymbolData();
    EXPECT_EQ(server.FindSymbol("s", nullptr, true), nullptr);
    EXPECT_EQ(server.FindDataType("INT"), nullptr);
}

// MyInt leads on to INT, as both have 2 bytes; Wide stays itself with 4 against 2. Link stops at
// the pointer type although Pair has 8 bytes as well, so it is the pointer and not the size that
// ends the search.
TEST_F(SymbolLookup, AliasesEndAtAnotherSizeAPointerOrARing)
{
    for (const auto& [pName, pReached] :
         {std::pair("myint", "INT"), {"Wide", "Wide"}, {"Link", "POINTER TO Pair"}})
        EXPECT_EQ(Table().LookupDataType(pName, true)->pEntry->Name(), pReached);
    EXPECT_EQ(Table().LookupDataType("Ping", true), nullptr);
    EXPECT_EQ(Table().FollowTypeAliases(POINTER_PREFIX, "Link"), "POINTER TO Pair");
    // The ring must end without a pointer name, instead of going round for ever.
    EXPECT_FALSE(Table().FollowTypeAliases(POINTER_PREFIX, "Ping").starts_with(POINTER_PREFIX));
}

TEST_F(SymbolLookup, MembersAndMethodsMatchTheWholeNameAtTheCursor)
{
    const TypeElement& four = *Table().LookupDataType("Four", false);
    // `position` is the member's place in the download, not in name order. The name in the cursor
    // ends at the next step, so "aB.x" is Ab and "A[1]" is a.
    for (const auto& [pCursor, nPosition] : {std::pair("Z", 0), {"aB.x", 1}, {"A[1]", 2}, {"b^", 3}})
        EXPECT_EQ(int(FindSubItemByName(four, pCursor)->position), nPosition) << pCursor;
    EXPECT_EQ(FindSubItemByName(four, "abc"), nullptr);
    EXPECT_EQ(NameOf(FindMethodByName(four, "GO<T>")), "go");
    // "Gon" only begins Gone, and a beginning does not count as a match.
    EXPECT_EQ(FindMethodByName(four, "Gon"), nullptr);
    EXPECT_EQ(int(FindSubItemByName(*Table().LookupDataType("Pair", false), "B#x")->position), 0);
}

TEST_F(SymbolLookup, ArrayTypes)
{
    // Drops the first dimension and looks the rest up by name, so the row type has to be in the
    // table. A single dimension leaves nothing to look up.
    const TypeDescriptor* pRow = server.FindSubArrayType(*server.FindDataType("ARRAY [-1..0,3..5] OF Pair"));
    ASSERT_EQ(NameOf(pRow), "ARRAY [3..5] OF Pair");
    EXPECT_EQ(server.FindSubArrayType(*pRow), nullptr);
    // The comma belongs to the bounds of the element type. Cutting there would lead to ARRAY
    // [3..5] OF Pair, which exists, so the mistake would not go unnoticed.
    EXPECT_EQ(
        server.FindSubArrayType(As<TypeDescriptor>(Type("ARRAY [0..1] OF ARRAY [0..1,3..5] OF Pair", "", 1))),
        nullptr);

    uint32_t nDynamic = 0;
    // The dimension of 0 elements is left out of the product: 3 * 4 = 12 bytes. Huge overflows and
    // gives 0. `nDynamic` is looked at after both calls and holds the one open dimension of Open.
    EXPECT_EQ(Table().GetDynamicArrayElementSize("Open", nDynamic), 12u);
    EXPECT_EQ(Table().GetDynamicArrayElementSize("Huge", nDynamic), 0u);
    EXPECT_EQ(nDynamic, 1u);
}

TEST_F(SymbolLookup, AddressesLeadBackToPathsAndTypes)
{
    // Offset 244 is 44 bytes into grid: 44 / 8 is element 5 with 4 bytes left, and with rows of 3
    // that is row 1, column 2, so [0,5] and then `b`. At 502 it is `n` that lies there, not the
    // bit `b2`. At 300 the search must end although Loop holds itself, at 402 the elements have
    // less than a byte each, and at 604 the pointer's target is no part of the symbol.
    const std::tuple<uint32_t, uint32_t, Raw, const char*> cases[] = {{104, 4, "s.b", "DINT"},
                                                                      {100, 8, "s", "Pair"},
                                                                      {100, 4, "", "-"},
                                                                      {103, 1, "s.b", "-"},
                                                                      {108, 1, "", "-"},
                                                                      {208, 8, "grid[-1,4]", "Pair"},
                                                                      {244, 4, "grid[0,5].b", "DINT"},
                                                                      {502, 2, "bits.n", "INT"},
                                                                      {300, 2, "", "-"},
                                                                      {402, 2, "", "-"},
                                                                      {604, 4, "", "-"}};
    for (const auto& [nOffset, nSize, path, pType] : cases)
    {
        char text[200];
        EXPECT_EQ(Raw(text, server.GetSymbolNameByAddress({GROUP, nOffset, nSize}, text)), path) << nOffset;
        // Group 0 matches the symbols of group `GROUP` too, and an empty buffer just asks for the
        // length.
        EXPECT_EQ(server.GetSymbolNameByAddress({0, nOffset, nSize}, {}), path.size()) << nOffset;
        EXPECT_EQ(NameOf(server.FindSubItemByOffsetAndSize({GROUP, nOffset, nSize}, false)), pType)
            << nOffset;
    }
    // Another group than the symbol's own finds nothing.
    EXPECT_EQ(server.GetSymbolNameByAddress({GROUP + 1, 100, 8}, {}), 0u);
}

TEST_F(SymbolLookup, TextsStayInsideTheirBuffers)
{
    for (size_t nRoom = 1; nRoom <= 12; ++nRoom)
    {
        std::vector<char> text(nRoom);
        // "grid[0,5].b" has 11 characters and needs 12 with its NUL. Anything smaller gives 0, not
        // a shortened path.
        EXPECT_EQ(server.GetSymbolNameByAddress({GROUP, 244, 4}, text), nRoom == 12 ? 11u : 0u);
    }

    char text[16] = "g";
    // Offset 12 is 4 bytes into element 1, whose index is 4. The path ends at Pair, the type
    // passed in, and does not go on to `b`. The result counts the 3 characters added, not the "g"
    // already there.
    EXPECT_EQ(server.AppendSubItemPath(*server.FindDataType("ARRAY [3..5] OF Pair"), 12, 4,
                                       server.FindDataType("Pair"), text, nullptr, false),
              3u);
    EXPECT_STREQ(text, "g[4]");

    // `nLength` goes in as the room and comes back as the length with the NUL. "DINT" needs 5, so
    // 4 is too small.
    uint32_t nLength = 4;
    EXPECT_EQ(server.GetTypeNameByAddress({GROUP, 104, 4}, nLength, text), OvxError::InvalidSize);
    EXPECT_EQ(server.GetTypeNameByAddress({GROUP, 105, 4}, nLength, text), OvxError::NotFound);
    nLength = sizeof(text);
    EXPECT_EQ(server.GetTypeNameByAddress({GROUP, 104, 4}, nLength, text), OvxError::None);
    EXPECT_EQ(Raw(text, nLength), "DINT\0"s);
}

/// Names that share a long beginning, differ in case or begin one another come in name order, case folded,
/// those of one name in the order they came, whether the sort had scratch memory for its keys or not.
TEST_F(OnRuntimeMemory, SymbolsComeInNameOrderWithOrWithoutScratchMemory)
{
    struct Server : COvxWatchServerInterfacePortR0
    {
        IOvxLogSink* GetLogger() override { return nullptr; }
        // Refuses requests of one exact size, so the download itself still gets its memory and
        // only the scratch is missing.
        void* Allocate(uint32_t nSize) override
        {
            return nSize == nRefused ? nullptr : COvxWatchServerInterfacePortR0::Allocate(nSize);
        }
        uint32_t nRefused = UINT32_MAX;
    };
    const std::vector<Raw> names = {"Main.machine.axis10",  "main.MACHINE.AXIS1",   "Main.machine.axis",
                                    "Main.machine.Axis2",   "Main.machine.axis1.x", "Main.machine.axis_",
                                    "Main.machinE",         "Main.machine.axis9",   "Main.machine.axiS1",
                                    "Main.machine.axis1.xy"};
    // Main.machine comes first as the start of the others. The two spellings of axis1 keep their
    // order of arrival, 1 before 8. After them '.' sorts before '0', which puts axis1.x and
    // axis1.xy before axis10, and '_' sorts behind the digits.
    const std::vector<size_t> order = {6, 2, 1, 8, 4, 9, 0, 3, 7, 5};
    std::vector<Raw> symbols;
    for (const Raw& name : names)
        symbols.push_back(Symbol(name, "INT", 2 * uint32_t(symbols.size()), 2));

    // The scratch holds a key of 8 bytes beside each entry of the index.
    struct Keyed
    {
        uint64_t nKey;
        const SymbolDescriptor* pEntry;
    };
    // The first round refuses nothing. The second refuses the scratch for 10 names, 160 bytes
    // where a pointer has 8.
    for (const uint32_t nRefused : {UINT32_MAX, uint32_t(names.size() * sizeof(Keyed))})
    {
        Server server;
        server.nRefused = nRefused;
        auto pBlock =
            server.AllocSymbolData({.nSymbols = uint32_t(names.size()), .nTypes = 1},
                                   BytesOfText(Join(symbols)), BytesOfText(Join({Type("INT", "", 2)})));
        ASSERT_EQ(server.OvxSymbolDownload2(pBlock), OvxError::None);
        const std::span<const SymbolElement> index = server.Symbols().pData->Symbols();
        ASSERT_EQ(index.size(), names.size());
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(index[i].pEntry->Name(), names[order[i]])
                << i << (nRefused != UINT32_MAX ? " without scratch" : "");
    }
}

/// The order of names as a fold of one byte at a time gives it, ASCII capitals to small letters.
int PlainOrder(std::string_view a, std::string_view b)
{
    // The cast to `unsigned char` puts bytes of 0x80 and above behind ASCII, whether `char` is
    // signed or not.
    const auto fold = [](char c) {
        return int(static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    };
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (fold(a[i]) != fold(b[i]))
            return fold(a[i]) - fold(b[i]);
    // When one name begins the other, the shorter comes first.
    return (a.size() > b.size()) - (a.size() < b.size());
}

// Two folded strings compare by unsigned bytes in `std::string`, so sorting by them gives the same
// order as `PlainOrder`.
Raw PlainFold(std::string_view name)
{
    Raw folded(name);
    for (char& c : folded)
        c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    return folded;
}

/// 17 bytes of letters of both cases and the bytes on either side of the capitals and the small letters.
const Raw LONG_NAME = "Main.Axis_Z7@[`{z";
/// What a byte of `LONG_NAME` is replaced by: a letter of either case, its neighbours, and bytes of 0x80
/// and above, among them the capitals and small letters with the high bit set.
const Raw OTHER_BYTES = "aAzZ@[`{0\x80\xC1\xE1\xDA\xFA\xFF"s + '\0';

/// Names of 0 to 17 bytes, and each again with one byte replaced, at any place, before and past the eighth.
std::vector<Raw> NameVariants(const Raw& base)
{
    // The 16 replacement bytes include letters in both cases, so many of the names fold alike.
    // That gives the searches their duplicates.
    std::vector<Raw> names;
    for (size_t nLength = 0; nLength <= base.size(); ++nLength)
    {
        names.push_back(base.substr(0, nLength));
        for (size_t i = 0; i < nLength; ++i)
            for (const char c : OTHER_BYTES)
                names.push_back(names.back().substr(0, i) + c + base.substr(i + 1, nLength - i - 1));
    }
    return names;
}

TEST(NameOrder, IsAFoldOfEachByteWhateverTheLengthOrTheByte)
{
    const std::vector<Raw> names = NameVariants(LONG_NAME);
    for (const Raw& a : names)
        for (const Raw& b : {a, names[size_t(&a - names.data()) * 7919 % names.size()], Raw(LONG_NAME)})
        {
            // Compares the values, not just their signs. For 'Z' against '[' the result has to be
            // 122 - 91 = 31.
            ASSERT_EQ(CompareNames(a, b), PlainOrder(a, b)) << a << " " << b;
            ASSERT_EQ(IsSameName(a, b), PlainOrder(a, b) == 0) << a << " " << b;
        }
    for (size_t nLength = 0; nLength <= LONG_NAME.size(); ++nLength)
    {
        Raw upper = LONG_NAME.substr(0, nLength);
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char c) { return char(std::toupper(c)); });
        EXPECT_EQ(CompareNames(upper, LONG_NAME.substr(0, nLength)), 0) << upper;
    }
}

/// Whatever the table holds, the one found for a name is the first of that name in the download, and for a
/// path the whole of it or the shortest start before a step that names one, as a plain fold finds them,
/// whether the index had memory for its keys or not.
TEST_F(OnRuntimeMemory, NamesAreFoundAsAPlainFoldFindsThem)
{
    struct Server : COvxWatchServerInterfacePortR0
    {
        IOvxLogSink* GetLogger() override { return nullptr; }
        void* Allocate(uint32_t nSize) override
        {
            // Counted so that the test can prove that a refusal took place.
            nRefusals += nSize == nRefused;
            return nSize == nRefused ? nullptr : COvxWatchServerInterfacePortR0::Allocate(nSize);
        }
        uint32_t nRefused = UINT32_MAX;
        uint32_t nRefusals = 0;
    };
    // Names of up to 19 bytes that begin alike for ten, names that do not, and names of bytes at random.
    std::vector<Raw> alike;
    // The first 10 bytes are the same throughout, so a key made of 8 bytes cannot tell these names
    // apart and the rest of the name has to decide.
    for (const Raw& tail : NameVariants("Z7@[`{zab"))
        alike.push_back("Main.Axis_" + tail);
    std::vector<Raw> unlike = NameVariants("ab.C[d");
    // The paths below change the first byte of each name, so a name must not be empty. Without
    // empty names, a path that begins with a step has no start to match either.
    std::erase(unlike, "");
    // Goes over a copy, because adding to `unlike` may move its elements.
    for (const Raw& name : std::vector<Raw>(unlike))
        unlike.push_back("x" + name);
    std::vector<Raw> random;
    // A fixed seed gives the same names in each run, so that a failure can be repeated.
    std::mt19937 generator(20261230);
    while (random.size() < 3000)
    {
        Raw name(1 + generator() % 20, ' ');
        for (char& c : name)
            c = OTHER_BYTES[generator() % OTHER_BYTES.size()];
        random.push_back(name);
    }

    for (const std::vector<Raw>* pNames : {&alike, &unlike, &random})
    {
        const std::vector<Raw>& names = *pNames;
        std::vector<Raw> symbols;
        // 7919 is prime and larger than the number of names in each set, so the steps visit each
        // name once and the download is out of the order in which the names were made. The offset
        // 2 * i records the place, and half of it gives the place back.
        for (uint32_t i = 0; i < names.size(); ++i)
            symbols.push_back(Symbol(names[(i * 7919) % names.size()], "INT", 2 * i, 2));
        // The first name of each folded spelling, by its place in the download.
        std::map<Raw, uint32_t> first;
        // `try_emplace` keeps the entry that is already there, so the earliest of equal names
        // stays.
        for (uint32_t i = 0; i < names.size(); ++i)
            first.try_emplace(PlainFold(names[(i * 7919) % names.size()]), i);

        // The reference for `FindSymbol`: the whole path first, then, if allowed, the part before
        // each step character from left to right. For "ab.x[1]" it tries "ab.x[1]", "ab" and
        // "ab.x".
        const auto expected = [&](std::string_view path, bool bAllowPrefix) -> std::optional<uint32_t> {
            if (const auto found = first.find(PlainFold(path)); found != first.end())
                return found->second;
            for (size_t nEnd = path.find_first_of(".[^#<"); bAllowPrefix && nEnd != Raw::npos;
                 nEnd = path.find_first_of(".[^#<", nEnd + 1))
                if (const auto found = first.find(PlainFold(path.substr(0, nEnd))); found != first.end())
                    return found->second;
            return std::nullopt;
        };
        std::vector<Raw> paths = names;
        for (const Raw& name : names)
        {
            Raw upper = name;
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](char c) { return char(std::toupper(c)); });
            // Flipping the top bit turns 'A' (41) into C1, which must not pass for the letter.
            const Raw high = char(name[0] ^ 0x80) + name.substr(1);
            // The last two are meant to lie close to a name without being it, though they may hit
            // another. Cutting the first byte off a name of one byte also gives the empty path.
            paths.insert(paths.end(),
                         {upper, name + ".x", upper + "[1].y", name + "\xC1", name.substr(1), high});
        }

        // The keys are as large as the scratch of a sort: without them, it sorts without scratch too.
        for (const uint32_t nRefused : {UINT32_MAX, uint32_t(names.size() * 16)})
        {
            Server server;
            server.nRefused = nRefused;
            auto pBlock = server.AllocSymbolData({.nSymbols = uint32_t(names.size()), .nTypes = 1},
                                                 BytesOfText(Join(symbols)), BytesOfText(Type("INT", "", 2)));
            ASSERT_EQ(server.OvxSymbolDownload2(pBlock), OvxError::None);
            // If the size of the keys ever changed, the refusal would miss and both rounds would
            // test the same thing; this check fails instead.
            EXPECT_EQ(server.nRefusals != 0, nRefused != UINT32_MAX);
            // The index is in the order of the folded names, those of one name in the order they came.
            std::vector<uint32_t> order(names.size());
            std::iota(order.begin(), order.end(), 0);
            // The sort must be stable, or equal names would lose their order of arrival and the
            // comparison with the index would fail.
            std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                return PlainFold(names[(a * 7919) % names.size()]) <
                       PlainFold(names[(b * 7919) % names.size()]);
            });
            const std::span<const SymbolElement> index = server.Symbols().pData->Symbols();
            for (size_t i = 0; i < index.size(); ++i)
                ASSERT_EQ(index[i].pEntry->indexOffset / 2, order[i]) << i;
            for (const Raw& path : paths)
                for (const bool bAllowPrefix : {false, true})
                {
                    const std::optional<uint32_t> nExpected = expected(path, bAllowPrefix);
                    const SymbolDescriptor* pFound = server.FindSymbol(path, nullptr, bAllowPrefix);
                    // Compares the place in the download and not the name, so finding a later
                    // entry of the same name is a failure too.
                    ASSERT_EQ(pFound ? std::optional(pFound->indexOffset / 2) : std::nullopt, nExpected)
                        << path;
                }
        }
    }
}

TEST(TypeLayouts, DifferByAMembersTypeButNotByItsCase)
{
    // Two structures that differ in nothing but the type name of member `b`.
    const auto holding = [](const Raw& type) {
        return Type("S", "", 4, {.items = {Type("a", "INT", 2), Type("b", type, 2)}});
    };
    const auto compare = [&](const Raw& a, const Raw& b) {
        return CompareDataTypeLayouts(As<TypeDescriptor>(holding(a)), As<TypeDescriptor>(holding(b)));
    };
    EXPECT_EQ(compare("WORD", "word"), 0);
    EXPECT_EQ(compare("WORD", "UINT"), 1);
    // "WOR" comes after "UINT" in the alphabet, yet counts as less: the shorter name goes first,
    // and the letters decide only between names of one length, as in the line above.
    EXPECT_EQ(compare("WOR", "UINT"), -1);
}

} // namespace
} // namespace km
