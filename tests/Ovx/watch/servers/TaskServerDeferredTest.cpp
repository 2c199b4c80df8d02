/*
 * Exercises a server that sets packets aside in a ring while the real-time system defers them, and
 * serves them when ProcessDeferred is called. The fixture attaches a recording server to a host
 * runtime and talks to it through a client port; SetDeferPackets switches between serving at once
 * and waiting. One helper sends a new read from inside the delivery of an answer, another holds
 * requests for router memory until told to grant them. The tests compare what the server noted,
 * what the client got back and how many packets are still alive.
 */
#include "Ovx/watch/servers/DeferredServer.h"
#include "host/ClientPort.h"
#include "kmfilter/RouterMemory.h"
#include "support/Connected.h"
#include "support/Machine.h"

#include <atomic>
#include <numeric>
#include <thread>

namespace km
{
namespace
{

using table::Blob;

/// Serves reads of group 1 by noting their offsets, and samples nothing but its calls.
struct TaskServer : COvxWatchServerDeferredR0
{
    static constexpr uint16_t PORT = 854;

    TaskServer() : COvxWatchServerDeferredR0(PORT, "Task", 0) {}

    void OnReadIndication(const OvxPeer& source, uint32_t nGroup, uint32_t nOffset, uint32_t nLength) override
    {
        // Group 1 belongs to the test; the base class deals with reads of other groups.
        if (nGroup != 1)
            return COvxWatchServerDeferredR0::OnReadIndication(source, nGroup, nOffset, nLength);
        served.push_back(nOffset);
        // The answer's four data bytes are the offset itself, so an answer can be matched to its
        // read: a read at offset 5 returns the number 5.
        SendReadResponse(source, OvxError::None, BytesOf(nOffset));
    }

    OvxError DispatchNotificationCycle(TimeFile100ns time, uint32_t nTask) override
    {
        // ProcessDeferred hands this result on, so a test that gets Busy from it knows that the
        // notification cycle ran.
        cycles.emplace_back(time, nTask);
        return OvxError::Busy;
    }

    void OnReadConfirmation(const OvxPeer& source, OvxError result, Bytes data) override
    {
        confirmed.push_back(source.nInvokeId);
        COvxWatchServerDeferredR0::OnReadConfirmation(source, result, data);
    }

    std::vector<uint32_t> served;
    std::vector<uint32_t> confirmed;
    std::vector<std::pair<TimeFile100ns, uint32_t>> cycles;
};

struct DeferringTask : Connected
{
    DeferringTask() { EXPECT_EQ(server.Port().Attach(&runtime.objectServer), S_OK); }

    /// Sends a read of group 1 and does not wait.
    uint32_t SendRead(uint32_t nOffset)
    {
        // A send that fails yields 0 in place of an invoke id.
        return client.Send(address, OvxCommand::Read, Blob().U32(1).U32(nOffset).U32(4)).value_or(0);
    }

    // Members go in reverse order: the client leaves before the server, and both before the
    // inherited runtime they refer to.
    TaskServer server;
    const NqlAddr address{host::Router::NET_ID, TaskServer::PORT};
    host::ClientPort client{runtime.router};
};

TEST_F(DeferringTask, ServesAtOnceWhileTheSystemDoesNotDefer)
{
    EXPECT_EQ(client.Read(address, 1, 5, 4).data, Blob().U32(5));
    // The read was already answered and nothing waits, yet the call still runs one notification
    // cycle, here with time 0 and task 0.
    EXPECT_EQ(server.ProcessDeferred(), OvxError::Busy);
    EXPECT_EQ(server.served, std::vector<uint32_t>{5});
    EXPECT_EQ(server.cycles, (std::vector<std::pair<TimeFile100ns, uint32_t>>{{0, 0}}));
}

TEST_F(DeferringTask, SetsAsideAHundredAndAnswersTheRestWithTheRoutersError)
{
    runtime.rtSystem.SetDeferPackets(true);
    // Offsets 0 to 99 fill the ring exactly. Until ProcessDeferred runs they cause neither an
    // indication nor an answer.
    for (uint32_t i = 0; i < 100; ++i)
        SendRead(i);
    EXPECT_TRUE(server.served.empty());
    EXPECT_TRUE(client.TakeAll().empty());

    // The 101st read is answered without any call to ProcessDeferred. The error stands in the
    // header, and the twelve bytes of request data come back unchanged.
    const uint32_t nRead = SendRead(100);
    const std::optional<host::Packet> refused = client.Await(nRead);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->header.errorCode, NQL_ERROR_QUEUE_FULL);
    EXPECT_EQ(refused->header.stateFlags, NQL_FLAG_OVX_COMMAND | NQL_FLAG_RESPONSE);
    EXPECT_EQ(refused->header.source, address);
    EXPECT_EQ(refused->data, Blob().U32(1).U32(100).U32(4));

    // This request has no data to send back, and its answer carries four zero bytes instead.
    const uint32_t nState = *client.Send(address, OvxCommand::ReadState);
    const std::optional<host::Packet> bare = client.Await(nState);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->header.errorCode, NQL_ERROR_QUEUE_FULL);
    EXPECT_EQ(bare->header.commandId, uint16_t(OvxCommand::ReadState));
    EXPECT_EQ(bare->data, Blob().U32(0));

    // A request that already carries an error code is dropped without an answer. Its packet is
    // freed, so only the 100 in the ring stay alive, and the client later finds 100 answers, not
    // 101.
    NqlHeader failed = client.HeaderFor(address, OvxCommand::Read);
    failed.errorCode = 7;
    client.Send(failed, Blob().U32(1).U32(101).U32(4));
    EXPECT_EQ(runtime.allocator.LivePackets(), 100u);

    EXPECT_EQ(server.ProcessDeferred(), OvxError::Busy);
    // Reads are served in the order they arrived, so the offsets must run from 0 to 99 without a
    // gap.
    std::vector<uint32_t> expected(100);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(server.served, expected);
    const std::vector<host::Packet> answers = client.TakeAll();
    ASSERT_EQ(answers.size(), 100u);
    // An answer holds the result, the data length and the data: for offset 7 these are 0, 4 and 7.
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(answers[i].data, Blob().U32(0).U32(4).U32(i));
    EXPECT_EQ(server.cycles.size(), 1u);
}

TEST_F(DeferringTask, AttachesOnlyWithTheRealTimeSystem)
{
    runtime.rtSystem.SetDeferPackets(true);
    SendRead(1);
    // Counted while the server is attached, so that the detach below can be seen to give back
    // exactly one reference, along with the packet still waiting in the ring.
    const uint32_t nHeld = runtime.rtSystem.References();
    EXPECT_EQ(server.Port().Detach(), S_OK);
    EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
    EXPECT_EQ(runtime.rtSystem.References(), nHeld - 1);

    ASSERT_EQ(runtime.objectServer.UnregisterObject(OBJID_RT_SYSTEM), S_OK);
    void* pAbsent = nullptr;
    // The lookup's own error code is kept because Attach must return the same one, and must leave
    // no registration behind at the router.
    const HRESULT hrAbsent = runtime.objectServer.GetObjectById(OBJID_RT_SYSTEM, &IRtSystem::IID, &pAbsent);
    ASSERT_TRUE(Failed(hrAbsent));
    EXPECT_EQ(server.Port().Attach(&runtime.objectServer), hrAbsent);
    EXPECT_FALSE(server.Port().IsRegistered());
    EXPECT_FALSE(runtime.router.RegistrationOf(TaskServer::PORT));
    EXPECT_EQ(client.Read(address, 1, 2, 4).result, OvxError(host::Router::ERROR_UNKNOWN_TARGET));
    // Puts the object back under its id, so the runtime is complete again when the fixture is torn
    // down.
    EXPECT_EQ(runtime.objectServer.RegisterObject(OBJID_RT_SYSTEM, runtime.rtSystem.Root()), S_OK);
}

TEST_F(DeferringTask, TheRouterAndTheTaskMeetOnlyAtTheRing)
{
    // Three times what the ring holds, so its places must be used again. The client waits for each
    // answer, so at most one of these reads is in the ring at a time.
    constexpr uint32_t READS = 300;
    runtime.router.SetDelivery(host::Router::Delivery::OwnThread);
    runtime.rtSystem.SetDeferPackets(true);
    std::atomic<bool> bDone = false;
    std::thread task([&] {
        while (!bDone)
            server.ProcessDeferred();
    });
    // A failed EXPECT lets the loop go on to the join. Leaving the test earlier would destroy a
    // joinable thread, which ends the program.
    for (uint32_t i = 0; i < READS; ++i)
        EXPECT_EQ(client.Read(address, 1, i, 4).data, Blob().U32(i));
    bDone = true;
    // The server's vectors have no lock. The task thread fills them, and they may be read here
    // only because it has been joined.
    task.join();
    EXPECT_EQ(server.served.size(), READS);
}

/// A client that answers each answer at once with the next read, of the offset `STEP` further on, until
/// `LAST`. A read's invoke id is its offset.
struct EagerClient
{
    static constexpr NqlAddr ADDRESS{host::Router::NET_ID, 0x7100};
    static constexpr uint32_t STEP = 100;
    static constexpr uint32_t LAST = 300;

    EagerClient(host::Router& on, const NqlAddr& target) : router(on), server(target)
    {
        // The router hands the pointer given here back to Receive, so this object must stay in
        // place until the destructor unbinds it.
        EXPECT_TRUE(router.Bind(ADDRESS, {this, Receive, {}}));
    }

    ~EagerClient() { router.Unbind(ADDRESS); }

    void Send(uint16_t nFlags, uint32_t nInvokeId, const Blob& data)
    {
        host::RouterPacket packet = host::NewPacket(router, uint32_t(sizeof(NqlHeader) + data.size()), this);
        ASSERT_TRUE(packet);
        *packet = {server, ADDRESS, uint16_t(OvxCommand::Read), nFlags, uint32_t(data.size()), 0, nInvokeId};
        ByteWriter(DataOf(*packet)).Bytes(data);
        host::SendPacket(router, std::move(packet));
    }

    void SendRead(uint32_t nOffset)
    {
        Send(NQL_FLAG_OVX_COMMAND, nOffset, Blob().U32(1).U32(nOffset).U32(4));
    }

    static void Receive(void* pClient, NqlHeader* pPacket)
    {
        auto& self = *static_cast<EagerClient*>(pClient);
        // The invoke id must be read before the packet is freed. Offset 7 leads to 107 and then
        // 207; 307 is past LAST, so that chain ends.
        const uint32_t nNext = pPacket->invokeId + STEP;
        self.router.FreePacket(pPacket, pClient);
        if (nNext < LAST)
            self.SendRead(nNext);
    }

    host::Router& router;
    const NqlAddr server;
};

TEST_F(DeferringTask, ServesOnlyWhatWaitedWhenCalledAndTheRestInTheNextCycle)
{
    runtime.rtSystem.SetDeferPackets(true);
    EagerClient eager(runtime.router, address);
    // These 100 reads fill the ring. Each one served brings in another from within the answer's
    // delivery, so a pass that ran until the ring was empty would serve all 300 at once.
    for (uint32_t i = 0; i < EagerClient::STEP; ++i)
        eager.SendRead(i);
    // Two answers to the server's own reads find the ring full and wait in the second one.
    for (const uint32_t nInvokeId : {7001u, 7002u})
        eager.Send(NQL_FLAG_OVX_COMMAND | NQL_FLAG_RESPONSE, nInvokeId, Blob().U32(0).U32(0));

    std::vector<uint32_t> expected;
    for (uint32_t nFirst = 0; nFirst < EagerClient::LAST; nFirst += EagerClient::STEP)
    {
        // The first call must stop at offset 99, the second at 199 and the third at 299. Both
        // confirmations belong to the first call and must not come again.
        server.ProcessDeferred();
        for (uint32_t i = nFirst; i < nFirst + EagerClient::STEP; ++i)
            expected.push_back(i);
        EXPECT_EQ(server.served, expected);
        EXPECT_EQ(server.confirmed, (std::vector<uint32_t>{7001, 7002}));
    }
    EXPECT_EQ(server.cycles.size(), 3u);
    EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
}

/// Lends memory at the router's address, but only when told to.
struct HeldLender
{
    explicit HeldLender(host::Router& on) : router(on)
    {
        // The address has to be given up by its present holder before this object can bind it.
        router.Unbind(ROUTER_ADDRESS);
        EXPECT_TRUE(router.Bind(ROUTER_ADDRESS, {this, Receive, {}}));
    }

    ~HeldLender() { router.Unbind(ROUTER_ADDRESS); }

    static void Receive(void* pLender, NqlHeader* pPacket)
    {
        auto& self = *static_cast<HeldLender*>(pLender);
        // Header and data are copied, because the packet is freed before Grant looks at the
        // request.
        const Bytes data = DataOf(*pPacket);
        self.received.push_back({*pPacket, {data.begin(), data.end()}});
        self.router.FreePacket(pPacket, pLender);
    }

    /// Grants the request that came first, with as many bytes as it asks for.
    void Grant()
    {
        const host::Packet request = received.front();
        received.erase(received.begin());
        // A read whose index offset is the size.
        ByteReader in(request.data);
        // Skips the index group; the next number is the offset.
        in.U32();
        const uint32_t nBytes = in.U32();
        memory.resize(nBytes / sizeof(uint64_t));
        const RouterMemoryGrant grant{memory.data(), nBytes};
        router.SendResponse(request.header, Blob().U32(0).U32(sizeof(grant)).Append(BytesOf(grant)));
    }

    host::Router& router;
    std::vector<host::Packet> received;
    std::vector<uint64_t> memory;
};

TEST_F(DeferringTask, APoolThatFindsTheRingFullStillReachesTheTask)
{
    table::Table table = machine::Table();
    table.nCapacity = 3;
    ASSERT_EQ(client.Write(address, 0xF00D, 0, table.Download()).result, OvxError::None);
    HeldLender lender(runtime.router);
    // Asks for a handle by name: four bytes to read, the path as the data to write. It returns the
    // invoke id without waiting, since the answer comes only after ProcessDeferred.
    const auto handleByName = [&](const std::string& path) {
        return *client.Send(address, OvxCommand::ReadWrite,
                            Blob().U32(0xF003).U32(0).U32(4).U32(path.size()).Append(path));
    };

    // The first handle asks for a pool, which comes when the ring is full.
    runtime.rtSystem.SetDeferPackets(true);
    handleByName("Main.point.x");
    server.ProcessDeferred();
    ASSERT_EQ(lender.received.size(), 1u);
    // Leaves no free place in the ring at the moment the grant arrives.
    for (uint32_t i = 0; i < 100; ++i)
        SendRead(i);
    lender.Grant();
    EXPECT_TRUE(lender.received.empty()) << "The pool came back to the lender";
    server.ProcessDeferred();
    EXPECT_EQ(server.served.size(), 100u);

    // Handles beyond the first records live in it.
    std::vector<uint32_t> creates;
    // With the handle made before, these make five against a capacity of 3.
    for (const char* pPath : {"Main.point.y", "Main.axis.position", "Main.axis.mode", "Main.values[1]"})
        creates.push_back(handleByName(pPath));
    server.ProcessDeferred();
    for (const uint32_t nInvokeId : creates)
    {
        const std::optional<host::Packet> answer = client.Await(nInvokeId);
        ASSERT_TRUE(answer);
        EXPECT_EQ(ByteReader(answer->data).Read<OvxError>(), OvxError::None);
    }

    // They ask for a further pool, and the one they have goes back with the table.
    runtime.rtSystem.SetDeferPackets(false);
    // The lender must still be bound here, as the pool is returned by a write to its address whose
    // data is the pointer it granted.
    server.ResetSymbolData();
    ASSERT_EQ(lender.received.size(), 2u);
    EXPECT_EQ(lender.received[0].header.commandId, uint16_t(OvxCommand::Read));
    EXPECT_EQ(lender.received[1].header.commandId, uint16_t(OvxCommand::Write));
    EXPECT_EQ(lender.received[1].data, Blob()
                                           .U32(ROUTER_MEMORY_GROUP)
                                           .U32(0)
                                           .U32(sizeof(void*))
                                           .Append(BytesOf(static_cast<void*>(lender.memory.data()))));
}

} // namespace
} // namespace km
