#include "os/Processor.h"

#include "platform/Interrupts.h"
#include "platform/Processor.h"

#include <gtest/gtest.h>

namespace km
{
namespace
{

using platform::CpuRegister;

TEST(Processor, BitScans)
{
    uint32_t nIndex = 0;
    for (const auto& [nValue, nLowest, nHighest] :
         {std::array{1u, 0u, 0u}, {6u, 1u, 2u}, {0x80000001u, 0u, 31u}, {0x80000000u, 31u, 31u}})
    {
        EXPECT_TRUE(BitScanForward(nIndex, nValue) && nIndex == nLowest) << nValue;
        EXPECT_TRUE(BitScanReverse(nIndex, nValue) && nIndex == nHighest) << nValue;
    }
    EXPECT_FALSE(BitScanForward(nIndex, 0));
    EXPECT_EQ(nIndex, 31u);
    EXPECT_FALSE(BitScanReverse(nIndex, 0));
    EXPECT_EQ(nIndex, 0u);
}

TEST(Processor, TheCycleCounterIsEnabledByItsUseAndCounts)
{
    uint32_t nFirst = 0;
    OsReadCycleCounter(nFirst);
    EXPECT_EQ(ReadCpuRegister(CpuRegister::MonitorControl), 1u);
    EXPECT_EQ(ReadCpuRegister(CpuRegister::CountEnableSet), 0x80000001u);

    uint32_t nLater = nFirst;
    for (int i = 0; i < 100'000'000 && nLater == nFirst; ++i)
        OsReadCycleCounter(nLater);
    EXPECT_NE(nLater, nFirst);
}

TEST(Processor, ProtectedAccessRestoresTheProcessorState)
{
    WriteCpuRegister(CpuRegister::DomainAccess, 0x55);
    uint32_t nWord = 0;
    uint32_t nRead = 0;
    OsWriteProtectedWord(&nWord, 7);
    OsSyncCacheLine(&nWord);
    OsReadProtectedWord(&nWord, nRead);
    EXPECT_EQ(nRead, 7u);
    EXPECT_EQ(ReadCpuRegister(CpuRegister::DomainAccess), 0x55u);
    EXPECT_FALSE(platform::InterruptsMasked());
}

TEST(Processor, ABreakResumesFromTheFrame)
{
    static uintptr_t nResumeAt;
    platform::SetBreakHandler([](platform::BreakFrame* pFrame) {
        nResumeAt = pFrame->registers[platform::BreakFrame::PC];
        pFrame->registers[0] = 42;
    });
    OsBreakHook();
    EXPECT_NE(nResumeAt, 0u);
#ifdef __arm__
    uint32_t (*volatile pReturningR0)() = reinterpret_cast<uint32_t (*)()>(OsBreakHook);
    EXPECT_EQ(pReturningR0(), 42u);
#endif

    nResumeAt = 0;
    platform::SetBreakHandler(nullptr);
    OsBreakHook();
    EXPECT_EQ(nResumeAt, 0u);
}

} // namespace
} // namespace km
