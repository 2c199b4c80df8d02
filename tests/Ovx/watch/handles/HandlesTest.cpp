/*
 * Checks how a server turns variable paths into numbered handles, shares and releases them, and
 * takes their records from pools that grow with memory from a router. The handle tests start with
 * Load, which downloads the machine's table with a chosen pool capacity, and then ask for handles
 * by path. The server here notes its requests for pools and can hold them back, so that Grant
 * plays the router's answer. The last test drives the balanced search tree of records directly,
 * without a server.
 */
#include "Ovx/watch/handles/RecordTree.h"
#include "support/WatchFixture.h"

#include <random>

namespace km
{
namespace
{

using enum OvxError;

constexpr uint32_t RECORD_SIZE = sizeof(DynamicSymbolRecord);
constexpr uint32_t POOL_INVOKE_ID = 0xFE0000;
constexpr NqlAddr LENDER{{127, 0, 0, 1, 1, 1}, 1};

/// Can keep its requests for pools from the router, so that a test answers them.
struct PoolServer : MachineServer
{
    using MachineServer::MachineServer;

    // nOffset carries the number of bytes wanted. With held set nothing is sent: None looks like a
    // request still to be answered, an error like one that could not be sent.
    OvxError SendReadRequest(const OvxPeer& target, uint32_t nGroup, uint32_t nOffset,
                             uint32_t nLength) override
    {
        requests.push_back(nOffset);
        return held ? *held : MachineServer::SendReadRequest(target, nGroup, nOffset, nLength);
    }

    std::optional<OvxError> held;
    std::vector<uint32_t> requests;
};

struct Handles : WatchFixtureOf<PoolServer>
{
    // This body runs before granted is destroyed, so the server gives up pools lying in that
    // buffer while it still exists.
    ~Handles() override { server.ResetSymbolData(); }

    /// The machine, and an array with as many paths as a test may want.
    void Load(uint32_t nCapacity)
    {
        table::Table table = machine::Table();
        table.types.push_back(table::Array("Many", "BYTE", 60000, {{0, 60000}}));
        table.symbols.push_back({"many", "Many", machine::MEMORY_GROUP, 0, 60000});
        table.nCapacity = nCapacity;
        ASSERT_EQ(Download(table), None);
    }

    static std::string Element(uint32_t i) { return "many[" + std::to_string(i) + "]"; }
    RecordPools& Pools() { return server.Symbols().pData->pools; }

    void Grant(const NqlAddr& source, uint32_t nRecords)
    {
        // An answer holds the address and then the size in bytes. The buffer has room for 4000
        // records, so a larger count only claims more than is there.
        const table::Blob data =
            table::Blob().Number(uintptr_t(granted.data()), sizeof(void*)).U32(nRecords * RECORD_SIZE);
        server.OnReadConfirmation({source, POOL_INVOKE_ID}, None, data);
    }

    std::vector<uint64_t> granted = std::vector<uint64_t>(4000 * RECORD_SIZE / 8);
};

TEST_F(Handles, EqualPathsShareAHandleUntilTheLastRelease)
{
    Load(256);
    for (const auto& [path, other] : {std::pair{"Main.pPoint^.y", "MAIN.ppoint^.Y"},
                                      {"Main.rAxis", "main.raxis"},
                                      {"Main.buffer.pData^[2]", "Main.Buffer.PDATA^[2]"}})
    {
        const uint32_t nHandle = Handle(other);
        // The top byte is the version, here 1, and bit 23 marks a record: 0x1800000 >> 23 is 3.
        EXPECT_EQ(nHandle >> 23, 3u);
        EXPECT_EQ(Handle(path), nHandle);
        EXPECT_EQ(server.GetSymbolPathByHandle(*server.OvxGetDynSymbolArrayEntry(nHandle)), path);
        // Two requests made two holds, so the handle still reads after one release and is gone
        // after the second.
        EXPECT_EQ(Release(nHandle), None);
        EXPECT_EQ(Read(nHandle, 4).result, None);
        EXPECT_EQ(Release(nHandle), None);
        EXPECT_EQ(Read(nHandle, 4).result, SymbolNotFound);
        EXPECT_EQ(Release(nHandle), InvalidIndexOffset);
        EXPECT_EQ(Pools().Used(), 0u);
    }
}

TEST_F(Handles, DifferentMeaningsNeverShare)
{
    Load(256);
    EXPECT_NE(Handle("Group.arr[1]"), Handle("Group.arr[2]"));
    EXPECT_NE(Handle("Main.pMotor^#Start"), Handle("Main.pMotor^#Abort"));
}

TEST_F(Handles, AnUnsharedChainLeavesTheSharedOneAlone)
{
    Load(256);
    const uint32_t nShared = Handle("Main.point.x");
    OvxError error = SymbolNotFound;
    const uint32_t nOwn = server.GetHandleByName("Main.point.x", error, nullptr, nullptr, true);
    EXPECT_NE(nOwn, nShared);
    EXPECT_EQ(Release(nOwn), None);
    EXPECT_EQ(Handle("Main.point.x"), nShared);
}

TEST_F(Handles, OnlyAHeadCanBeReleased)
{
    Load(256);
    memory.point.y = 9;
    const uint32_t nHandle = Handle("Main.pPoint^.y");
    // The path takes more than one record. The number of an inner one was not given to a client,
    // so it neither releases nor reads anything.
    const uint32_t nInner = server.OvxGetDynSymbolArrayEntry(nHandle)->pNext->nHandle;
    EXPECT_EQ(Release(nInner), InvalidIndexOffset);
    EXPECT_EQ(Read(nInner, 4).result, SymbolNotFound);
    EXPECT_EQ(Release(0x1800000 + 256), InvalidIndexOffset);
    EXPECT_EQ(Release(Handle("Main.counter")), None);
    EXPECT_EQ(Get<int32_t>(nHandle), 9);
    EXPECT_EQ(Pools().InvalidHandleCount(), 0u);

    server.ResetSymbolData();
    EXPECT_EQ(server.ReleaseHandle(nHandle), SymbolNotActive);
}

TEST_F(Handles, OnlyATerminatedPathMayBeLong)
{
    const std::string a(499, 'a');
    const std::string b(500, 'b');
    ASSERT_EQ(Download({{{a, "INT", 0x4020, 0, 2}, {b, "INT", 0x4020, 2, 2}}}), None);
    EXPECT_EQ(Handle(a), 0x1000000u);
    EXPECT_EQ(TryHandle(b).result, SymbolNotFound);
    EXPECT_EQ(Handle(b + '\0' + '\0'), 0x1000001u);
}

TEST_F(Handles, PoolsGrowThroughTheRouterAndGoBackWithTheTable)
{
    Load(128);
    for (uint32_t i = 0; i < 700; ++i)
        ASSERT_EQ(Handle(Element(i)), 0x1800000 + i);
    // Each new pool has four times the records there are: 128 + 512 = 640, then 640 + 2560 = 3200.
    EXPECT_EQ(Pools().Capacity(), 128u * 25);
    EXPECT_EQ(runtime.memoryService.LiveGrants(), 2u);
    memory.counter = 77;
    EXPECT_EQ(Get<int32_t>(Handle("Main.counter")), 77);
    memory.point.x = 5;
    EXPECT_EQ(Get<int32_t>(Handle("Main.point.x")), 5);

    Load(128);
    EXPECT_EQ(runtime.memoryService.LiveGrants(), 0u);
    EXPECT_EQ(Read(0x1800000, 1).result, SymbolVersionInvalid);
}

TEST_F(Handles, ARefusedPoolIsAskedForAgain)
{
    Load(3);
    runtime.memoryService.SetLargestGrant(0);
    const uint32_t nFirst = Handle(Element(0));
    Handle(Element(1));
    // One of three records is free and this path needs more, so the attempt must give back
    // whatever it took.
    EXPECT_NE(TryHandle("Main.rAxis").result, None);
    EXPECT_EQ(Pools().Used(), 2u);
    server.held = NoMemory;
    Handle(Element(2));
    EXPECT_EQ(TryHandle(Element(3)).result, NoMoreHandles);

    server.held.reset();
    runtime.memoryService.SetLargestGrant(1 << 20);
    Release(nFirst);
    Handle(Element(3));
    EXPECT_EQ(Pools().Capacity(), 15u);
}

TEST_F(Handles, MemoryIsTakenOnlyFromTheRouterAsAskedFor)
{
    Load(1000);
    server.held = None;
    Grant(LENDER, 4000);
    // 899 records leave 101 free and nothing is asked for; by 901 exactly one request is out.
    for (uint32_t i = 0; i < 899; ++i)
        Handle(Element(i));
    EXPECT_TRUE(server.requests.empty());
    Handle(Element(899));
    Handle(Element(900));
    EXPECT_EQ(server.requests, std::vector{4000 * RECORD_SIZE});

    // Neither the early grant nor one from another address may count, and 9000 records are not the
    // 4000 asked for.
    Grant(client.Address(), 4000);
    EXPECT_EQ(Pools().Capacity(), 1000u);
    Grant(LENDER, 9000);
    Grant(LENDER, 4000);
    EXPECT_EQ(Pools().Capacity(), 5000u);
    EXPECT_EQ(server.OvxGetDynSymbolArrayEntry(0x1800000 + 1500),
              reinterpret_cast<DynamicSymbolRecord*>(granted.data()) + 500);
}

TEST_F(Handles, APoolThatComesTooLateGoesBack)
{
    Load(10);
    server.held = None;
    Handle(Element(0));
    server.ResetSymbolData();
    // The qualified call passes by the override, so the held request now reaches the router, after
    // the table is gone.
    server.MachineServer::SendReadRequest({LENDER, POOL_INVOKE_ID}, 4, server.requests.at(0),
                                          sizeof(void*) + 4);
    EXPECT_EQ(runtime.memoryService.LiveGrants(), 0u);
}

// Returns the stored height, after comparing it with the children's; an empty tree has height 0, a
// leaf 1.
int32_t CheckedHeight(const DynamicSymbolRecord* pNode)
{
    if (!pNode)
        return 0;
    const int32_t nLeft = CheckedHeight(pNode->pLeft);
    const int32_t nRight = CheckedHeight(pNode->pRight);
    EXPECT_LE(std::abs(nLeft - nRight), 1);
    EXPECT_EQ(pNode->nHeight, 1 + std::max(nLeft, nRight));
    return pNode->nHeight;
}

TEST(RecordTree, StaysBalancedAndFindsWhatItHolds)
{
    // The tree links these records themselves, so the vector must not grow once one is inserted.
    std::vector<DynamicSymbolRecord> heads(100);
    std::vector<bool> held(heads.size());
    for (size_t i = 0; i < heads.size(); ++i)
        ASSERT_TRUE(AllocHeapString(heads[i].path, std::to_string(i)));

    DynamicSymbolRecord* pRoot = nullptr;
    std::mt19937 random;
    for (int nStep = 0; nStep < 3000 && !HasFailure(); ++nStep)
    {
        const size_t i = random() % heads.size();
        EXPECT_EQ(AvlFind(pRoot, heads[i].Path()), held[i] ? &heads[i] : nullptr);
        // Each step turns one record's membership round, so no insert meets a duplicate and no
        // removal a missing path.
        EXPECT_TRUE(held[i] ? AvlRemove(pRoot, heads[i]) : AvlInsert(pRoot, heads[i]));
        held[i].flip();
        CheckedHeight(pRoot);
    }
}

} // namespace
} // namespace km
