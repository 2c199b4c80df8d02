#include "Ovx/AssignInterface.h"
#include "Ovx/FixedSlotTable.h"
#include "Ovx/Maps.h"
#include "Ovx/Ring.h"
#include "support/Connected.h"

#include <thread>
#include <vector>

namespace km
{
namespace
{

using Containers = Connected;

struct Host final : IHostInterface
{
    uint32_t AddRef() override { return ++nReferences; }
    uint32_t Release() override
    {
        EXPECT_FALSE(EnableInterrupts()) << "released under a lock";
        return --nReferences;
    }
    HRESULT QueryInterface(const GUID*, void** ppOut) override
    {
        *ppOut = this;
        AddRef();
        return S_OK;
    }
    HRESULT AdjustTime(uint32_t, TimeFile100ns*) override { return S_OK; }
    HRESULT GetObjectByIndexGroup(uint32_t, const GUID*, IFrameworkRoot**) override { return E_NOINTERFACE; }

    uint32_t nReferences = 0;
};

TEST_F(Containers, RingIsBoundedAndKeepsOrderAcrossItsEnd)
{
    CLockedRingQueue<int> ring;
    int items[101]{};
    for (int i = 0; i < 101; ++i)
        EXPECT_EQ(ring.Push(items + i), i < 100);
    EXPECT_EQ(ring.Pop(), items);
    EXPECT_TRUE(ring.Push(items + 100));
    for (int i = 1; i < 101; ++i)
        EXPECT_EQ(ring.Pop(), items + i);
    EXPECT_FALSE(ring.Pop());
}

TEST_F(Containers, PendingMapHoldsTenWithoutMemory)
{
    runtime.allocator.FailFrom();
    CPendingRequestMap<uint32_t> map;
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(map.Insert(5 + 97 * i, i), i < 10);
    std::optional<uint32_t> replaced;
    EXPECT_TRUE(map.Set(102, 42, &replaced));
    EXPECT_EQ(replaced, 1u);
    EXPECT_EQ(map.Remove(102), 42u);
    EXPECT_FALSE(map.Find(102) || map.Remove(102));
    EXPECT_EQ(map.Find(5), 0u);
    EXPECT_TRUE(map.Insert(6, 6));
    EXPECT_EQ(map.GetCount(), 10u);

    CLockedKeyMap<int> starved(10);
    MapCursor cursor;
    EXPECT_FALSE(starved.SetGrowing(1, 1) || starved.Find(1) || starved.Remove(1) || starved.GetNext(cursor));
}

TEST(ByteKeyBucket, TakesTheThirdByteModuloTheBuckets)
{
    const uint8_t key[] = {1, 2, 200, 4};
    EXPECT_EQ(ByteKeyBucket(key, 97), 6u);
    EXPECT_EQ(ByteKeyBucket(key, 256), 200u);
}

TEST_F(Containers, IterationSurvivesRemovals)
{
    CLockedHashMap<GUID, uint32_t> map(6, 3);
    for (uint32_t i = 0; i < 6; ++i)
        ASSERT_TRUE(map.Set({i, 0, 0, {}}, i));
    std::vector<uint32_t> seen;
    for (MapCursor cursor; const auto entry = map.GetNext(cursor);)
    {
        seen.push_back(entry->value);
        map.Remove(entry->key);
        if (entry->value == 0)
            map.Remove({4, 0, 0, {}});
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 0, 1, 5, 2}));
}

TEST_F(Containers, MapGrowsFivefold)
{
    CLockedHashMap<NqlAddr, int> map(4);
    uint16_t nPort = 0;
    for (const uint32_t nCapacity : {4u, 24u, 144u})
    {
        while (map.Set({{{1, 2, 3, 4, 1, 1}}, nPort}, 0))
            ++nPort;
        EXPECT_EQ(map.GetCount(), nCapacity);
        EXPECT_TRUE(map.SetGrowing({{{1, 2, 3, 4, 1, 1}}, nPort}, 0));
    }
}

TEST_F(Containers, ReferencesAreBalancedAndEndOutsideTheLock)
{
    Host host;
    {
        CInterfacePtr<IHostInterface> held;
        EXPECT_TRUE(AssignQueriedInterfaceCopy(held, CInterfacePtr<IFrameworkRoot>(&host)));
        RunAsDevice = true;
        CLockedPtrMap<CInterfacePtr<IHostInterface>> map(1);
        RunAsDevice = false;
        EXPECT_TRUE(map.Set(1, held) && map.Set(1, held) && !map.Set(2, held) && map.SetGrowing(2, held));
        EXPECT_TRUE(map.Find(1) && map.Remove(1));
        EXPECT_EQ(AssignQueriedInterface(held, CInterfacePtr<IFrameworkRoot>()), E_NOINTERFACE);
        EXPECT_EQ(host.nReferences, 1u);
    }
    EXPECT_EQ(host.nReferences, 0u);
}

TEST_F(Containers, SlotTableGivesTheLowestSlot)
{
    CFixedSlotTable table;
    for (int32_t i = 0; i < 101; ++i)
        EXPECT_EQ(table.Claim(i + 10), i < 100 ? i : -1);
    table.ReleaseSlot(1);
    table.ReleaseSlot(100);
    EXPECT_EQ(table.RemoveFirst(), 10);
    EXPECT_EQ(table.RemoveFirst(), 12);
    EXPECT_EQ(table.NextUsedIndex(), 3);
    table.Clear();
    EXPECT_EQ(table.RemoveFirst(), 0);
}

TEST_F(Containers, ThreadsShareThemInEitherLockMode)
{
    for (const bool bAsDevice : {false, true})
    {
        RunAsDevice = bAsDevice;
        CLockedRingQueue<void> ring;
        CLockedKeyMap<uint32_t> map(1);
        CFixedSlotTable table;
        RunAsDevice = false;
        const auto work = [&](uint32_t nFirst) {
            for (uint32_t i = nFirst; i < nFirst + 300; ++i)
            {
                EXPECT_TRUE(ring.Push(&ring) && ring.Pop());
                EXPECT_TRUE(table.Claim(1) >= 0 && table.RemoveFirst() == 1);
                EXPECT_TRUE(map.SetGrowing(i, i, 1) && map.Find(i) == i);
            }
        };
        std::thread other(work, 1000);
        work(0);
        other.join();
        EXPECT_EQ(map.GetCount(), 600u);
    }
}

} // namespace
} // namespace km
