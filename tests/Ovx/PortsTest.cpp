#include "Ovx/NqlQueuePortR0.h"
#include "Ovx/NqlWorkerPortR0.h"
#include "host/ClientPort.h"
#include "platform/Event.h"
#include "support/Connected.h"

#include <latch>

namespace km
{
namespace
{

using Data = std::vector<uint8_t>;

constexpr NqlAddr ADDRESS{host::Router::NET_ID, 350};
constexpr uint32_t CAPACITY = 512;
/// The flags of an Ovx command's response.
constexpr uint16_t RESPONSE = 5;
constexpr char LONG_NAME[] = "0123456789012345678901234567890123456789";

struct InterfacePort : CNqlInterfacePortR0
{
    using CNqlInterfacePortR0::CNqlInterfacePortR0;
    void ReceivePacket(PacketPtr packet) override { OnPacket(std::move(packet)); }
    NqlNetId* GetSecondNetId() override { return &second; }
    void OnConnected() override { hooks += 'C'; }
    void OnDisconnecting() override { hooks += 'D'; }

    NqlNetId second{{0, 0, 0, 0, 2, 3}};
    std::string hooks;
};

struct QueuePort : CNqlQueuePortR0
{
    QueuePort() : CNqlQueuePortR0(ADDRESS.port, "Queue", 1) {}
    bool ShouldQueuePacket(const NqlHeader* pPacket) override { return pPacket->commandId < 0x500; }
    void OnPacketQueued() override { ++nQueued; }
    void OnPortCommand0(NqlHeader*) override { hooks += '0'; }
    void OnPortCommand3(NqlHeader*) override { hooks += '3'; }
    using CNqlQueuePortR0::m_bQueueingEnabled;

    /// As an owner does, in the thread of its choosing.
    void ServeFirstQueue()
    {
        while (PacketPtr packet = m_firstQueue.Pop())
            OnPacket(std::move(packet));
    }

    uint32_t nQueued = 0;
    std::string hooks;
};

/// Holds its worker in the first packet that it takes, until the gate opens.
struct WorkerPort : CNqlWorkerPortR0
{
    WorkerPort() : CNqlWorkerPortR0(ADDRESS.port, "Worker", 9, 1) {}
    ~WorkerPort() override { Unregister(); }
    const char* GetServerName() override { return "Worker"; }
    void OnPacket(PacketPtr packet) override
    {
        if (std::this_thread::get_id() != owner && nServedByWorker++ == 0)
        {
            busy.count_down();
            gate.wait();
        }
        CNqlWorkerPortR0::OnPacket(std::move(packet));
    }

    const std::thread::id owner = std::this_thread::get_id();
    std::atomic<uint32_t> nServedByWorker = 0;
    std::latch busy{1};
    std::latch gate{1};
};

/// What a worker that is held in a handler shares with the test, which outlives the port.
struct Hold
{
    std::latch busy{1};
    std::latch gate{1};
    std::atomic<bool> bPortGone = false;
    std::atomic<bool> bGoneWhileHeld = false;
};

/// Holds its worker in every packet until the gate opens.
struct HoldingWorkerPort : CNqlWorkerPortR0
{
    explicit HoldingWorkerPort(Hold& held) : CNqlWorkerPortR0(ADDRESS.port, "Worker", 9, 1), hold(held) {}
    ~HoldingWorkerPort() override { EndWorkerThread(); }
    const char* GetServerName() override { return "Worker"; }
    void OnPacket(PacketPtr packet) override
    {
        hold.busy.count_down();
        hold.gate.wait();
        hold.bGoneWhileHeld = hold.bPortGone.load();
        CNqlWorkerPortR0::OnPacket(std::move(packet));
    }

    Hold& hold;
};

/// A clock for timed waits that runs a thousand times as fast as real time, or faster.
uint64_t RacingMs()
{
    static std::atomic<uint64_t> nMs = 0;
    return nMs += 1000;
}

struct Ports : Connected
{
    NqlHeader Header(uint16_t nCommand = 2, uint16_t nFlags = 4, uint32_t nError = 0)
    {
        return {ADDRESS, client.Address(), nCommand, nFlags, 0, nError, ++nInvokeId};
    }

    void ExpectReply(const NqlHeader& request, const Data& sent, uint32_t nError, const Data& data)
    {
        const std::optional<host::Packet> reply = client.Request(request, sent);
        ASSERT_TRUE(reply);
        const NqlHeader expected{request.source,        request.target, request.commandId, 5,
                                 uint32_t(data.size()), nError,         request.invokeId};
        EXPECT_TRUE(std::ranges::equal(BytesOf(reply->header), BytesOf(expected)));
        EXPECT_EQ(reply->data, data);
    }

    void ExpectNoReply(const NqlHeader& request)
    {
        client.Send(request);
        EXPECT_TRUE(client.TakeAll().empty());
    }

    /// Sends a packet that the port is to keep, and does not wait.
    void SendKept(const NqlHeader& packet)
    {
        client.Send(packet);
        kept.push_back(packet.invokeId);
    }

    /// The port has served what it kept, in that order, and refused each for not serving it.
    void ExpectKeptServed()
    {
        std::vector<uint32_t> served;
        while (served.size() < kept.size())
        {
            const std::optional<host::Packet> refusal = client.Take();
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->header.errorCode, NQL_ERROR_NOT_SERVED);
            served.push_back(refusal->header.invokeId);
        }
        EXPECT_EQ(served, kept);
        EXPECT_TRUE(client.TakeAll().empty());
    }

    void ExpectRegistration(int32_t nKind, int32_t nFlags, const char* pName,
                            const NqlAddr& address = ADDRESS)
    {
        const auto record = runtime.router.RegistrationOf(address.port, address.netId);
        ASSERT_TRUE(record);
        EXPECT_EQ(int(record->form), address.netId == ADDRESS.netId ? 1 : 0);
        EXPECT_EQ(int(record->registrationParam), 80);
        EXPECT_EQ(int(record->portKind), nKind);
        EXPECT_EQ(int(record->portFlags), nFlags);
        EXPECT_STREQ(record->portName, pName);
    }

    host::ClientPort client{runtime.router};
    uint32_t nInvokeId = 0;
    std::vector<uint32_t> kept;
};

TEST(PortRegistration, CutsTheNameAndMapsKinds)
{
    const std::pair<int, int> kinds[] = {{1, 6}, {2, 7}, {3, 8}, {4, 9}, {5, 16}, {10, 11}, {6, 6}, {-1, -1}};
    for (const auto& [nKind, nStored] : kinds)
    {
        const NqlPortRegistration record = InitPortRegistrationMapped(7, LONG_NAME, 1, nullptr, 80, nKind, 2);
        EXPECT_EQ(int(record.portKind), nStored);
        EXPECT_EQ(record.portName, std::string(LONG_NAME, 31));
    }
}

TEST_F(Ports, NamesKeepThirtyCharacters)
{
    InterfacePort port;
    port.AppendName("abcdefghijklmnopqrstuvwxy");
    port.AppendName("0123456789");
    port.AppendName("more");
    port.SetName(nullptr);
    EXPECT_STREQ(port.GetName(), "abcdefghijklmnopqrstuvwxy.0123");
    port.SetName(LONG_NAME);
    EXPECT_EQ(port.GetName(), std::string(LONG_NAME, 30));
}

TEST_F(Ports, ResizedCopiesAreCutOrFilledWithZeros)
{
    InterfacePort port;
    const PacketPtr packet = port.AllocPacket(35);
    port.FillHeaderToAddr(packet.get(), 2, 3, ADDRESS, 1, 0, 4);
    ByteWriter(DataOf(*packet)).U8(1).U8(2).U8(3);
    for (const Data& expected : {Data{}, Data{1, 2}, Data{1, 2, 3, 0, 0}})
    {
        const PacketPtr copy = port.CopyPacketResized(packet.get(), uint32_t(32 + expected.size()));
        EXPECT_TRUE(std::ranges::equal(DataOf(*copy), expected));
    }
    EXPECT_EQ(port.CopyPacketResized(packet.get(), 31), nullptr);
    runtime.allocator.FailOnce();
    EXPECT_EQ(port.DuplicatePacket(packet.get()), nullptr);
}

TEST_F(Ports, SendingWithoutARouterFreesThePacketAndFails)
{
    InterfacePort interfacePort;
    WorkerPort workerPort;
    for (CNqlPortR0* pPort : std::initializer_list<CNqlPortR0*>{&interfacePort, &workerPort})
    {
        EXPECT_FALSE(pPort->SendPacket(pPort->AllocPacket(32)));
        EXPECT_EQ(uint32_t(pPort->GetLastError()), 0x718u);
    }
}

TEST_F(Ports, InterfacePortRegistersBothAddressesAndRefusesWhatItDoesNotServe)
{
    constexpr NqlAddr SECOND{{{10, 0, 0, 7, 2, 3}}, ADDRESS.port};
    InterfacePort port(ADDRESS.port, LONG_NAME, 4, 1);
    ASSERT_EQ(port.Attach(&runtime.objectServer), S_OK);
    ExpectRegistration(4, 3, "012345678901234567890123456789");
    ExpectRegistration(5, 2, "01234567890123456789012345_TP", SECOND);
    ExpectReply(Header(), {1, 2, 3}, 11, {});
    ExpectNoReply(Header(2, 5, 11));

    port.Detach();
    EXPECT_EQ(port.hooks, "CD");
    EXPECT_FALSE(runtime.router.RegistrationOf(ADDRESS.port));
    EXPECT_FALSE(runtime.router.RegistrationOf(SECOND.port, SECOND.netId));
}

TEST_F(Ports, NoRegistrationOutlivesItsPort)
{
    {
        InterfacePort port;
        ASSERT_EQ(port.Attach(&runtime.objectServer), S_OK);
        const uint16_t nAssigned = port.GetPort();
        EXPECT_NE(nAssigned, 0);
        ASSERT_EQ(port.AttachNamed(&runtime.objectServer, "Again", ADDRESS.port, 7), S_OK);
        EXPECT_FALSE(runtime.router.RegistrationOf(nAssigned));
        ExpectRegistration(7, 2, "Again");
    }
    EXPECT_FALSE(runtime.router.RegistrationOf(ADDRESS.port));
}

TEST_F(Ports, RefusedPortsLeaveTheHolderOfTheNumberAlone)
{
    InterfacePort holder(ADDRESS.port, "Holder", 4, 0);
    ASSERT_EQ(holder.Attach(&runtime.objectServer), S_OK);
    {
        QueuePort queuePort;
        EXPECT_EQ(queuePort.Attach(&runtime.objectServer), HRESULT(0x98110718));
        WorkerPort workerPort;
        workerPort.Register(runtime.Context());
        EXPECT_FALSE(workerPort.IsRegistered());
    }
    ExpectRegistration(4, 2, "Holder");
}

TEST_F(Ports, QueuePortAnswersWhenFullAndFreesWhatIsLeft)
{
    QueuePort port;
    ASSERT_EQ(port.Attach(&runtime.objectServer), S_OK);
    ExpectRegistration(3, 2, "Queue");
    ExpectReply(Header(), {}, 11, {});

    port.m_bQueueingEnabled = true;
    for (uint32_t i = 0; i < CAPACITY; ++i)
        ExpectNoReply(Header());
    ExpectReply(Header(), Data(12, 7), 4, Data(12, 7));
    ExpectReply(Header(), {9, 9, 9}, 4, {0, 0, 0, 0});
    ExpectNoReply(Header(2, 4, 0x701));
    runtime.allocator.FailOnce(1);
    ExpectNoReply(Header());
    EXPECT_EQ(port.nQueued, CAPACITY);
    ExpectNoReply(Header(2, 0x14));
    EXPECT_EQ(port.nQueued, CAPACITY + 1);

    ExpectNoReply(Header(0x500, 0));
    ExpectNoReply(Header(0x503, 0));
    EXPECT_EQ(port.hooks, "03");
    ExpectReply(Header(0x504), {}, 11, {});
}

TEST_F(Ports, QueuePortKeepsResponsesThatFindItFullUntilItIsServed)
{
    QueuePort port;
    ASSERT_EQ(port.Attach(&runtime.objectServer), S_OK);
    port.m_bQueueingEnabled = true;
    for (uint32_t i = 0; i < CAPACITY; ++i)
        SendKept(Header());

    // An answer is kept, and so is one that carries an error; a request still goes back.
    SendKept(Header(2, RESPONSE));
    SendKept(Header(2, RESPONSE, 0x701));
    EXPECT_TRUE(client.TakeAll().empty());
    ExpectReply(Header(), Data(12, 7), 4, Data(12, 7));
    // As many responses as the queue holds, and no more.
    while (kept.size() < 2 * CAPACITY)
        SendKept(Header(2, RESPONSE));
    EXPECT_TRUE(client.TakeAll().empty());
    ExpectReply(Header(2, RESPONSE), Data(12, 7), 4, Data(12, 7));
    EXPECT_EQ(port.nQueued, 2 * CAPACITY);

    port.ServeFirstQueue();
    ExpectKeptServed();
    EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
}

TEST_F(Ports, WorkerPortQueuesOnlyInRealTimeAndAnswersWhenFull)
{
    WorkerPort port;
    port.Register(runtime.Context());
    ExpectRegistration(2, 7, "Worker");
    {
        const host::RealTimeScope realTime;
        client.Send(Header());
        port.busy.wait();
        for (uint32_t i = 0; i < CAPACITY; ++i)
            client.Send(Header());
        ExpectReply(Header(), {1, 2}, 4, {1, 2});
        ExpectNoReply(Header(2, 4, 0x701));
        ExpectNoReply(Header(251, 0));
        EXPECT_TRUE(port.GetPortFlag());
    }
    ExpectNoReply(Header(252, 0));
    EXPECT_FALSE(port.GetPortFlag());
    ExpectReply(Header(), {}, 11, {});

    port.gate.count_down();
    for (uint32_t nId = 1; nId <= CAPACITY + 1; ++nId)
        ASSERT_EQ(client.Take().value().header.invokeId, nId);
    EXPECT_EQ(port.nServedByWorker, CAPACITY + 1);
}

TEST_F(Ports, WorkerPortStopsAndStartsAgainWithPacketsUnderWay)
{
    WorkerPort port;
    port.gate.count_down();
    const host::RealTimeScope realTime;
    for (int nRound = 0; nRound < 20; ++nRound)
    {
        port.Register(runtime.Context());
        ExpectReply(Header(), {}, 11, {});
        for (int i = 0; i < 50; ++i)
            client.Send(Header());
        port.Unregister();
        EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
    }

    port.Register(runtime.Context());
    port.StopWorkerThread();
    const uint32_t nServedBefore = port.nServedByWorker;
    ExpectReply(Header(), {}, 11, {});
    EXPECT_EQ(port.nServedByWorker, nServedBefore);
}

TEST_F(Ports, WorkerPortKeepsAResponseThatFindsItsQueueFullUntilItHasServedIt)
{
    WorkerPort port;
    port.Register(runtime.Context());
    {
        const host::RealTimeScope realTime;
        SendKept(Header());
        port.busy.wait();
        for (uint32_t i = 0; i < CAPACITY; ++i)
            SendKept(Header());
        SendKept(Header(2, RESPONSE));
        EXPECT_TRUE(client.TakeAll().empty());
        ExpectReply(Header(), {1, 2}, 4, {1, 2});
    }

    port.gate.count_down();
    ExpectKeptServed();
    EXPECT_EQ(port.nServedByWorker, CAPACITY + 2);
    port.Unregister();
    EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
}

TEST_F(Ports, AWorkerPortIsNotFreedWhileItsThreadOutlastsTheStop)
{
    Hold hold;
    auto* pPort = new HoldingWorkerPort(hold);
    pPort->Register(runtime.Context());
    {
        const host::RealTimeScope realTime;
        client.Send(Header());
    }
    hold.busy.wait();

    // The stop gives up after its 20 s, and the port goes on as stopped.
    platform::SetWaitClock(RacingMs);
    pPort->Unregister();
    platform::SetWaitClock(nullptr);
    EXPECT_FALSE(runtime.router.RegistrationOf(ADDRESS.port));
    pPort->Register(runtime.Context());
    EXPECT_FALSE(pPort->IsRegistered()) << "A second worker would serve beside the first";

    std::thread destroyer([&] {
        delete pPort;
        hold.bPortGone = true;
    });
    // A port freed under its thread would be gone by now.
    for (int i = 0; i < 200 && !hold.bPortGone; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    hold.gate.count_down();
    destroyer.join();
    EXPECT_FALSE(hold.bGoneWhileHeld);
}

} // namespace
} // namespace km
