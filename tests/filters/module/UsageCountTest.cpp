#include "filters/module/AreaObject.h"

#include <barrier>
#include <thread>

namespace km
{
namespace
{

using enum ObjState;
using UsageCountTest = WithAreaObject;

TEST_F(UsageCountTest, LastUserCompletesTheStopToTheLatestTarget)
{
    int nHookCalls = 0;
    object->onStopPending = [&] { ++nHookCalls; };
    object->SetObjectId(0x01010010);
    const auto objectsBefore = runtime.objectServer.ObjectIds();
    Walk(OP);
    ASSERT_EQ(object->TryLockOp(), S_OK);

    EXPECT_EQ(Walk(SAFEOP), S_OK);
    EXPECT_EQ(object->TryLockOp(), S_OK);
    EXPECT_EQ(Walk(ObjState(0)), S_OK);
    EXPECT_EQ(nHookCalls, 2);
    EXPECT_EQ(object->UnlockOp(), S_OK);
    EXPECT_EQ(object->State(), OP);
    EXPECT_EQ(object->UnlockOp(), S_OK);
    EXPECT_EQ(object->State(), INIT);
    EXPECT_EQ(object->steps, "OS SP PI ");
    EXPECT_EQ(runtime.objectServer.ObjectIds(), objectsBefore);

    // Nothing of that stop is left over, and one without users needs no hook.
    EXPECT_EQ(Walk(OP), S_OK);
    EXPECT_EQ(Walk(INIT), S_OK);
    EXPECT_EQ(object->State(), INIT);
    EXPECT_EQ(nHookCalls, 2);
}

TEST_F(UsageCountTest, StopWaitsForTheHookInWhichTheLastUserLeaves)
{
    object->onStopPending = [&] {
        EXPECT_EQ(object->UnlockOp(), S_OK);
        EXPECT_EQ(object->State(), OP);
    };
    Walk(OP);
    object->TryLockOp();
    EXPECT_EQ(Walk(PREOP), S_OK);
    EXPECT_EQ(object->steps, "OS SP ");
}

TEST_F(UsageCountTest, RunningStopTakesALowerTargetOverAndRefusesAHigherOne)
{
    object->onLeavingOp = [&] {
        EXPECT_EQ(object->LockOp(), ToHResult(OvxError::AccessNotPermitted));
        EXPECT_EQ(Walk(INIT), S_OK);
        EXPECT_EQ(object->State(), SAFEOP);
    };
    Walk(OP);
    object->TryLockOp();
    Walk(SAFEOP);
    object->UnlockOp();
    EXPECT_EQ(object->steps, "OS SP PI ");
}

TEST_F(UsageCountTest, UserWhoComesAndGoesWhileOpIsEnteredLeavesNoCount)
{
    object->onEnteringOp = [&] {
        ASSERT_EQ(object->TryLockOp(), S_OK);
        EXPECT_EQ(object->UnlockOp(), S_OK);
    };
    Walk(OP);
    Walk(INIT);
    EXPECT_EQ(object->State(), INIT);
}

TEST_F(UsageCountTest, UnlockingTooOftenDoesNotBlockTheStop)
{
    Walk(OP);
    for (int i = 0; i < 3; ++i)
        object->UnlockOp();
    EXPECT_EQ(object->TryLockOp(), E_FAIL);
    EXPECT_EQ(Walk(INIT), S_OK);
    EXPECT_EQ(object->steps, "OS SP PI ");
}

TEST_F(UsageCountTest, NoThreadGetsALockOutsideOp)
{
    Walk(SAFEOP);
    std::atomic<int> nLocks = 0;
    const auto tryOften = [&] {
        for (int i = 0; i < 100'000; ++i)
            nLocks += object->TryLockOp() == S_OK;
    };
    {
        const std::jthread first(tryOften), second(tryOften);
    }
    EXPECT_EQ(nLocks, 0);
    EXPECT_EQ(Walk(OP), S_OK);
}

TEST_F(UsageCountTest, StopsThatRaceTheLastUsersCompleteExactlyOnce)
{
    constexpr int ROUNDS = 1000;
    std::barrier together(3);
    const auto user = [&] {
        for (int i = 0; i < ROUNDS; ++i)
        {
            together.arrive_and_wait();
            object->UnlockOp();
            for (int nVisit = 0; nVisit < i % 20 && object->TryLockOp() == S_OK; ++nVisit)
            {
                EXPECT_EQ(object->State(), OP);
                object->UnlockOp();
            }
            together.arrive_and_wait();
        }
    };
    const std::jthread first(user), second(user);

    for (int i = 0; i < ROUNDS; ++i)
    {
        EXPECT_EQ(Walk(OP), S_OK);
        object->TryLockOp();
        object->TryLockOp();
        together.arrive_and_wait();
        EXPECT_EQ(Walk(SAFEOP), S_OK);
        EXPECT_EQ(Walk(INIT), S_OK);
        together.arrive_and_wait();
        EXPECT_EQ(std::exchange(object->steps, ""), "OS SP PI ");
    }
}

} // namespace
} // namespace km
