/*
 * Checks how a server takes in a table of symbols and types and how it answers requests about it.
 * The tests download a table, or one that must be refused, and compare uploads, lookups by name
 * and reads through handles with bytes that the table itself encodes. Handles are taken before a
 * refused download to show that it changes nothing, while a good download comes last there because
 * it ends the older handles. Expected values follow from entry sizes and member offsets, so
 * changing a table means working them out again.
 */
#include "support/WatchFixture.h"

namespace km
{
namespace
{

using table::Blob;
using TableRequests = WatchFixture;

/// Three symbols whose entries take 40, 50 and 60 bytes.
table::Table ThreeSymbols()
{
    // An entry takes 34 bytes besides its comment, so comments of 6, 16 and 26 characters give the
    // three sizes. Together they are 150 bytes, with entries starting at 0, 40 and 90, and the
    // upload cases below depend on these positions.
    return {{{.name = "a", .comment = std::string(6, '.')},
             {.name = "b", .comment = std::string(16, '.')},
             {.name = "c", .comment = std::string(26, '.')}}};
}

TEST_F(TableRequests, AClientGetsBackWhatItDownloaded)
{
    const table::Table table = machine::Table();
    ASSERT_EQ(Download(table), OvxError::None);
    EXPECT_EQ(ReadAt(0xF00B, 0, 100000).data, table.SymbolBytes());
    EXPECT_EQ(ReadAt(0xF00E, 0, 100000).data.size(), table.TypeBytes().size());
    // With 63 bytes the answer is the counts and one more word. The long form needs 64, which the
    // version test asks for.
    EXPECT_EQ(ReadAt(0xF00F, 0, 63).data, table.Counts().U32(0));
    EXPECT_EQ(ReadAt(0xF00C, 0, 9).data, Blob().U32(table.symbols.size()).U32(table.SymbolBytes().size()));

    const Blob point = table.types[0].Encode();
    EXPECT_EQ(Ask(0xF011, "POINT", 1000).data, point);
    // A buffer of exactly 4 bytes is answered with the size of the entry. One of 5 bytes is
    // refused, being still too small for the entry itself.
    EXPECT_EQ(Ask(0xF011, "Point", 4).As<uint32_t>(), point.size());
    EXPECT_EQ(Ask(0xF011, "Point", 5).result, OvxError(0x705));
    EXPECT_EQ(Ask(0xF011, "Nothing", 1000).result, OvxError(0x710));
}

TEST_F(TableRequests, UploadsComeWholeSinglyOrInPieces)
{
    // This must run before the first download, as it shows the answer of a server that has no
    // table yet.
    EXPECT_EQ(ReadAt(0xF00B, 0, 150).result, OvxError(0x710));
    const Blob entries = ThreeSymbols().SymbolBytes();
    ASSERT_EQ(Download(ThreeSymbols()), OvxError::None);
    // Offset 0 asks for everything and a small offset for one entry counted from 1, so 2 gives
    // bytes 40 to 90. With the top bit set, the rest is a start index counted from 0, and whole
    // entries are sent while they fit: 95 bytes take 40 + 50 = 90, and 39 bytes take none and are
    // refused. Index 3 equals the number of symbols and is refused, whereas 4 succeeds without
    // data in both forms.
    const struct
    {
        // The expected data is the range from nFrom to nTo of the encoded entries. Both stay 0 for
        // a refusal, so a refused answer must also be empty.
        uint32_t nOffset, nLength, nResult, nFrom = 0, nTo = 0;
    } cases[] = {{0, 150, 0, 0, 150},
                 {0, 149, 0x705},
                 {2, 50, 0, 40, 90},
                 {2, 49, 0x705},
                 {4, 99, 0},
                 {0x80000000, 95, 0, 0, 90},
                 {0x80000000, 39, 0x705},
                 {0x80000002, 60, 0, 90, 150},
                 {0x80000003, 99, 0x705},
                 {0x80000004, 99, 0}};
    for (const auto& c : cases)
    {
        const host::Answer answer = ReadAt(0xF00B, c.nOffset, c.nLength);
        EXPECT_EQ(answer.result, OvxError(c.nResult)) << c.nOffset;
        EXPECT_EQ(answer.data, Blob(entries.begin() + c.nFrom, entries.begin() + c.nTo)) << c.nOffset;
    }
}

TEST_F(TableRequests, ARefusedDownloadLeavesTheHandlesWorking)
{
    ASSERT_EQ(Download(), OvxError::None);
    const uint32_t nHandle = Handle("Main.point.y");
    memory.point.y = 7;

    const Blob good = ThreeSymbols().DownloadV3();
    Blob version2 = good;
    version2[0] = 2;
    EXPECT_EQ(WriteAt(0xF00D, 0, Blob().Zeros(23)), OvxError(0x706));
    // 0xFFFFFFF0 + 0x10 wraps to 0 in 32 bits, and nothing follows these 24 bytes, so a wrapped
    // sum would look like a matching length.
    EXPECT_EQ(WriteAt(0xF00D, 0, Blob().U32(1).U32(0xFFFFFFF0).U32(1).U32(0x10).Zeros(8)), OvxError(0x70A));
    EXPECT_EQ(WriteAt(0xF00D, 0, Blob().Zeros(16).U32(0xFFFFFFFF).U32(0)), OvxError(0x70A));
    // The length must match to the byte: a download cut to 63 bytes is refused, and so is the
    // complete one with a single byte added.
    EXPECT_EQ(WriteAt(0xF01C, 0, Bytes(good).first(63)), OvxError(0x705));
    EXPECT_EQ(WriteAt(0xF01C, 0, version2), OvxError(0x706));
    EXPECT_EQ(WriteAt(0xF01C, 0, Blob(good).U8(0)), OvxError(0x705));
    EXPECT_EQ(Get<int32_t>(nHandle), 7);

    EXPECT_EQ(WriteAt(0xF01C, 0, good), OvxError::None);
    // Once a table has been accepted, a handle from the earlier one is no longer valid, even
    // though its variable still exists in memory.
    EXPECT_EQ(Read(nHandle, 4).result, OvxError(0x711));
}

/// "s", a 16-byte structure over "Main.text", with these members, and the 8-byte structure "Inner".
table::Table SixteenBytes(std::vector<table::Type> members, std::vector<table::Type> more = {})
{
    using namespace table;
    // The structure under test stays first, because a failing check prints the name of the first
    // member of types[0].
    std::vector<Type> types = {Struct("S", 16, members), Struct("Inner", 8, {Member("b", "DINT", 4, 4)}),
                               Elementary("DINT", 4, 3), Elementary("BIT", 1, 33)};
    // BIT has to be the last type at this point, so the flag is set before `more` is appended.
    // Members of this type count their offset and size in bits.
    types.back().nFlags |= 0x20;
    types.insert(types.end(), more.begin(), more.end());
    return {{{"s", "S", machine::MEMORY_GROUP, offsetof(machine::Variables, text), 16}}, types};
}

TEST_F(TableRequests, ADownloadWhosePartsLeaveTheirPlaceIsRefused)
{
    using namespace table;
    ASSERT_EQ(Download(), OvxError::None);
    const uint32_t nStatic = Handle("Main.counter");
    const uint32_t nDynamic = Handle("Main.point.y");
    memory.counter = 5;
    memory.point.y = 7;

    // Both members fit the 16 bytes by their own size, and only what lies inside them does not.
    // The nested "z" ends at 8 + 4 = 12 in an 8-byte member, and three elements of 8 bytes need
    // 24.
    Type inlineOutside = Member("i", "Inner", 8, 8);
    inlineOutside.members = {Member("z", "DINT", 8, 4)};
    Type elementsOutside = Member("rows", "Inner", 0, 16);
    elementsOutside.dimensions = {{0, 3}};
    const Type bigArray = Array("ARRAY [0..2] OF Inner", "Inner", 16, {{0, 3}});
    // 0x80000000 squared is 2^62 elements, and times 8 bytes that is 2^65, which wraps to 0 even
    // in 64 bits. The product has to be checked before it can wrap.
    const Type wideArray =
        Array("ARRAY [0..1, 0..1] OF Inner", "Inner", 16, {{0, 0x80000000}, {0, 0x80000000}});
    // The plain members break the limit of 16 bytes in different ways: 13 + 4 is 17, 0xFFFFFFFC +
    // 8 wraps to 4, and the low 16 bits of 0x10000C are a harmless-looking 12. Bits end at 128, so
    // two bits from 127 are one too many. "Inner" at 12 fails even with a stated size of 4, since
    // its type takes 8.
    const Table bad[] = {
        SixteenBytes({Member("x", "DINT", 16, 4)}),
        SixteenBytes({Member("x", "DINT", 0x10000C, 4)}),
        SixteenBytes({Member("x", "DINT", 13, 4)}),
        SixteenBytes({Member("x", "DINT", 0xFFFFFFFC, 8)}),
        SixteenBytes({Member("x", "BIT", 127, 2, 0x20)}),
        SixteenBytes({Member("x", "BIT", 0xFFFFFFFF, 2, 0x20)}),
        SixteenBytes({Member("i", "Inner", 12, 8)}),
        SixteenBytes({Member("i", "Inner", 12, 4)}),
        SixteenBytes({inlineOutside}),
        SixteenBytes({elementsOutside}),
        SixteenBytes({Member("a", bigArray.name, 0, 16)}, {bigArray}),
        SixteenBytes({Member("a", wideArray.name, 0, 16)}, {wideArray}),
        {{}, {Struct("Empty", 0, {Member("x", "DINT", 0, 4)})}},
    };
    for (const Table& table : bad)
    {
        EXPECT_EQ(Download(table), OvxError::NoMemory) << table.types[0].members[0].name;
        // The same table must also be refused with nFlags set to 1, so this way in may not skip
        // the checks.
        Table change = table;
        change.nFlags = 1;
        EXPECT_EQ(Download(change), OvxError::NoMemory);
    }
    // Both handles still read their variables after all the refusals, and "s" is unknown, so no
    // part of a refused table was kept.
    EXPECT_EQ(Get<int32_t>(nStatic), 5);
    EXPECT_EQ(Get<int32_t>(nDynamic), 7);
    EXPECT_EQ(TryHandle("s").result, OvxError::SymbolNotFound);
}

TEST_F(TableRequests, PartsThatEndWhereTheirPlaceEndsAreTaken)
{
    using namespace table;
    Type rows = Member("rows", "Inner", 0, 16);
    rows.dimensions = {{0, 2}};
    // Here the limits are met exactly: 12 + 4 is 16, bit 127 is the last of 128, and two rows of 8
    // fill the structure. "Speed" may lie at 0x10000C because of its flag 0x40; the same offset
    // without it is refused above. An open array of size 0 may start right at the end.
    const Table table = SixteenBytes(
        {rows, Member("y", "DINT", 12, 4), Member("last", "BIT", 127, 1, 0x20),
         Member("Speed", "DINT", 0x10000C, 4, 0x40),
         Member("p", "POINTER TO Inner", 16 - POINTER_SIZE, POINTER_SIZE),
         Member("whole", "ARRAY [0..1] OF Inner", 0, 16), Member("any", "ARRAY [1..*] OF Inner", 16, 0)},
        {Array("ARRAY [0..1] OF Inner", "Inner", 16, {{0, 2}}),
         Array("ARRAY [1..*] OF Inner", "Inner", 0, {{1, 0}}), PointerTo("Inner")});
    ASSERT_EQ(Download(table), OvxError::None);
    // The last four bytes lie at offset 12 and read as 0x84332211 in little-endian order. Element
    // 1 starts at 8 and its "b" 4 further on, so three of the paths meet there. Bit 127 is the top
    // bit of byte 15, which is set in 0x84.
    std::memcpy(memory.text, "0123456789ab\x11\x22\x33\x84", 16);
    EXPECT_EQ(Get<uint32_t>(Handle("s.y")), 0x84332211u);
    EXPECT_EQ(Get<uint32_t>(Handle("s.rows[1].b")), 0x84332211u);
    EXPECT_EQ(Get<uint32_t>(Handle("s.whole[1].b")), 0x84332211u);
    EXPECT_EQ(Get<uint8_t>(Handle("s.last")), 1);
}

TEST_F(TableRequests, TheVersionSkipsZeroAndTheExtensionCountsOnlyWhole)
{
    // The version is a single byte. After 255 downloads it is 255, the next one gives 1 instead of
    // 0, and the last one gives 2.
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(Download(ThreeSymbols()), OvxError::None);
    EXPECT_EQ(ReadAt(0xF008, 0, 1).data, Blob{255});

    for (const size_t nFill : {55, 56})
    {
        // The extension is 4 + 4 + 56 = 64 bytes. With 55 it is one byte short and is ignored
        // without an error, so both its words read back as 0. When it is whole, 77 comes back
        // unchanged, but of 0xFE only the bit 2 does.
        ASSERT_EQ(WriteAt(0xF00D, 0, ThreeSymbols().Download().U32(77).U32(0xFE).Zeros(nFill)),
                  OvxError::None);
        const bool bWhole = nFill == 56;
        EXPECT_EQ(ReadAt(0xF00F, 0, 64).data,
                  ThreeSymbols().Counts().Zeros(8).U32(bWhole ? 77 : 0).U32(bWhole ? 2 : 0).Zeros(28));
    }
    EXPECT_EQ(ReadAt(0xF008, 0, 1).data, Blob{2});
}

TEST_F(TableRequests, PathsAreDescribedAsTheTableSpellsThem)
{
    ASSERT_EQ(Download(), OvxError::None);
    const uint32_t nY = offsetof(machine::Variables, point) + 4;
    const table::Symbol member{"Main.point.y", "DINT", 0x4020, nY, 4};
    EXPECT_EQ(Ask(0xF009, "MAIN.POINT.Y", 500).data, member.Encode());
    // What a pointer leads to has no fixed place in the table, so it is described with group
    // 0xF014 and offset 0. BuildSymbolDescriptor refuses the same path below.
    EXPECT_EQ(Ask(0xF009, "Main.pSmall^", 500).data,
              (table::Symbol{"Main.pSmall^", "INT", 0xF014, 0, 2, 0, 2}.Encode()));
    EXPECT_EQ(Ask(0xF009, "Main.counter", 500).data, machine::Symbols()[0].Encode());
    EXPECT_EQ(Ask(0xF009, "Main.point.y", 10).data.size(), 10u);
    EXPECT_EQ(Ask(0xF007, "Main.point.y", 12).data, Blob().U32(0x4020).U32(nY).U32(4));
    EXPECT_EQ(Ask(0xF007, "Main.motor#Add", 12).result, OvxError(0x70E));
    EXPECT_EQ(Ask(0xF007, "Group.arr[2]", 12).result, OvxError(0x70E));
    EXPECT_EQ(Ask(0xF003, "Main.point.y", 19).result, OvxError(0x705));

    uint32_t nLength = 0;
    EXPECT_EQ(server.BuildSymbolDescriptor("Main.point.y", nLength, nullptr), OvxError::None);
    // The decrement happens after the buffer got its full size, so the next call is told one byte
    // too few. That refused call writes the needed length back, which is why the call after it
    // succeeds without setting nLength again.
    Blob entry(nLength--);
    EXPECT_EQ(server.BuildSymbolDescriptor("Main.point.y", nLength, entry.data()), OvxError(0x705));
    EXPECT_EQ(server.BuildSymbolDescriptor("Main.point.y", nLength, entry.data()), OvxError::None);
    EXPECT_EQ(entry, member.Encode());
    EXPECT_EQ(server.BuildSymbolDescriptor("Main.pSmall^", nLength, nullptr), OvxError(0x70E));
    // Checked before the first handle is made, so that the refused 0xF003 request is also shown to
    // leave none behind.
    EXPECT_EQ(server.Symbols().pData->pools.Used(), 0u);

    // The answer is 4 + 4 + 4 + 2 + 6 = 20 bytes, the last 6 being "Point" with its terminator, so
    // 19 were too few above. It names the structure around "y" and not the DINT itself. Asking for
    // the path again must give the same handle.
    const host::Answer withType = Ask(0xF003, "Main.point.y", 20);
    const uint32_t nHandle = Handle("Main.point.y");
    EXPECT_EQ(withType.data, Blob().U32(nHandle).U32(8).U32(0).U16(5).Text("Point"));

    GUID guid{};
    VariableAddress address{};
    EXPECT_EQ(server.GetHandleInfo(Handle("Main.pSmall^"), guid, address), OvxError::None);
    EXPECT_EQ(address.nIndexOffset, 0xFFFFFFFF);
    EXPECT_EQ(address.nSize, 2u);
}

TEST_F(TableRequests, DependenciesEndAtATypeThatPointsToItself)
{
    ASSERT_EQ(Download(), OvxError::None);
    Blob names(100);
    uint32_t nCount = 0;
    uint32_t nLength = 100;
    // "Axis" leads to a pointer to "Axis", so the walk must notice types it has already listed or
    // it would not end. nLength goes in as the buffer size and comes back as the bytes used,
    // including an empty name that closes the list.
    EXPECT_EQ(
        server.GetDependentDataTypes("Axis", false, nCount, nLength, reinterpret_cast<char*>(names.data())),
        OvxError::None);
    names.resize(nLength);
    EXPECT_EQ(names, Blob()
                         .Text("Axis")
                         .Text("Mode")
                         .Text("POINTER TO Axis")
                         .Text("Point")
                         .Text("REFERENCE TO Point")
                         .U8(0));
    // Without a buffer the call only reports count and length. The 6 bytes are "Point" and its
    // terminator, with no closing empty name.
    EXPECT_EQ(server.GetDependentDataTypes("Point", true, nCount, nLength, nullptr), OvxError::None);
    EXPECT_EQ(nCount, 1u);
    EXPECT_EQ(nLength, 6u);
}

} // namespace
} // namespace km
