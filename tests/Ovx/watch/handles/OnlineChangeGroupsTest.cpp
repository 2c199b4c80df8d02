/*
 * Covers symbol groups that are added to, removed from and replaced in a running server, with or
 * without a downloaded table beside them. A test encodes a small table as a group, hands its
 * header to the server, and then reads through handles, the table's information or whole uploads
 * to see what changed. Names and types of the groups and the table share one index, so the tests
 * look at merging, at refused groups, and at handles taken before a change.
 */
#include "support/WatchFixture.h"

namespace km
{
namespace
{

using enum OvxError;
using table::Member;
using table::Struct;
using table::Table;

constexpr uint32_t MEMORY = machine::MEMORY_GROUP;

/// A group's bytes as the hosting code keeps them: a header, its symbols, then its types.
struct Group
{
    explicit Group(const Table& table) : bytes(table.Download()) {}
    // Points into bytes, so it is good only while the group lives and its bytes stay unchanged in
    // length.
    const SymbolBlockHeader* Header() const
    {
        return reinterpret_cast<const SymbolBlockHeader*>(bytes.data());
    }

    table::Blob bytes;
};

// Two members of 4 bytes in a type of 8. With nSecondOffset 2, b overlaps a and Pair gets another
// layout under the same name.
Table PairGroup(const std::string& symbol, uint32_t nOffset, uint32_t nSecondOffset = 4)
{
    return {{{symbol, "Pair", MEMORY, nOffset, 8}},
            {Struct("Pair", 8, {Member("a", "DINT", 0, 4), Member("b", "DINT", nSecondOffset, 4)}),
             table::Elementary("DINT", 4, 3)}};
}

struct OnlineGroups : WatchFixture
{
    // nOffset counts bytes in the information block: at 0 is the number of symbols, at 8 that of
    // types, at 12 the types' bytes, at 24 the invalid handles.
    uint32_t InfoWord(size_t nOffset) { return Load<uint32_t>(ReadAt(0xF00F, 0, 64).data.data() + nOffset); }

    const Group first{PairGroup("Grp.first", offsetof(machine::Variables, point))};
    const Group second{PairGroup("Grp.second", offsetof(machine::Variables, axis.target))};
};

TEST_F(OnlineGroups, AFirstGroupNeedsNoTableAndStartsAVersion)
{
    ASSERT_EQ(server.AddSymbolDataGroup(first.Header()), S_OK);
    // Without a table to set the capacity, the pool starts with 2048 records.
    EXPECT_EQ(server.Symbols().pData->pools.Capacity(), 2048u);
    memory.point = {3, 4};
    const uint32_t nHandle = Handle("Grp.first.b");
    EXPECT_EQ(nHandle >> 24, 1u);
    EXPECT_EQ(Get<int32_t>(nHandle), 4);
    // The offset changes the encoding's content but not its length, so 0 will do.
    const auto nSymbolBytes = PairGroup("Grp.first", 0).SymbolBytes().size();
    EXPECT_EQ(ReadAt(0xF00C, 0, 8).data, table::Blob().U32(1).U32(nSymbolBytes));

    // After a reset the same group must not bring old handles back.
    server.ResetSymbolData();
    ASSERT_EQ(server.AddSymbolDataGroup(first.Header()), S_OK);
    EXPECT_EQ(Read(nHandle, 4).result, SymbolVersionInvalid);
    EXPECT_EQ(Handle("Grp.first.b") >> 24, 2u);
}

TEST_F(OnlineGroups, GroupsComeAndGoBesideTheTable)
{
    ASSERT_EQ(Download(), None);
    memory.point = {3, 4};
    memory.axis.target = {5, 6};
    const uint32_t nCounter = Handle("Main.counter");
    const uint32_t nOwn = Handle("Main.point.y");
    ASSERT_EQ(server.AddSymbolDataGroup(first.Header()), S_OK);
    ASSERT_EQ(server.AddSymbolDataGroup(second.Header()), S_OK);
    EXPECT_EQ(server.nLockDepth, 0);
    const uint32_t nFirst = Handle("Grp.first.a");
    const uint32_t nSecond = Handle("Grp.second");
    EXPECT_EQ(Get<int32_t>(nFirst), 3);
    EXPECT_EQ(InfoWord(0), machine::Symbols().size() + 2);

    ASSERT_EQ(server.RemoveSymbolDataGroup(first.Header()), S_OK);
    // Handles into the removed group turn inactive; those of the other group and of the table read
    // on.
    EXPECT_EQ(Read(nFirst, 4).result, SymbolNotActive);
    EXPECT_EQ(Get<int32_t>(nSecond), 5);
    EXPECT_EQ(Get<int32_t>(nOwn), 4);
    EXPECT_EQ(Get<int32_t>(nCounter), 0);
    // Only nFirst had a record in the group that left, and it counts until it is released below.
    EXPECT_EQ(InfoWord(24), 1u);
    EXPECT_EQ(server.RemoveSymbolDataGroup(first.Header()), ToHResult(NotFound));

    // A replacement of the same names keeps their handles, and reads where the new group says.
    const Group moved(PairGroup("Grp.second", offsetof(machine::Variables, axes[0].target)));
    memory.axes[0].target = {7, 8};
    ASSERT_EQ(server.ReplaceSymbolDataGroup(second.Header(), moved.Header()), S_OK);
    EXPECT_EQ(Handle("Grp.second"), nSecond);
    EXPECT_EQ(Get<int32_t>(nSecond), 7);
    EXPECT_EQ(Release(nFirst), None);
    EXPECT_EQ(InfoWord(24), 0u);
}

TEST_F(OnlineGroups, SameNamedTypesMergeOnlyWithOneLayout)
{
    ASSERT_EQ(Download(), None);
    const uint32_t nTypes = uint32_t(machine::Types().size());
    ASSERT_EQ(server.AddSymbolDataGroup(first.Header()), S_OK);
    ASSERT_EQ(server.AddSymbolDataGroup(second.Header()), S_OK);
    // DINT is in the table and in both groups, Pair in both groups.
    EXPECT_EQ(InfoWord(8), nTypes + 1);
    const table::Blob pair =
        Struct("Pair", 8, {Member("a", "DINT", 0, 4), Member("b", "DINT", 4, 4)}).Encode();
    uint32_t nBytes = 0;
    for (const table::Type& type : machine::Types())
        nBytes += uint32_t(type.Encode().size());
    EXPECT_EQ(InfoWord(12), nBytes + pair.size());

    // Pair has b at 2 here and at 4 in the index, so the whole group is refused and its symbol
    // must not appear.
    const Group other(PairGroup("Grp.third", 0, 2));
    const uint32_t nHandle = Handle("Grp.first.b");
    EXPECT_EQ(server.AddSymbolDataGroup(other.Header()), E_FAIL);
    EXPECT_EQ(Handle("Grp.first.b"), nHandle);
    EXPECT_EQ(TryHandle("Grp.third").result, SymbolNotFound);
}

TEST_F(OnlineGroups, AGroupWhosePartsLeaveTheirPlaceIsRefused)
{
    ASSERT_EQ(Download(), None);
    ASSERT_EQ(server.AddSymbolDataGroup(first.Header()), S_OK);
    memory.point = {3, 4};
    const uint32_t nHandle = Handle("Grp.first.b");

    // The second names the table's 8-byte Point for a member of 4 bytes.
    const auto holder = [](uint32_t nOffset, uint32_t nSize) {
        return Group(Table{{{"Grp.h", "Holder", MEMORY, 0, 8}},
                           {Struct("Holder", 8, {Member("p", "Point", nOffset, nSize)})}});
    };
    // The first member would end at 4 + 8 = 12 in a Holder of 8 bytes.
    for (const Group& group : {holder(4, 8), holder(4, 4)})
        EXPECT_EQ(server.AddSymbolDataGroup(group.Header()), E_FAIL);
    EXPECT_EQ(Get<int32_t>(nHandle), 4);
    EXPECT_EQ(TryHandle("Grp.h").result, SymbolNotFound);
    // A group's type may name a type of the table. The refused attempts must not have left the
    // name Grp.h behind.
    const Group fitting = holder(0, 8);
    EXPECT_EQ(server.AddSymbolDataGroup(fitting.Header()), S_OK);
}

TEST_F(OnlineGroups, AWholeUploadHoldsTheGroupsEntriesInNameOrder)
{
    const table::Symbol a{.name = "a"}, b{.name = "b"}, c{.name = "c"};
    const table::Type t0 = table::Elementary("T0", 2, 3), t1 = table::Elementary("T1", 4, 3);
    ASSERT_EQ(Download(Table{{a, c}, {t1}}), None);
    const Group group(Table{{b}, {t0, t1}});
    ASSERT_EQ(server.AddSymbolDataGroup(group.Header()), S_OK);

    // The group's b falls between the table's a and c, so the upload cannot be the two blocks one
    // after the other.
    const table::Blob symbols = a.Encode().Append(b.Encode()).Append(c.Encode());
    EXPECT_EQ(ReadAt(0xF00B, 0, 1000).data, symbols);
    EXPECT_EQ(ReadAt(0xF00B, 0, uint32_t(symbols.size()) - 1).result, OvxError(0x705));
    // T1 is in the table and in the group, with one layout, so the index has it once.
    EXPECT_EQ(ReadAt(0xF00E, 0, 1000).data, t0.Encode().Append(t1.Encode()));
}

TEST_F(OnlineGroups, StaticNumbersStopBeforeTheRecordBit)
{
    ASSERT_EQ(server.AddSymbolDataGroup(first.Header()), S_OK);
    memory.point = {3, 4};
    memory.counter = 9;
    const uint32_t nRecord = Handle("Grp.first.b");
    // As after many changes that brought new names; the next number is the last that a symbol may have.
    server.Symbols().nStaticHandleCount = 0x7FFFFF;
    // Grp.p takes 0x7FFFFF. Grp.q would come to 0x800000, whose bit 23 would make it the number of
    // the first record.
    const Group two(Table{{{"Grp.p", "DINT", MEMORY, offsetof(machine::Variables, point.x), 4},
                           {"Grp.q", "DINT", MEMORY, offsetof(machine::Variables, counter), 4}}});
    ASSERT_EQ(server.AddSymbolDataGroup(two.Header()), S_OK);
    const uint32_t nLast = Handle("Grp.p");
    EXPECT_EQ(nLast & 0xFFFFFF, 0x7FFFFFu);
    EXPECT_EQ(Get<int32_t>(nLast), 3);
    // Either no handle or one that reads the counter's 9 will do; 3 or 4 would mean that it
    // reached another variable.
    const host::Answer q = TryHandle("Grp.q");
    EXPECT_TRUE(q.result != None || Get<int32_t>(q.As<uint32_t>()) == 9)
        << "not the record of another handle";
    EXPECT_EQ(Get<int32_t>(nRecord), 4);
}

TEST_F(OnlineGroups, RefusesWhatItCannotTakeAndKeepsTheTable)
{
    // With neither table nor group there is nothing to search, which is told apart from NotFound
    // further down.
    EXPECT_EQ(server.RemoveSymbolDataGroup(first.Header()), ToHResult(NotInitialized));
    Group broken(PairGroup("Grp.broken", 0));
    broken.bytes[4] += 1; // The symbols' bytes no longer add up.
    EXPECT_EQ(server.AddSymbolDataGroup(broken.Header()), E_FAIL);
    EXPECT_FALSE(server.HasSymbolData());

    ASSERT_EQ(Download(), None);
    EXPECT_EQ(server.RemoveSymbolDataGroup(first.Header()), ToHResult(NotFound));
    EXPECT_EQ(server.AddSymbolDataGroup(broken.Header()), E_FAIL);
    // A name that the table already has is refused, and the symbol count stays as it was.
    const Group twice(Table{{{"Main.counter", "DINT", MEMORY, 0, 4}}});
    EXPECT_EQ(server.AddSymbolDataGroup(twice.Header()), E_FAIL);
    EXPECT_EQ(InfoWord(0), machine::Symbols().size());
}

TEST_F(OnlineGroups, ClearingCachesKeepsEveryRoadWorking)
{
    ASSERT_EQ(server.AddSymbolDataGroup(first.Header()), S_OK);
    memory.point = {3, 4};
    const uint32_t nWhole = Handle("Grp.first");
    const uint32_t nMember = Handle("Grp.first.b");
    // Reading first gives both roads, the symbol's and the record's, a chance to keep an address
    // that the clear must drop.
    EXPECT_EQ(Get<int32_t>(nMember), 4);
    // Four bytes of the whole pair are its first member.
    EXPECT_EQ(Get<int32_t>(nWhole), 3);
    server.ClearDataAddressCaches();
    EXPECT_EQ(server.Symbols().pData->Symbols()[0].pDataCache, nullptr);
    EXPECT_EQ(server.OvxGetDynSymbolArrayEntry(nMember)->pDataCache, nullptr);
    EXPECT_EQ(Get<int32_t>(nMember), 4);
}

TEST_F(OnlineGroups, UploadsTheTableWithItsGroupsInNameOrder)
{
    const table::Type dint = table::Elementary("DINT", 4, 3);
    // Zed sorts behind Grp, so the table's own symbol comes last in the merged upload.
    const Table own{{{"Zed.x", "DINT", MEMORY, 0, 4}}, {dint}};
    ASSERT_EQ(Download(own), None);
    ASSERT_EQ(server.AddSymbolDataGroup(first.Header()), S_OK);

    // The group's DINT is the table's, so the types are merged.
    const table::Blob symbols = PairGroup("Grp.first", offsetof(machine::Variables, point)).SymbolBytes();
    const table::Blob types =
        Table{{}, {dint}}.TypeBytes().Append(Table{{}, {PairGroup("", 0).types[0]}}.TypeBytes());
    EXPECT_EQ(ReadAt(0xF00B, 0, 1000).data, table::Blob(symbols).Append(own.SymbolBytes()));
    EXPECT_EQ(ReadAt(0xF00E, 0, 1000).data, types);
    // Room for the group's symbols alone is too little for the merged upload.
    EXPECT_EQ(ReadAt(0xF00B, 0, uint32_t(symbols.size())).result, InvalidSize);

    // Without the group the download is whole again.
    ASSERT_EQ(server.RemoveSymbolDataGroup(first.Header()), S_OK);
    EXPECT_EQ(ReadAt(0xF00B, 0, 1000).data, own.SymbolBytes());
    EXPECT_EQ(ReadAt(0xF00E, 0, 1000).data, own.TypeBytes());
}

} // namespace
} // namespace km
