/*
 * Runs the queue, callback, interface port and deferred servers against a host runtime and checks
 * what each does with its packets. Requests go in through a client port, and the answers, the
 * recorded indications and the logger port's messages are compared with exact bytes. The fixture
 * creates a queue server but does not attach it, so a test that needs it attaches it first. The
 * last test ends servers that still hold packets or symbol data and checks the allocator's counts
 * against those taken before.
 */
#include "Ovx/Log.h"
#include "Ovx/watch/servers/CallbackPortServer.h"
#include "Ovx/watch/servers/DeferredServer.h"
#include "Ovx/watch/servers/QueuePortServer.h"
#include "host/ClientPort.h"
#include "support/Connected.h"
#include "support/Machine.h"

#include <functional>

namespace km
{
namespace
{

using table::Blob;
using Data = std::vector<uint8_t>;

/// A WriteControl indication as the server saw it, with the packets that were alive meanwhile.
struct Control
{
    // The defaulted comparison covers all four fields, so a test can compare whole lists of
    // indications, live packet counts included.
    OvxState state;
    uint16_t nDeviceState;
    Data data;
    size_t nLivePackets;

    friend bool operator==(const Control&, const Control&) = default;
};

struct QueueServer : COvxWatchServerQueuePortR0
{
    static constexpr uint16_t PORT = 852;

    explicit QueueServer(host::Allocator& allocator)
        : COvxWatchServerQueuePortR0(PORT, "Queue", 0), m_allocator(allocator)
    {
    }

    // Every packet qualifies, so whether one is queued depends on the flag that SetQueueing sets.
    bool ShouldQueuePacket(const NqlHeader*) override { return true; }

    void OnWriteControlIndication(const OvxPeer& source, OvxState state, uint16_t nDeviceState,
                                  Bytes data) override
    {
        // The count is taken before the response is sent, so a packet made for the response cannot
        // be in it.
        controls.push_back({state, nDeviceState, {data.begin(), data.end()}, m_allocator.LivePackets()});
        SendWriteControlResponse(source, OvxError::None);
    }

    void SetQueueing(bool bOn) { m_bQueueingEnabled = bOn; }

    std::vector<Control> controls;

private:
    host::Allocator& m_allocator;
};

struct CallbackServer : COvxWatchServerCallbackPortR0
{
    static constexpr uint16_t PORT = 853;

    CallbackServer() : COvxWatchServerCallbackPortR0(PORT, "Callback", 0) {}

    void Register(const NqlRouterCallbacks* pTable) override
    {
        // Kind and flags come from the members of the base class, while the table of router
        // functions is the caller's.
        RegisterWith(*pTable, MakeRegistration(m_nPortKind, m_nPortFlags));
    }

    void Unregister() override { LeaveRouter(); }
    const char* GetServerName() override { return pName; }

    // Only the pointer is kept, so the text must outlive the server; the tests use string
    // literals.
    const char* pName = "";
};

/// A server that names itself.
template <class Base>
struct Named : Base
{
    using Base::Base;
    const char* GetServerName() override { return pName; }
    // The inherited constructors take no name, so it is empty until set after construction.
    const char* pName = "";
};

struct TaskServers : Connected
{
    NqlAddr At(uint16_t nPort) const { return {host::Router::NET_ID, nPort}; }

    // Built after the inherited runtime, whose allocator it refers to, and without a place at the
    // router until a test calls Attach.
    QueueServer queueServer{runtime.allocator};
    host::ClientPort client{runtime.router};
};

TEST_F(TaskServers, ABareSuspendReachesTheIndicationWithoutItsPacketAndDeviceState)
{
    ASSERT_EQ(queueServer.Port().Attach(&runtime.objectServer), S_OK);
    const NqlAddr server = At(QueueServer::PORT);
    // With no data, the suspend's device state 7 arrives as 0 and its packet is already freed,
    // hence 0 live packets. Four bytes of data, or another state, keep both the 7 and the packet.
    EXPECT_EQ(client.WriteControl(server, OvxState::SUSPEND, 7).result, OvxError::None);
    EXPECT_EQ(client.WriteControl(server, OvxState::SUSPEND, 7, Blob().U32(9)).result, OvxError::None);
    EXPECT_EQ(client.WriteControl(server, OvxState::RUN, 7).result, OvxError::None);
    EXPECT_EQ(queueServer.controls, (std::vector<Control>{{OvxState::SUSPEND, 0, {}, 0},
                                                          {OvxState::SUSPEND, 7, Blob().U32(9), 1},
                                                          {OvxState::RUN, 7, {}, 1}}));

    // From the queue, too, and a packet left there goes with the port.
    queueServer.SetQueueing(true);
    // Sent without waiting, because no one serves the queue here. The data is the state, the
    // device state and a data length of zero.
    client.Send(server, OvxCommand::WriteControl, Blob().U16(13).U16(7).U32(0));
    client.Send(server, OvxCommand::ReadState);
    EXPECT_EQ(runtime.allocator.LivePackets(), 2u);
    // Detaching must free both waiting packets without serving them.
    queueServer.Port().Detach();
    EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
}

TEST_F(TaskServers, TheQueueServerBuildsNotificationsInThePacketAndRefusesToLog)
{
    ASSERT_EQ(queueServer.Port().Attach(&runtime.objectServer), S_OK);
    const Data record = Blob().U32(0x11223344).U8(5);
    // The peer's invoke id, 42, becomes that of the packet. The data starts with the record's
    // length, 5, followed by its five bytes.
    EXPECT_EQ(queueServer.SendDeviceNotificationRequest({client.Address(), 42}, record), OvxError::None);
    const std::optional<host::Packet> packet = client.Take();
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->header.commandId, 8);
    EXPECT_EQ(packet->header.stateFlags, NQL_FLAG_OVX_COMMAND);
    EXPECT_EQ(packet->header.invokeId, 42u);
    EXPECT_EQ(packet->header.source, At(QueueServer::PORT));
    EXPECT_EQ(packet->data, Blob().U32(5).U32(0x11223344).U8(5));

    // Makes one allocation fail, which the next call reports as NoMemory. The call after it fails
    // for its own reason, a length of 1 with a null pointer.
    runtime.allocator.FailOnce();
    EXPECT_EQ(queueServer.SendDeviceNotificationRequest({client.Address(), 1}, record), OvxError::NoMemory);
    EXPECT_EQ(queueServer.SendDeviceNotificationRequest({client.Address(), 1},
                                                        Bytes(static_cast<const uint8_t*>(nullptr), 1)),
              OvxError::LengthWithoutData);
    // The refusal is the return value alone; nothing may reach the logger port.
    EXPECT_EQ(LogEvent0(queueServer.GetLogger(), LOG_CLASS_HINT, 5), OvxError::ServiceNotSupported);
    EXPECT_TRUE(runtime.loggerPorts.Messages().empty());
}

TEST_F(TaskServers, TheCallbackServerServesInTheRoutersThread)
{
    CallbackServer server;
    server.Port().Register(runtime.Context());
    ASSERT_TRUE(server.Port().IsRegistered());
    // Nothing but the client calls is needed for an answer, as no task or queue has to be run in
    // between.
    EXPECT_EQ(client.WriteControl(At(CallbackServer::PORT), OvxState::STOP).result, OvxError::None);
    // The answer is the result, the state and the device state. The state shows the effect of the
    // STOP written just before.
    EXPECT_EQ(client.Request(At(CallbackServer::PORT), OvxCommand::ReadState)->data,
              Blob().U32(0).U16(6).U16(0));
    // A sum read, too.
    EXPECT_EQ(client.ReadWrite(At(CallbackServer::PORT), 0xF090, 0, 4, Blob().U32(1).U32(2)).data,
              Blob().U32(0));
    server.Port().Unregister();
}

/// Each server with a log sink of its own, registered, under a name.
struct LoggingCase
{
    const char* pKind;
    uint16_t nPort;
    /// The server, registered or not.
    std::function<std::unique_ptr<COvxWatchServerR0>(host::Runtime&, const char* pName, bool bRegister)>
        create;
};

template <class Server>
std::unique_ptr<COvxWatchServerR0> Attached(host::Runtime& runtime, const char* pName, bool bRegister)
{
    auto pServer = std::make_unique<Named<Server>>(uint16_t(860), "Port name", 0);
    pServer->pName = pName;
    // The KEEP values leave the constructor's port and kind in force, so records come from port
    // 860, as the table of cases expects. The last argument asks for an attach without
    // registration.
    EXPECT_EQ(pServer->Port().Attach(&runtime.objectServer, CNqlInterfacePortR0::KEEP_PORT,
                                     CNqlInterfacePortR0::KEEP_KIND, !bRegister),
              S_OK);
    return pServer;
}

std::unique_ptr<COvxWatchServerR0> Registered(host::Runtime& runtime, const char* pName, bool bRegister)
{
    auto pServer = std::make_unique<CallbackServer>();
    pServer->pName = pName;
    // Without registration the server is not given the runtime's context at all.
    if (bRegister)
        pServer->Port().Register(runtime.Context());
    return pServer;
}

const LoggingCase LOGGING_CASES[] = {
    {"interface port", 860, Attached<COvxWatchServerInterfacePortR0>},
    {"deferred", 860, Attached<COvxWatchServerDeferredR0>},
    {"callback port", CallbackServer::PORT, Registered},
};

TEST_F(TaskServers, EachOwnSinkSendsItsRecordsToTheLoggerPort)
{
    // Eight different bytes show the byte order: the record must hold them from 8 down to 1.
    runtime.rtSystem.SetTime(0x0102030405060708);
    for (const LoggingCase& c : LOGGING_CASES)
    {
        SCOPED_TRACE(c.pKind);
        // The sender field has 16 bytes. A name of exactly 16 characters fills it with no
        // terminator, while one of 17 is not cut short but leaves the field zero, like an empty
        // name.
        for (const auto& [pName, sender] :
             {std::pair{"", Blob().Zeros(16)},
              {"Sixteen-chars-ab", Blob().Append(std::string("Sixteen-chars-ab"))},
              {"Seventeen-chars-a", Blob().Zeros(16)}})
        {
            // The server goes at the end of each turn, which frees its port for the next name and
            // the next case.
            const std::unique_ptr<COvxWatchServerR0> pServer = c.create(runtime, pName, true);
            // Messages pile up over the whole test, so the new one is awaited as one more than
            // before.
            const size_t nBefore = runtime.loggerPorts.Messages().size();
            EXPECT_EQ(LogEventInt1(pServer->GetLogger(), LOG_CLASS_WARNING, 0x4711, -2), OvxError::None);
            ASSERT_TRUE(runtime.loggerPorts.AwaitCount(nBefore + 1));
            const host::LoggedMessage message = runtime.loggerPorts.Messages().back();

            EXPECT_EQ(message.header.target, At(100));
            EXPECT_EQ(message.header.source, At(c.nPort));
            EXPECT_EQ(message.header.commandId, 8);
            EXPECT_EQ(message.header.stateFlags, NQL_FLAG_OVX_COMMAND);
            EXPECT_EQ(message.header.invokeId, 0u);
            // The data compared below is 4 + 8 + 8 + 4 + 4 + 16 + 4 + 4 + 1 = 53 bytes, and the
            // header's length counts four more.
            EXPECT_EQ(message.header.dataLength, 4u + 53u);
            EXPECT_EQ(message.data, Blob()
                                        .Zeros(4)
                                        .Append(Blob{8, 7, 6, 5, 4, 3, 2, 1})
                                        .Zeros(8)
                                        .U32(4)
                                        .U32(0x12)
                                        .Append(sender)
                                        .U32(0x4711)
                                        .U32(0xFFFFFFFE)
                                        .U8(0));
        }
    }
}

TEST_F(TaskServers, ASinkWithoutRegistrationSendsNothing)
{
    for (const LoggingCase& c : LOGGING_CASES)
    {
        SCOPED_TRACE(c.pKind);
        const std::unique_ptr<COvxWatchServerR0> pServer = c.create(runtime, "", false);
        // Each kind must report the missing registration to the caller, and the logger port must
        // stay empty for all three.
        EXPECT_EQ(LogEvent0(pServer->GetLogger(), LOG_CLASS_HINT, 5), OvxError::InvalidState);
    }
    EXPECT_TRUE(runtime.loggerPorts.Messages().empty());
}

TEST_F(TaskServers, ADestroyedServerLeavesNoPacketsAndNoSymbolData)
{
    const auto download = [&](uint16_t nPort) {
        EXPECT_EQ(client.Write(At(nPort), 0xF00D, 0, machine::Table().Download()).result, OvxError::None);
    };
    // The baseline is taken before the three servers exist, so blocks that live as long as the
    // runtime do not count as left over.
    const size_t nModuleBlocks = runtime.allocator.LiveBlocks();
    {
        QueueServer server(runtime.allocator);
        ASSERT_EQ(server.Port().Attach(&runtime.objectServer, 870), S_OK);
        // The download waits for its answer, so it has to come before queueing is switched on, or
        // nobody would serve it.
        download(870);
        server.SetQueueing(true);
        // Stays in the queue, so the destructor at the end of this block has a packet to free.
        client.Send(At(870), OvxCommand::ReadState);
    }
    {
        CallbackServer server;
        // There is no matching Unregister: the destructor has to do without one.
        server.Port().Register(runtime.Context());
        download(CallbackServer::PORT);
    }
    {
        COvxWatchServerDeferredR0 server(871, "Deferred", 0);
        ASSERT_EQ(server.Port().Attach(&runtime.objectServer), S_OK);
        download(871);
        // Deferral starts only after the download has been answered; the request that follows then
        // waits in the server when it is destroyed.
        runtime.rtSystem.SetDeferPackets(true);
        client.Send(At(871), OvxCommand::ReadState);
    }
    EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
    EXPECT_EQ(runtime.allocator.LiveBlocks(), nModuleBlocks);
    EXPECT_EQ(runtime.memoryService.LiveGrants(), 0u);
}

} // namespace
} // namespace km
