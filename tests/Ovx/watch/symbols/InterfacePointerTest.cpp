#include "kmfilter/FrameworkRoot.h"
#include "support/WatchFixture.h"

#include <string>

namespace km
{
namespace
{

using enum OvxError;
using table::Member;
using table::Table;

constexpr uint32_t P = sizeof(void*);
constexpr uint32_t SLOT_GROUP = 0x5000;
constexpr size_t SLOTS = 17;

/// Counts what is done to it, and nothing more.
struct Counted : IFrameworkRoot
{
    uint32_t AddRef() override { return ++nAddRefs; }
    HRESULT QueryInterface(const GUID*, void**) override { return E_NOINTERFACE; }
    uint32_t Release() override { return ++nReleases; }

    uint32_t nAddRefs = 0;
    uint32_t nReleases = 0;
};

/// Maps a row of pointer-wide slots.
struct SlotServer : MachineServer
{
    using MachineServer::MachineServer;

    uint8_t* GetDataAddress(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength) override
    {
        if (nGroup != SLOT_GROUP)
            return MachineServer::GetDataAddress(nGroup, nOffset, nLength);
        if (nOffset >= sizeof(slots))
            return nullptr;
        nLength = std::min<uint32_t>(nLength, sizeof(slots) - nOffset);
        return reinterpret_cast<uint8_t*>(slots.data()) + nOffset;
    }

    std::array<IFrameworkRoot*, SLOTS> slots{};
};

/// "Itf.grid" is an ARRAY [1..3, 0..1] OF ITF in slots 0 to 5, "Itf.holder" a Holder in slots 6 to 15:
/// its pointers lie in slots 7 (a), 9 (inner.p), 13 and 15 (inners[i].p); "skipped" stands for its owner.
Table PointerTable()
{
    const auto inner = [](const char* pName, uint32_t nOffset, uint32_t nFlags = 0) {
        return Member(pName, "Inner", nOffset, 2 * P, nFlags);
    };
    return {{{"Itf.grid", "ARRAY [1..3, 0..1] OF ITF", SLOT_GROUP, 0, 6 * P, 0x10},
             {"Itf.holder", "Holder", SLOT_GROUP, 6 * P, 10 * P}},
            {{"ITF", "", P},
             table::Array("ARRAY [1..3, 0..1] OF ITF", "ITF", 6 * P, {{1, 3}, {0, 2}}),
             {.name = "Inner", .nSize = 2 * P, .nFlags = 0x401, .members = {Member("p", "ITF", P, P, 0x400)}},
             table::Array("ARRAY [0..1] OF Inner", "Inner", 4 * P, {{0, 2}}, 0x400),
             {.name = "Holder",
              .nSize = 10 * P,
              .nFlags = 0x401,
              .members = {Member("a", "ITF", P, P, 0x400), inner("inner", 2 * P),
                          inner("skipped", 4 * P, 0x20000),
                          Member("inners", "ARRAY [0..1] OF Inner", 6 * P, 4 * P)}}}};
}

struct InterfacePointers : WatchFixtureOf<SlotServer>
{
    InterfacePointers()
    {
        for (size_t i = 0; i < SLOTS; ++i)
            server.slots[i] = i == 2 ? nullptr : &objects[i];
    }

    std::vector<uint32_t> ListedSlots()
    {
        std::vector<uint32_t> slots;
        for (const InterfacePointerAddress& address : server.Symbols().pData->interfacePointers)
        {
            EXPECT_EQ(address.nIndexGroup, SLOT_GROUP);
            slots.push_back(address.nIndexOffset / P);
        }
        return slots;
    }

    /// Every object that has been given a reference has had it taken again.
    void ExpectBalanced()
    {
        for (size_t i = 0; i < SLOTS; ++i)
            EXPECT_EQ(objects[i].nAddRefs, objects[i].nReleases) << "slot " << i;
    }

    std::array<Counted, SLOTS> objects;
};

TEST_F(InterfacePointers, AreListedThroughArraysAndMembers)
{
    ASSERT_EQ(Download(PointerTable()), None);
    EXPECT_EQ(ListedSlots(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 7, 9, 13, 15}));

    uint32_t nCount = 1;
    server.CountInterfacePointers(*server.FindDataType("Holder"), nullptr, nCount);
    EXPECT_EQ(nCount, 5u);
    const TypeDescriptor& grid = *server.FindDataType("ARRAY [1..3, 0..1] OF ITF");
    nCount = 0;
    server.CountInterfacePointerArray(grid, grid.Dimensions(), 1, nCount);
    EXPECT_EQ(nCount, 2u) << "the last dimension alone";
    for (const Counted& object : objects)
        EXPECT_EQ(object.nAddRefs + object.nReleases, 0u) << "a full download touches none";
}

TEST_F(InterfacePointers, AnOnlineChangeMovesOneReferenceEach)
{
    ASSERT_EQ(Download(PointerTable()), None);
    Table change = PointerTable();
    change.nFlags = 0x1;
    ASSERT_EQ(Download(change), None);
    for (const uint32_t nSlot : {0, 5, 7, 9, 13, 15})
        EXPECT_EQ(objects[nSlot].nAddRefs, 1u) << nSlot;
    EXPECT_EQ(objects[11].nAddRefs, 0u) << "the skipped member's pointer";
    ExpectBalanced();
}

TEST_F(InterfacePointers, AChangeRefusedForLackOfMemoryTouchesNone)
{
    // A reference once given up may have ended its object, so a change that is undone must give up none.
    client.SetPatience({}); // An answer without packet memory never comes.
    Table change = PointerTable();
    change.nFlags = 0x1;
    ASSERT_EQ(Download(PointerTable()), None);
    Handle("Itf.holder.a"); // Carried over by its path, which takes memory.
    const auto touches = [&] {
        std::vector<uint32_t> counts;
        for (const Counted& object : objects)
            counts.push_back(object.nAddRefs + object.nReleases);
        return counts;
    };
    for (uint64_t nGranted = 0;; ++nGranted)
    {
        SCOPED_TRACE(nGranted);
        const std::vector<uint32_t> before = touches();
        const uint64_t nStart = runtime.allocator.Requests();
        runtime.allocator.FailOnce(nGranted);
        const OvxError result = Download(change);
        runtime.allocator.StopFailing();
        if (result == NoMemory)
        {
            EXPECT_EQ(touches(), before);
        }
        if (runtime.allocator.Requests() - nStart <= nGranted)
            break;
    }
    ExpectBalanced();
}

TEST_F(InterfacePointers, AGroupTakesAReferenceUntilItGoes)
{
    ASSERT_EQ(Download(PointerTable()), None);
    const table::Blob group = Table{{{"Grp.itf", "ITF", SLOT_GROUP, 16 * P, P, 0x10}}}.Download();
    const auto* pGroup = reinterpret_cast<const SymbolBlockHeader*>(group.data());
    ASSERT_EQ(server.AddSymbolDataGroup(pGroup), S_OK);
    EXPECT_EQ(objects[16].nAddRefs, 1u);
    EXPECT_EQ(objects[16].nReleases, 0u);
    EXPECT_EQ(objects[0].nAddRefs, 1u);
    ASSERT_EQ(server.RemoveSymbolDataGroup(pGroup), S_OK);
    EXPECT_EQ(objects[0].nAddRefs, 2u);
    ExpectBalanced();
}

TEST_F(InterfacePointers, AreReleasedOnRequestAndCleared)
{
    EXPECT_EQ(server.ReleaseInterfacePointers(true), S_OK);
    ASSERT_EQ(Download(PointerTable()), None);
    objects[15].nReleases = 6;
    EXPECT_EQ(server.ReleaseInterfacePointers(false), HRESULT(7));
    EXPECT_EQ(objects[0].nReleases, 1u);
    EXPECT_EQ(server.slots[0], &objects[0]);
    server.ReleaseInterfacePointers(true);
    EXPECT_EQ(objects[0].nReleases, 2u);
    for (const uint32_t nSlot : {0, 7, 15})
        EXPECT_EQ(server.slots[nSlot], nullptr);
    EXPECT_EQ(server.slots[11], &objects[11]);
    server.ReleaseInterfacePointers(true);
    EXPECT_EQ(objects[0].nReleases, 2u) << "nothing is left to release";
}

/// Six levels of structures, each with a hundred members of the next, which all claim to hold pointers: a
/// trillion members to visit, and not one pointer among them.
Table NestedBoxes()
{
    constexpr int LEVELS = 6;
    Table table{{{"Big.nest", "Box0", SLOT_GROUP, 0, 4}}, {table::Elementary("DINT", 4, 3)}};
    for (int nLevel = 0; nLevel < LEVELS; ++nLevel)
    {
        table::Type box{.name = "Box" + std::to_string(nLevel), .nSize = 4, .nFlags = 0x401};
        const std::string inner = nLevel + 1 == LEVELS ? "DINT" : "Box" + std::to_string(nLevel + 1);
        for (int i = 0; i < 100; ++i)
            box.members.push_back(Member("m" + std::to_string(i), inner, 0, 4));
        table.types.push_back(box);
    }
    return table;
}

TEST_F(InterfacePointers, AnEndlessListIsRefusedAtOnce)
{
    // A billion pointers in 4 GiB, a billion structures that turn out to hold none, four billion rows of a
    // dimension without elements, or a trillion members: each would keep the server walking for seconds.
    constexpr uint32_t BILLION = 1'000'000'000;
    const Table pointers{
        {{"Big.itf", "ARRAY [0..999999999] OF ITF", SLOT_GROUP, 0, 4 * BILLION, 0x10}},
        {{"ITF", "", 4}, table::Array("ARRAY [0..999999999] OF ITF", "ITF", 4 * BILLION, {{0, BILLION}})}};
    const Table empty{{{"Big.box", "ARRAY [0..999999999] OF Box", SLOT_GROUP, 0, 4 * BILLION}},
                      {table::Array("ARRAY [0..999999999] OF Box", "Box", 4 * BILLION, {{0, BILLION}}, 0x400),
                       {.name = "Box", .nSize = 4, .nFlags = 0x400, .members = {Member("n", "DINT", 0, 4)}},
                       table::Elementary("DINT", 4, 3)}};
    const Table rows{
        {{"Big.rows", "ARRAY [0..4294967294, 0..*] OF ITF", SLOT_GROUP, 0, UINT32_MAX, 0x10}},
        {{"ITF", "", 4},
         table::Array("ARRAY [0..4294967294, 0..*] OF ITF", "ITF", UINT32_MAX, {{0, UINT32_MAX}, {0, 0}})}};
    for (const Table& table : {pointers, empty, rows, NestedBoxes()})
        EXPECT_EQ(Download(table), NoMemory);
}

} // namespace
} // namespace km
