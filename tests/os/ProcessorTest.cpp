#include "os/Processor.h"

#include "platform/Interrupts.h"
#include "platform/Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>

namespace km
{
namespace
{

using platform::CpuRegister;

#ifdef __arm__
constexpr bool IS_ARM = true;
#else
constexpr bool IS_ARM = false;
#endif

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
#ifdef __arm__
    // A core in user mode refuses the accesses, unless the system has opened its monitor, which neither
    // the emulator nor the test machines do.
    EXPECT_FALSE(OsEnableCycleCounter());
    EXPECT_EQ(ReadCpuRegister(CpuRegister::MonitorControl), 0u);
#else
    EXPECT_TRUE(OsEnableCycleCounter());
    EXPECT_EQ(ReadCpuRegister(CpuRegister::MonitorControl), 1u);
    EXPECT_EQ(ReadCpuRegister(CpuRegister::CountEnableSet), 0x80000001u);
#endif

    uint32_t nLater = nFirst;
    for (int i = 0; i < 100'000'000 && nLater == nFirst; ++i)
        OsReadCycleCounter(nLater);
    EXPECT_NE(nLater, nFirst);
}

/// Counts the SIGILLs that reach the handler a program had before the counter was enabled. It takes the
/// signal's information: qemu-arm crashes when a signal arrives while another thread changes its action
/// between the two kinds of handler.
struct FormerHandler
{
    FormerHandler()
    {
        nSignals = 0;
        struct sigaction counting = {};
        counting.sa_sigaction = Count;
        counting.sa_flags = SA_SIGINFO;
        sigemptyset(&counting.sa_mask);
        EXPECT_EQ(sigaction(SIGILL, &counting, &former), 0);
    }
    FormerHandler(const FormerHandler&) = delete;
    FormerHandler& operator=(const FormerHandler&) = delete;
    ~FormerHandler() { sigaction(SIGILL, &former, nullptr); }

    static void Count(int, siginfo_t*, void*) { ++nSignals; }

    static bool IsInstalled()
    {
        struct sigaction now = {};
        sigaction(SIGILL, nullptr, &now);
        return (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == Count;
    }

    static inline std::atomic<int> nSignals;
    struct sigaction former = {};
};

TEST(Processor, EnablingTheCycleCounterLeavesOtherSignalsToTheFormerHandler)
{
    const FormerHandler handler;
    EXPECT_EQ(OsEnableCycleCounter(), !IS_ARM);
    ASSERT_TRUE(handler.IsInstalled());

    std::atomic<bool> bStop = false;
    std::atomic<int> nTries = 0;
    std::thread trier([&] {
        while (!bStop)
        {
            EXPECT_EQ(OsEnableCycleCounter(), !IS_ARM);
            ++nTries;
        }
    });
    // Sent to both threads while one tries: each reaches the former handler, none is taken for a refusal.
    // A signal is sent only when the one before has arrived, as pending ones would merge.
    constexpr int ROUNDS = 500;
    for (int i = 0; i < ROUNDS; ++i)
    {
        const int nCounted = handler.nSignals;
        pthread_kill(trier.native_handle(), SIGILL);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (handler.nSignals == nCounted && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        if (handler.nSignals == nCounted)
        {
            ADD_FAILURE() << "A signal sent to the thread that tries was lost.";
            break;
        }
        raise(SIGILL);
    }
    bStop = true;
    trier.join();
    EXPECT_TRUE(handler.IsInstalled());
    EXPECT_EQ(handler.nSignals, 2 * ROUNDS);
    EXPECT_GT(nTries, 0);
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
