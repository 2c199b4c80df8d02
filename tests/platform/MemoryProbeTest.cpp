#include "platform/MemoryProbe.h"
#include "support/MappedPages.h"

#include <atomic>
#include <thread>

namespace km::platform
{
namespace
{

TEST(MemoryProbe, SaysYesOnlyWhereEveryPageOfTheRangeAllowsIt)
{
    const MappedPages pages({PROT_READ | PROT_WRITE, PROT_READ, PROT_NONE});
    const size_t nPage = pages.PageSize();
    struct Case
    {
        const uint8_t* pStart;
        size_t nLength;
        bool bReadable;
        bool bWritable;
    };
    const Case cases[] = {
        {pages.Page(0), nPage, true, true},
        {pages.EndOf(0, 1), 1, true, true},
        {pages.EndOf(0, 1), 2, true, false}, // Its last byte is read-only.
        {pages.Page(0), 2 * nPage, true, false},
        {pages.Page(1), nPage, true, false},
        {pages.EndOf(1, 1), 2, false, false},
        {pages.Page(0) + 1, 3 * nPage - 1, false, false}, // Only its last page is unmapped.
        {pages.Page(2), 1, false, false},
        {pages.Page(2), 0, true, true},
        {nullptr, 1, false, false},
        {pages.Page(0), SIZE_MAX, false, false}, // Wraps.
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsReadable(c.pStart, c.nLength), c.bReadable)
            << (c.pStart - pages.Page(0)) << "+" << c.nLength;
        EXPECT_EQ(IsWritable(c.pStart, c.nLength), c.bWritable)
            << (c.pStart - pages.Page(0)) << "+" << c.nLength;
    }
}

TEST(MemoryProbe, ChangesNoValueThatAnotherThreadWrites)
{
    const MappedPages pages({PROT_READ | PROT_WRITE});
    auto& counter = *reinterpret_cast<std::atomic<uint8_t>*>(pages.Page(0));
    std::atomic<bool> bDone = false;
    std::thread writer([&] {
        for (int i = 0; i < 100000; ++i)
            counter.fetch_add(1, std::memory_order_relaxed);
        bDone = true;
    });
    while (!bDone)
        EXPECT_TRUE(IsWritable(pages.Page(0), 1));
    writer.join();
    EXPECT_EQ(counter.load(), uint8_t(100000 % 256));
}

TEST(MemoryProbeDeathTest, HandsOtherFaultsOnToTheHandlerBefore)
{
    const MappedPages pages({PROT_NONE});
    EXPECT_FALSE(IsReadable(pages.Page(0), 1));
    EXPECT_DEATH(*reinterpret_cast<volatile uint8_t*>(pages.Page(0)) = 1, "");
}

} // namespace
} // namespace km::platform
