#include "os/LockedArray.h"

#include "support/Connected.h"

#include <thread>
#include <vector>

namespace km
{
namespace
{

using LockedArray = Connected;
using Ints = std::vector<int>;

Ints Items(const CLockedArray<int>& array)
{
    return {array.begin(), array.end()};
}

TEST_F(LockedArray, GrowsInSteps)
{
    const int cases[][4] = {
        {1, 0, 2, 5}, {3, 0, 10, 10}, {80, 0, 81, 90}, {16000, 0, 16001, 17024}, {8, 2, 9, 10}};
    for (const auto& [nFirst, nGrowBy, nSecond, nCapacity] : cases)
    {
        CLockedPtrArray<> array;
        ASSERT_TRUE(array.SetSize(nFirst, nGrowBy) && array.SetSize(nSecond));
        EXPECT_EQ(array.GetCapacity(), nCapacity);
        EXPECT_TRUE(array.FreeExtra());
        EXPECT_EQ(array.GetCapacity(), nSecond);
    }
}

TEST_F(LockedArray, EditsOrRefusesWithoutAChange)
{
    CLockedArray<int> array, copy;
    ASSERT_TRUE(array.SetAtGrow(0, 1) && array.InsertAt(2, 2) && array.InsertAt(1, 7, 2));
    EXPECT_EQ(Items(array), (Ints{1, 7, 7, 0, 2}));
    ASSERT_TRUE(array.RemoveAt(2, 2) && copy.Copy(array) && array.InsertArray(1, array));
    EXPECT_EQ(Items(array), (Ints{1, 1, 7, 2, 7, 2}));
    EXPECT_EQ(copy.Append(copy), 3);
    EXPECT_EQ(Items(copy), (Ints{1, 7, 2, 1, 7, 2}));

    runtime.allocator.FailFrom();
    EXPECT_FALSE(array.SetAt(-1, 9) || array.SetAt(6, 9) || array.SetAtGrow(-1, 9) ||
                 array.SetAtGrow(INT32_MAX, 9));
    EXPECT_FALSE(array.SetAtGrow(50, 9) || array.InsertAt(0, 9, 50) || array.InsertAt(0, 9, -1));
    EXPECT_FALSE(array.RemoveAt(5, 2) || array.RemoveAt(-1) || array.SetSize(-1));
    EXPECT_EQ(array.Append(copy), -1);
    EXPECT_EQ(array.GetAt(-1) + array.GetAt(6), 0);
    EXPECT_EQ(Items(array), (Ints{1, 1, 7, 2, 7, 2}));
}

TEST_F(LockedArray, EntriesKeepTheirBuffersUntilRemoved)
{
    CLockedEntryArray<HeapString> array;
    const size_t nBlocks = runtime.allocator.LiveBlocks();
    ASSERT_TRUE(array.SetSize(2) && AllocHeapString(array[0], "a") && AllocHeapString(array[1], "b"));
    runtime.allocator.FailOnce();
    ASSERT_TRUE(array.SetSize(3) && array.RemoveAt(0));
    EXPECT_STREQ(array[0].data(), "b");
    EXPECT_EQ(runtime.allocator.LiveBlocks(), nBlocks + 1);
    ASSERT_TRUE(array.SetSize(0));
    EXPECT_EQ(runtime.allocator.LiveBlocks(), nBlocks);
    EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
}

TEST_F(LockedArray, GrowthLosesNoStoreInEitherLockMode)
{
    for (const bool bAsDevice : {false, true})
    {
        RunAsDevice = bAsDevice;
        CLockedArray<int> array;
        RunAsDevice = false;
        ASSERT_TRUE(array.SetSize(300, 1));
        std::thread writer([&] {
            for (int i = 0; i < 300; ++i)
                array.SetAt(i, 1);
        });
        for (int i = 300; i < 600; ++i)
            EXPECT_TRUE(array.SetAtGrow(i, 1));
        writer.join();
        EXPECT_EQ(Items(array), Ints(600, 1));
    }
}

} // namespace
} // namespace km
