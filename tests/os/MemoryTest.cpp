#include "os/Memory.h"

#include "host/Runtime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace km
{
namespace
{

struct Memory : testing::Test
{
    void TearDown() override
    {
        EXPECT_EQ(runtime.allocator.LiveBlocks(), 0u);
        EXPECT_EQ(runtime.ForeignReferences(), 0u);
    }

    void Connect() { CountInstanceUp(runtime.router.Root()); }

    host::Runtime runtime;
};

TEST_F(Memory, ABlockGoesBackToWhereItCameFrom)
{
    void* pBefore = OsMemAllocate(10);
    Connect();
    Connect();
    CountInstanceDown();
    void* pDuring = OsMemAllocate(10);
    EXPECT_EQ(runtime.allocator.LiveBlocks(), 1u);
    OsMemFree(OsMemReallocate(pBefore, 100));

    CountInstanceDown();
    void* pAfter = OsMemAllocate(10);
    EXPECT_EQ(runtime.allocator.Requests(), 1u);
    EXPECT_EQ(OsMemQuery(0), -1);
    OsMemFree(pDuring);
    OsMemFree(pAfter);
}

TEST_F(Memory, FollowsWhatTheRouterOffers)
{
    using enum host::Router::AllocatorOffer;
    const struct
    {
        host::Router::AllocatorOffer offer;
        size_t nRuntimeBlocks;
        bool bResizes;
    } cases[] = {{Nothing, 0, true}, {AllocatorOnly, 1, false}, {WithReallocator, 1, true}};

    for (const auto& c : cases)
    {
        runtime.router.SetAllocatorOffer(c.offer);
        Connect();
        void* pBlock = std::memcpy(OsMemAllocate(4), "abc", 4);
        void* pResized = OsMemReallocate(pBlock, 1000);
        EXPECT_EQ(pResized != nullptr, c.bResizes);
        EXPECT_EQ(runtime.allocator.LiveBlocks(), c.nRuntimeBlocks);
        pBlock = pResized ? pResized : pBlock;
        EXPECT_STREQ(static_cast<char*>(pBlock), "abc");
        OsMemFree(pBlock);
        CountInstanceDown();
    }
}

TEST_F(Memory, FailureIsNullAndSizesNeverWrap)
{
    struct Thing : OsAllocated
    {
        int n = 7;
    };

    Connect();
    OsArray<double> array;
    EXPECT_FALSE(array.Allocate(0x20000001));
    EXPECT_FALSE(array.Allocate(0x2000000000000001));
    EXPECT_EQ(OsMemAllocate(UINT32_MAX - 2), nullptr);

    runtime.allocator.FailOnce();
    EXPECT_EQ(std::make_unique<Thing>(), nullptr);
    EXPECT_EQ(std::make_unique<Thing>()->n, 7);
    CountInstanceDown();
}

TEST_F(Memory, TheRuntimeCanFreeABlockMadeForIt)
{
    Connect();
    runtime.allocator.Free(OsMemAllocateForRuntime(5));
    CountInstanceDown();
}

TEST_F(Memory, WaitingForMemoryUsesThePlatformHeapAndGivesUp)
{
    Connect();
    void* pBlock = OsMemAllocateMultiTry(16, 1, 2);
    EXPECT_NE(pBlock, nullptr);
    OsMemFree(pBlock);
    EXPECT_EQ(OsMemAllocateMultiTry(0, 1, 2), nullptr);
    EXPECT_EQ(OsMemAllocateMultiTry(UINT32_MAX, 1, 2), nullptr);
    EXPECT_EQ(runtime.allocator.Requests(), 0u);
    CountInstanceDown();
}

} // namespace
} // namespace km
