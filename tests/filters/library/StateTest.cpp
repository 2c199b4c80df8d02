#include "ObjectFixture.h"

#include <thread>

namespace km::classes
{
namespace
{

constexpr HRESULT NO_SUCH_AREA = HRESULT(0x9811070B);

struct StateTest : ObjectFixture
{
    bool IsRegistered() const { return std::ranges::count(server.ObjectIds(), OBJECT_ID) != 0; }

    HRESULT Lock() const
    {
        void* pData = nullptr;
        return areas->LockAreaPointer(4, 0, 0, &pData);
    }

    /// The number of wrong answers to many locks from several threads at once.
    int LockFromThreads(HRESULT hrExpected) const
    {
        std::atomic<int> nWrong = 0;
        std::array<std::jthread, 4> threads;
        for (std::jthread& thread : threads)
        {
            thread = std::jthread([&] {
                for (int i = 0; i < 2000; ++i)
                {
                    const CInterfacePtr<IDataAreaAccess> reference = areas;
                    nWrong += Lock() != hrExpected;
                }
            });
        }
        threads = {};
        return nWrong;
    }
};
INSTANTIATE_TEST_SUITE_P(, StateTest, testing::ValuesIn(CLASSES), NameOfClass);

TEST_P(StateTest, WalksAsFarAsTheTargetAsksAndIsRegisteredAboveInit)
{
    const std::pair<int32_t, ObjState> walks[] = {
        {1, INIT},  {8, OP},   {8, OP},     {1, INIT}, {2, PREOP}, {4, SAFEOP}, {8, OP},    {4, SAFEOP},
        {2, PREOP}, {1, INIT}, {3, SAFEOP}, {5, OP},   {99, OP},   {3, PREOP},  {-1, INIT}, {0, INIT}};
    const uint32_t nServerReferences = server.References();
    object->SetObjectId(OBJECT_ID);
    for (const auto& [nTarget, reached] : walks)
    {
        SCOPED_TRACE(nTarget);
        EXPECT_EQ(Walk(ObjState(nTarget)), S_OK);
        EXPECT_EQ(State(), reached);
        EXPECT_EQ(IsRegistered(), reached != INIT);
        EXPECT_EQ(server.References(), nServerReferences + (reached != INIT));
    }
}

TEST_P(StateTest, NeedsAServerButNoId)
{
    EXPECT_EQ(object->SetObjState(OP, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(State(), INIT);

    const std::vector<ObjectId> others = server.ObjectIds();
    EXPECT_EQ(Walk(PREOP), S_OK);
    EXPECT_EQ(object->SetObjState(OP, nullptr, nullptr), S_OK);
    EXPECT_EQ(State(), OP);
    EXPECT_EQ(server.ObjectIds(), others);
}

TEST_P(StateTest, ATakenIdStopsTheWalkAndStaysWithItsOwner)
{
    ASSERT_EQ(server.RegisterObject(OBJECT_ID, runtime.rtSystem.Root()), S_OK);
    object->SetObjectId(OBJECT_ID);
    EXPECT_EQ(Walk(OP, ParameterList().Add(PID_LogLevel, int16_t(1))), ToHResult(OvxError::AlreadyExists));
    EXPECT_EQ(State(), INIT);
    EXPECT_EQ(Level(), 4);
    EXPECT_EQ(server.UnregisterObject(OBJECT_ID), S_OK);
}

TEST_P(StateTest, ReachesInitOnTheSecondWalkAfterUnregisteringFailed)
{
    object->SetObjectId(OBJECT_ID);
    const uint32_t nServerReferences = server.References();
    ASSERT_EQ(Walk(OP), S_OK);
    ASSERT_EQ(server.UnregisterObject(OBJECT_ID), S_OK);

    EXPECT_EQ(Walk(INIT), ToHResult(OvxError::NotFound));
    EXPECT_EQ(State(), PREOP);
    EXPECT_EQ(server.References(), nServerReferences);
    EXPECT_EQ(Walk(INIT), S_OK);
    EXPECT_EQ(State(), INIT);
}

TEST_P(StateTest, ALockDrivesAnObjectWithAServerToOp)
{
    EXPECT_EQ(Lock(), E_POINTER);
    EXPECT_EQ(State(), INIT);
    for (const ObjState from : {PREOP, SAFEOP})
    {
        ASSERT_EQ(Walk(from), S_OK);
        EXPECT_EQ(State(), from);
        EXPECT_EQ(areas->UnlockAreaPointer(nullptr), HRESULT(0x98110712));
        EXPECT_EQ(areas->LockAreaPointer(4, 0, 0, nullptr), E_POINTER);
        EXPECT_EQ(State(), from);
        EXPECT_EQ(Lock(), NO_SUCH_AREA);
        EXPECT_EQ(State(), OP);
    }
}

TEST_P(StateTest, UnlocksWithoutALockDoNotSpoilTheUsageCount)
{
    ASSERT_EQ(Walk(OP), S_OK);
    for (int i = 0; i < 3; ++i)
        areas->UnlockAreaPointer(nullptr);
    EXPECT_EQ(State(), OP);
    EXPECT_EQ(Walk(SAFEOP), S_OK);
    EXPECT_EQ(State(), SAFEOP);
    EXPECT_EQ(Walk(OP), S_OK);
    EXPECT_EQ(Lock(), NO_SUCH_AREA);
}

TEST_P(StateTest, LocksFromSeveralThreadsLeaveTheUsageCountAsItWas)
{
    EXPECT_EQ(LockFromThreads(E_POINTER), 0);
    ASSERT_EQ(Walk(OP), S_OK);
    EXPECT_EQ(LockFromThreads(NO_SUCH_AREA), 0);
    EXPECT_EQ(State(), OP);
    EXPECT_EQ(Walk(SAFEOP), S_OK);
    EXPECT_EQ(State(), SAFEOP);
}

TEST_P(StateTest, GivesEverythingBackWhenReleasedInOp)
{
    SetLevel(0);
    ASSERT_EQ(Walk(OP), S_OK);
    EXPECT_EQ(filter->Reset(), FLT_E_OP_NOT_CONFIGURED);
    EXPECT_EQ(filter->Configure(Record::Valid), S_OK);
    object.AssignNull();
}

} // namespace
} // namespace km::classes
