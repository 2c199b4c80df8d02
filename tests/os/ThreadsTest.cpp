#include "os/Clock.h"
#include "os/SharedLock.h"
#include "os/TimerThread.h"

#include <gtest/gtest.h>

#include <string>

namespace km
{
namespace
{

TEST(Threads, AWaitEndsWithTheThread)
{
    COsEvent go;
    OsThread thread = OsCreateThread([](void* p) { static_cast<COsEvent*>(p)->WaitInfinite(); }, &go);
    EXPECT_EQ(OsWaitForObject(thread, 1), WaitResult::TimedOut);
    go.Set();
    EXPECT_EQ(OsWaitForObject(thread, WAIT_FOREVER), WaitResult::Signalled);
    EXPECT_EQ(OsWaitForObject(thread, 0), WaitResult::Signalled);
    OsCloseHandle(thread);
    EXPECT_EQ(OsWaitForObject(thread, 0), WaitResult::Failed);
}

TEST(Threads, EventsShareNamesAndKeepTheirResetMode)
{
    COsEvent narrow("W32Evt_\xC3\xA4");
    COsEvent wide(u"W32Evt_\u00E4");
    narrow.Set();
    EXPECT_EQ(wide.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(narrow.Wait(0), WaitResult::TimedOut);
    EXPECT_TRUE(COsEvent(std::string(259, 'a').c_str()).IsValid());
    EXPECT_EQ(COsEvent(std::string(260, 'a').c_str()).WaitInfinite(), WaitResult::Failed);

    COsEventEx manual(true, COsEventEx::MANUAL_RESET);
    manual.Set();
    EXPECT_TRUE(manual.Create(0));
    EXPECT_EQ(manual.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(manual.Wait(0), WaitResult::Signalled);
}

TEST(Threads, InterruptLocksNest)
{
    bool bOuter = false;
    bool bInner = true;
    OsLockInterrupts(bOuter);
    OsLockInterrupts(bInner);
    OsUnlockInterrupts(bInner);
    EXPECT_TRUE(OsInterruptsMasked());
    OsUnlockInterrupts(bOuter);
    EXPECT_TRUE(OsInterruptsEnabled());
}

TEST(Threads, UsersNeverSeeAnOwnerAtWork)
{
    COsSharedLock lock;
    int nValue = 0;
    const auto work = [&] {
        for (int i = 0; i < 200; ++i)
        {
            lock.EnterShared();
            EXPECT_EQ(nValue % 2, 0);
            lock.LeaveShared();
            lock.EnterExclusive();
            ++nValue;
            OsBusyWaitMicroseconds(5);
            ++nValue;
            lock.LeaveExclusive();
        }
    };
    {
        const std::jthread threads[] = {std::jthread(work), std::jthread(work), std::jthread(work)};
    }
    EXPECT_EQ(nValue, 1200);
}

TEST(Threads, TimeElapsesOnlyForwards)
{
    EXPECT_FALSE(OsTimeElapsed(10, 9, 0));
    EXPECT_FALSE(OsTimeElapsed(10, 15, 5));
    EXPECT_TRUE(OsTimeElapsed(UINT64_MAX, 5, 5));
}

/// Slow to build and to destroy, so that a cycle at the wrong time would meet it.
template <class Base>
struct Probe : Base
{
    template <class... Args>
    explicit Probe(Args... args) : Base(args...)
    {
        OsSleep(5);
        bWhole = true;
    }

    ~Probe() override
    {
        bWhole = false;
        OsSleep(5);
    }

    void OnTimer() override
    {
        EXPECT_TRUE(bWhole);
        ticked.Set();
    }

    bool bWhole = false;
    COsEvent ticked;
};

TEST(Threads, APeriodicTimerRunsBetweenStartAndStop)
{
    OsTimer<Probe<COsPeriodicTimer>> timer(1u, false);
    for (int nRound = 0; nRound < 2; ++nRound)
    {
        EXPECT_EQ(timer.ticked.Wait(10), WaitResult::TimedOut);
        timer.Start();
        for (int i = 0; i < 3; ++i)
            timer.ticked.WaitInfinite();
        timer.Stop();
        timer.ticked.Reset();
    }
    EXPECT_GE(timer.GetCycleCount(), 6u);
    timer.Start();
}

TEST(Threads, AOneShotTimerFiresOncePerArming)
{
    OsTimer<Probe<COsOneShotTimer>> timer(1u);
    timer.ticked.WaitInfinite();
    EXPECT_EQ(timer.ticked.Wait(10), WaitResult::TimedOut);
    timer.Rearm(0, 0);
    timer.ticked.WaitInfinite();
    timer.Stop();
    timer.Rearm(0, 0);
    EXPECT_EQ(timer.ticked.Wait(10), WaitResult::TimedOut);
    EXPECT_EQ(timer.GetCycleCount(), 2u);
}

} // namespace
} // namespace km
