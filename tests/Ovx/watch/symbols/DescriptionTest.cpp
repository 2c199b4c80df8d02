/*
 * Writes descriptions built in C++ out as table entries and compares the bytes with what the table
 * builder encodes from values set by hand. Single entries go through `EntryBytesOf`, whole
 * downloads through `BuildSymbolBlock`, which also gathers the types that the symbols lead to.
 * Generated names, the collection and the block take runtime memory, so the fixture stands on
 * `OnRuntimeMemory`, whose allocator can be told to fail.
 */
#include "Ovx/watch/symbols/SymbolDescription.h"

#include "support/OnRuntimeMemory.h"
#include "support/TableBuilder.h"

namespace km
{
namespace
{

using table::Blob;
using table::RawGuid;

constexpr RawGuid INT_GUID = {0x95, 0x19, 0x07, 0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
constexpr HRESULT NO_MEMORY = HRESULT(0x9811070A);
constexpr GUID OWN_GUID = {7, 0, 0, {}};

template <class Description>
Blob EntryBytesOf(const Description& description)
{
    // The filling makes a byte that `WriteEntry` leaves out show up as a difference from the
    // expected entry.
    Blob bytes(description.GetEntrySize(), 0xEE);
    EXPECT_EQ(description.WriteEntry(bytes), bytes.size());
    return bytes;
}

struct Descriptions : OnRuntimeMemory
{
    const CElementaryTypeDescription integer{"INT", 2, DataTypeCode::INT, 3};
    const CElementaryTypeDescription wide{"LINT", 8, DataTypeCode::LINT};
    const table::Type integerEntry{.name = "INT", .nSize = 2, .nCode = 2, .guid = INT_GUID};
};

TEST_F(Descriptions, ArraysNameTheirTrueBoundsAndDeriveAGuidFromElementaryTypesOnly)
{
    table::Type expected = table::Array("ARRAY [1..260] OF INT", "INT", 520, {{1, 260}});
    expected.nCode = 2;
    expected.guid = RawGuid{0x95, 0x19, 0x07, 0x18, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 1, 3};
    const CArrayDescription row(nullptr, integer, 260, 1);
    EXPECT_EQ(EntryBytesOf(row), expected.Encode());
    EXPECT_EQ(CArrayDescription(nullptr, row, 2).Guid(), GUID{});
    // A GUID that is passed in is kept, even where one could be derived from INT.
    EXPECT_EQ(CArrayDescription("Own", integer, 2, 0, OWN_GUID).Guid(), OWN_GUID);

    // Counts 3 and 4 from the lower bounds -2 and 5 give -2..0 and 5..8, in 3 * 4 * 2 = 24 bytes.
    expected = table::Array("ARRAY [-2..0, 5..8] OF INT", "INT", 24, {{-2, 3}, {5, 4}});
    expected.nCode = 2;
    EXPECT_EQ(EntryBytesOf(CArray2Description(nullptr, integer, 3, -2, 4, 5)), expected.Encode());
}

TEST_F(Descriptions, AStructureHoldsItsMembersThenItsGuidAndAttributes)
{
    const DescriptionAttribute unit[] = {{"unit", "mm"}};
    const DescriptionEnumItem items[] = {{"Off", 0}, {"All", 0xFFFFFFFF}};
    const CMemberDescription members[] = {{"a", integer, 0, 0x100, "first"},
                                          {"b", wide, 2, 0, nullptr, unit, items}};

    table::Type b{"b", "LINT", 8, 2, 0x3, 20};
    b.attributes = {{"unit", "mm"}};
    b.enumValues = {{"Off", 0}, {"All", 0xFFFFFFFF}};
    // The description is given size 0 and must come out with 10, where `b` ends: offset 2 plus 8
    // bytes.
    table::Type expected = table::Struct(
        "S", 10,
        {{.name = "a", .base = "INT", .nSize = 2, .nFlags = 0x3, .nCode = 2, .comment = "first"}, b});
    expected.guid = RawGuid{7};
    expected.attributes = b.attributes;
    EXPECT_EQ(EntryBytesOf(CStructDescription("S", OWN_GUID, members, 0, 0, nullptr, unit)),
              expected.Encode());
}

TEST_F(Descriptions, ABlockHoldsEachTypeOnceByName)
{
    const CPointerDescription pointer(nullptr, wide);
    const CReferenceDescription reference(nullptr, wide);
    const CDataItemDescription alias("Count", integer);
    const DescriptionAttribute hidden[] = {{"hide", nullptr}};
    CSymbolDescription count("M.", "n", &alias, 0x4020, 2, 0x20, "parts");
    count.SetAttributes(hidden);
    const CSymbolDescription p("M.", "p", &pointer, 0x4020, 8);
    const CSymbolDescription r(nullptr, "r", &reference, 0x4020, 16, 0x4);
    // Without a type there is neither type name nor size, and the flags 0x1008 are expected to
    // come out as 0.
    const CSymbolDescription bare("", "bare", nullptr, 1, 2, 0x1008);
    // The symbols keep this order in the block, while the types come out sorted by name, with one
    // LINT for both the pointer and the reference.
    const CSymbolDescription* const symbols[] = {&r, &count, &p, &bare};

    const uint32_t nPointer = sizeof(void*);
    const table::Table expected{{{"r", "REFERENCE TO LINT", 0x4020, 16, nPointer, 0x4, 20},
                                 {"M.n", "Count", 0x4020, 2, 2, 0x20, 2, {{"hide", ""}}, INT_GUID, "parts"},
                                 {"M.p", "POINTER TO LINT", 0x4020, 8, nPointer, 0, 20},
                                 {"bare", "", 1, 2, 0, 0, 0}},
                                {{"Count", "INT", 2, 0, 0x3, 2},
                                 integerEntry,
                                 table::Elementary("LINT", 8, 20),
                                 {"POINTER TO LINT", "LINT", nPointer, 0, 0x1, 20},
                                 {"REFERENCE TO LINT", "LINT", nPointer, 0, 0x1, 20}},
                                0,
                                1};
    void* pBlock = nullptr;
    ASSERT_EQ(BuildSymbolBlock(symbols, &pBlock), S_OK);
    // `BuildSymbolBlock` reports no size, so as many bytes are compared as are expected.
    const auto* pBytes = static_cast<const uint8_t*>(pBlock);
    EXPECT_EQ(Blob(pBytes, pBytes + expected.Download().size()), expected.Download());
    OsMemFree(pBlock);
}

TEST_F(Descriptions, CollectingEndsAtATypeThatPointsToItselfAndCanSkipElementaryTypes)
{
    // Node leads to a pointer and the pointer back to Node. Initialisation follows the order of
    // declaration: `next` needs a finished `node` and `members` a finished `next`, while `node`
    // takes the address of `members` before they are built and is therefore told its size, 16.
    struct List
    {
        const CDataTypeDescription& value;
        CStructDescription node{"Node", {}, {&members[0], 2}, 16};
        CPointerDescription next{nullptr, node};
        CMemberDescription members[2] = {{"next", next, 0}, {"value", value, 8}};
    } list{integer};

    for (const bool bSkipElementary : {false, true})
    {
        TypeCollection types;
        types.Collect(list.node, bSkipElementary);
        // Node, POINTER TO Node and INT make three; INT is the one skipped.
        EXPECT_EQ(types.Types().size(), bSkipElementary ? 2u : 3u);
    }
}

TEST_F(Descriptions, NoBlockIsBuiltWithoutMemoryForAnyPartOfIt)
{
    EXPECT_EQ(BuildSymbolBlock({}, nullptr), E_POINTER);
    // The generated name, the collection, the block.
    for (const uint64_t nGranted : {0, 1, 2})
    {
        runtime.allocator.FailOnce(nGranted);
        // Built after `FailOnce`, because its generated name makes the first request.
        const CPointerDescription pointer(nullptr, integer);
        EXPECT_EQ(pointer.Name(), nGranted == 0 ? "" : "POINTER TO INT");
        const CSymbolDescription symbol("", "p", &pointer, 1, 0);
        const CSymbolDescription* const symbols[] = {&symbol};
        // Starts out non-null, so that the last check proves that a failed build clears it.
        void* pBlock = this;
        // With nothing granted, the failure is already spent on the name, so the build has to
        // notice the nameless type itself.
        EXPECT_EQ(BuildSymbolBlock(symbols, &pBlock), NO_MEMORY);
        EXPECT_EQ(pBlock, nullptr);
    }
}

} // namespace
} // namespace km
