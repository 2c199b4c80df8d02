/*
 * Tests a device server in the host runtime from two sides: by packets that a client sends to its
 * port, and by direct calls to its methods and interfaces. The effects are read back from recorded
 * log messages, the registry, the client's port and the reference counts of small callback
 * objects. Servers are made inside the tests, because settings must be in the registry first;
 * registering, starting, shutting down and unregistering follow in that order. The last tests keep
 * two servers alive at once, where the newer one is the module instance and the older must still
 * work after it goes.
 */
#include "Ovx/watch/servers/DeviceServer.h"
#include "host/ClientPort.h"
#include "support/Connected.h"
#include "support/Machine.h"
#include "support/NotificationStream.h"
#include "support/TableBuilder.h"
#include "support/TempRegistry.h"

#include <atomic>
#include <cstring>

namespace km
{
namespace
{

using table::Blob;
using Data = std::vector<uint8_t>;

constexpr uint16_t DEVICE_ID = 33;
constexpr uint16_t SERVER_PORT = 851;

/// The registry comes first, before any thread of the runtime.
struct WithRegistry
{
    TempRegistry registry;
};

/// A client object's interface with a count of its own references.
template <class Interface>
struct CountedClient : Interface
{
    // The count starts at 0, and reaching 0 again deletes nothing: the objects live on the test's
    // stack, and 0 means that the server holds no reference.
    uint32_t AddRef() override { return ++nReferences; }
    uint32_t Release() override { return --nReferences; }
    HRESULT QueryInterface(const GUID*, void** ppOut) override
    {
        *ppOut = nullptr;
        return E_NOINTERFACE;
    }
    std::atomic<uint32_t> nReferences = 0;
};

/// Answers each read with its tag and each write with `ServiceNotSupported`, through the responder.
struct TagHandler final : CountedClient<IOvxIndexGroupHandler>
{
    explicit TagHandler(std::string_view text) : tag(text) {}

    HRESULT Unused3() override { return E_NOTIMPL; }
    HRESULT Unused6() override { return E_NOTIMPL; }
    // Sends the whole tag whatever length was asked for: a read of 4 bytes gets the 3 of "one".
    HRESULT OnRead(IOvxResponder* pResponder, const NqlAddr* pSource, uint32_t nInvokeId, uint32_t, uint32_t,
                   uint32_t) override
    {
        return pResponder->SendReadResponse(pSource, nInvokeId, S_OK, uint32_t(tag.size()), tag.data());
    }
    HRESULT OnReadWrite(IOvxResponder* pResponder, const NqlAddr* pSource, uint32_t nInvokeId, uint32_t,
                        uint32_t, uint32_t, uint32_t nLength, const void* pData) override
    {
        return pResponder->SendReadWriteResponse(pSource, nInvokeId, S_OK, nLength, pData);
    }
    HRESULT OnWrite(IOvxResponder* pResponder, const NqlAddr* pSource, uint32_t nInvokeId, uint32_t, uint32_t,
                    uint32_t, const void*) override
    {
        return pResponder->SendWriteResponse(pSource, nInvokeId, ToHResult(OvxError::ServiceNotSupported));
    }

    std::string tag;
};

struct Confirmation
{
    // The word that the requester passed in, not the invoke id of the request.
    uint32_t nUserWord;
    HRESULT result;
    Data data;

    friend bool operator==(const Confirmation&, const Confirmation&) = default;
};

// Confirmations are stored without a lock. The test reads them right after SendResponse returns
// and so relies on their having been delivered by then.
struct Callback final : CountedClient<IOvxRequestCallback>
{
    HRESULT OnReadConfirmation(const NqlAddr*, uint32_t nWord, HRESULT result, uint32_t nLength,
                               const void* pData) override
    {
        const auto* pBytes = static_cast<const uint8_t*>(pData);
        confirmations.push_back({nWord, result, Data(pBytes, pBytes + nLength)});
        return S_OK;
    }
    HRESULT OnReadWriteConfirmation(const NqlAddr* pSource, uint32_t nWord, HRESULT result, uint32_t nLength,
                                    const void* pData) override
    {
        return OnReadConfirmation(pSource, nWord, result, nLength, pData);
    }
    HRESULT OnWriteConfirmation(const NqlAddr*, uint32_t nWord, HRESULT result) override
    {
        confirmations.push_back({nWord, result, {}});
        return S_OK;
    }

    std::vector<Confirmation> confirmations;
};

struct DeviceServers : WithRegistry, Connected
{
    NqlAddr Server() const { return {host::Router::NET_ID, SERVER_PORT}; }

    /// A server made after the registry is written, registered and started.
    COvxDeviceServerR0& Start(uint16_t nPort = SERVER_PORT)
    {
        // Replaces a server left from an earlier call. Registration comes before StartUp, which
        // otherwise reports NO_RT_SYSTEM.
        server.emplace(DEVICE_ID, nPort, "Device");
        server->Port().Register(runtime.Context());
        int32_t nResult = -1;
        server->StartUp(0, &nResult);
        EXPECT_EQ(nResult, COvxDeviceServerR0::STARTED);
        return *server;
    }

    // The interface comes back with a reference already counted. Attach takes that one over
    // without adding another, so the pointer's release balances it.
    template <class Interface>
    CInterfacePtr<Interface> Query()
    {
        CInterfacePtr<Interface> answer;
        void* pOut = nullptr;
        EXPECT_EQ(server->QueryServerInterface(&Interface::IID, &pOut), S_OK);
        answer.Attach(static_cast<Interface*>(pOut));
        return answer;
    }

    // Runs before the bases go, so the runtime is still there for the shutdown. RunAsDevice is
    // global and would otherwise carry over into the next test.
    ~DeviceServers() override
    {
        if (server)
        {
            server->ShutDown(0, 0);
            server->Port().Unregister();
            server.reset();
        }
        RunAsDevice = false;
    }

    std::optional<COvxDeviceServerR0> server;
    host::ClientPort client{runtime.router};
};

/// A log record as the sinks send it, written out field by field.
Data Record(uint32_t nClass, std::string_view sender, uint32_t nEventId, const Data& args)
{
    Blob record;
    record.U32(0).Zeros(8).Zeros(8).U32(args.size()).U32(nClass);
    record.insert(record.end(), sender.begin(), sender.end());
    record.Zeros(16 - sender.size()).U32(nEventId);
    record.insert(record.end(), args.begin(), args.end());
    return record.U8(0);
}

TEST_F(DeviceServers, EachLogMessageTypeSendsItsMessagesToItsLoggers)
{
    struct Row
    {
        uint32_t nType;
        std::vector<uint16_t> ports;
    };
    const std::vector<Row> rows{{0, {100}}, {1, {110}},      {2, {110, 100}},
                                {3, {131}}, {4, {131, 100}}, {5, {}}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.nType);
        registry.WriteSystem("LogMessageType = " + std::to_string(row.nType));
        // A new device for each row, made after the row's setting is written. It is registered but
        // never started; logging needs no more.
        COvxDeviceServerR0 device(DEVICE_ID, SERVER_PORT, "Device");
        device.Port().Register(runtime.Context());
        // The runtime keeps the messages of the earlier rows, so only those from this index on
        // belong to the row.
        const size_t nBefore = runtime.loggerPorts.Messages().size();

        EXPECT_EQ(km::LogText(&device.LogSink(), 0xB2, "Hi %d", 7), OvxError::None);
        const std::vector<host::LoggedMessage> messages = runtime.loggerPorts.Messages();
        std::vector<uint16_t> ports;
        for (size_t i = nBefore; i < messages.size(); ++i)
            ports.push_back(messages[i].header.target.port);
        EXPECT_EQ(ports, row.ports);
        device.Port().Unregister();
    }
}

TEST_F(DeviceServers, ATextRecordReachesTheLoggersByteByByte)
{
    registry.WriteSystem("LogMessageType = 4");
    COvxDeviceServerR0& device = Start();
    ASSERT_EQ(km::LogText(&device.LogSink(), 0xB2, "Hi %d", 7), OvxError::None);
    // The format with its NUL is 6 bytes and the 7 is a word of 4, which makes 10 bytes of
    // arguments.
    const Data args = Blob().Text("Hi %d").U32(7);
    const Data record = Record(0xB2, "Device", 0, args);

    const std::vector<host::LoggedMessage> records = runtime.loggerPorts.MessagesAt(131);
    ASSERT_EQ(records.size(), 1u);
    // Type 4 sends the same record twice in different wrappings: to port 131 with an index group
    // and offset, to port 100 as a device notification with invoke id 0.
    EXPECT_EQ(records[0].nIndexGroup, 100u);
    EXPECT_EQ(records[0].nIndexOffset, 810u);
    EXPECT_EQ(records[0].data, record);

    const std::vector<host::LoggedMessage> logged = runtime.loggerPorts.MessagesAt(100);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].header.commandId, uint16_t(OvxCommand::DeviceNotification));
    EXPECT_EQ(logged[0].header.invokeId, 0u);
    EXPECT_EQ(logged[0].data, record);
}

TEST_F(DeviceServers, TheEventLoggerGetsTextAndEventMessagesByteByByte)
{
    registry.WriteSystem("LogMessageType = 1");
    COvxDeviceServerR0& device = Start();

    // A text: its format and the server's name as two texts, then the rest of the record's size.
    ASSERT_EQ(km::LogText(&device.LogSink(), 0xB2, "Hi %d", 7), OvxError::None);
    // The tail is sized by the log record of this text: 48 fixed bytes, 10 of arguments and a
    // closing zero, 59 in all. The 6 bytes of format and the word 7 are already out, so 49 zeros
    // follow. The 32 zeros stand where an event names its formatter, and the 4 counts "%s%s"
    // without a NUL.
    const Data text = Blob()
                          .U32(1)
                          .Zeros(8)
                          .U32(1)
                          .U8(0xC1)
                          .U8(3)
                          .U8(1)
                          .Zeros(9)
                          .U32(SERVER_PORT)
                          .Zeros(12)
                          .Zeros(32)
                          .U16(4)
                          .Append(std::string_view("%s%s"))
                          .Text("Hi %d")
                          .Text("Device")
                          .U32(7)
                          .Zeros(59 - 6 - 4);
    // An event: the formatter's name, the argument types with their NUL, the record's size of arguments.
    auto ovxServer = Query<IOvxServer>();
    ASSERT_EQ(ovxServer->LogEvent(0x11, 42, "%d", 5), S_OK);
    // The formatter's name has 31 characters and a NUL, the 32 bytes that a text leaves zero. Here
    // the 3 counts the NUL of "%d" too. The record's size is 48 + 4 + 1 = 53, and without the word
    // 5 that leaves 49 zeros.
    const Data event = Blob()
                           .U32(1)
                           .Zeros(8)
                           .U32(42)
                           .U8(0x41)
                           .U8(3)
                           .U8(0)
                           .Zeros(9)
                           .U32(SERVER_PORT)
                           .Zeros(12)
                           .Text("KmEventFormatter.KmXmlFormatter")
                           .U16(3)
                           .Text("%d")
                           .U32(5)
                           .Zeros(53 - 4);

    const std::vector<host::LoggedMessage> messages = runtime.loggerPorts.MessagesAt(110);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].header.invokeId, 0x2001u);
    EXPECT_EQ(messages[0].nIndexGroup, 2u);
    EXPECT_EQ(messages[0].nIndexOffset, 6u);
    EXPECT_EQ(messages[0].data, text);
    EXPECT_EQ(messages[1].nIndexOffset, 3u);
    EXPECT_EQ(messages[1].data, event);
}

TEST_F(DeviceServers, TheRetainValueAndTheVersionCheckAnswerInGroupF100)
{
    Start();
    // Offset 4 holds the retain value as one word. The two-byte write is refused, and the read
    // after it shows that 42 survived.
    EXPECT_EQ(client.Write(Server(), 0xF100, 4, Blob().U32(42)).result, OvxError::None);
    EXPECT_EQ(client.Write(Server(), 0xF100, 4, Blob().U16(9)).result, OvxError::InvalidSize);
    EXPECT_EQ(client.Read(Server(), 0xF100, 4, 4).data, Blob().U32(42));
    EXPECT_EQ(client.Read(Server(), 0xF100, 4, 2).result, OvxError::InvalidSize);

    // Offset 5 compares a required version with the server's own, 3.1.5. An equal one passes, and
    // so does 3.0.99: the lower minor number decides, whatever the last number is.
    EXPECT_EQ(client.Write(Server(), 0xF100, 5, Blob().U8(3).U8(1).U16(5)).result, OvxError::None);
    EXPECT_EQ(client.Write(Server(), 0xF100, 5, Blob().U8(3).U8(0).U16(99)).result, OvxError::None);
    EXPECT_EQ(client.Write(Server(), 0xF100, 5, Blob().U8(3).U8(1)).result, OvxError::InvalidSize);
    EXPECT_TRUE(runtime.loggerPorts.Messages().empty());
    // 3.2.0 is newer than the server, so the write fails, and one message names both versions, the
    // required one first.
    EXPECT_EQ(client.Write(Server(), 0xF100, 5, Blob().U8(3).U8(2).U16(0)).result, OvxError::Incompatible);
    const std::vector<host::LoggedMessage> logged = runtime.loggerPorts.MessagesAt(100);
    ASSERT_EQ(logged.size(), 1u);
    const std::string_view format = "Invalid server version (%d.%d.%d required and %d.%d.%d found)";
    EXPECT_EQ(logged[0].record->arguments,
              Blob().Text(std::string(format)).U32(3).U32(2).U32(0).U32(3).U32(1).U32(5));
    EXPECT_EQ(logged[0].record->nLogClass, 0x34u);
}

TEST_F(DeviceServers, PortCommandsSetTheModeAndTheValueAndAnswerOnce)
{
    COvxDeviceServerR0& device = Start();
    // Without flags the packet is a port command. With the response flag no answer is expected,
    // and the wait is cut to 50 ms, or the test would stand still for 30 seconds.
    const auto command = [&](uint16_t nCommand, Bytes data, uint16_t nFlags = 0) {
        NqlHeader header = client.HeaderFor(Server(), OvxCommand(nCommand));
        header.stateFlags = nFlags;
        return client.Request(header, data, std::chrono::milliseconds(nFlags ? 50 : 30000));
    };
    std::optional<host::Packet> answer = command(254, Blob().U32(0x2A));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->header.errorCode, 0u);
    EXPECT_EQ(answer->header.dataLength, 0u);
    EXPECT_EQ(device.GetRetainValue(), 42u);

    // Two bytes are too few for the mode: the answer carries error 14 and the mode stays 0.
    answer = command(253, Blob().U16(2));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->header.errorCode, 14u);
    EXPECT_EQ(device.GetArchiveMode(), 0u);
    ASSERT_TRUE(command(253, Blob().U32(3)));
    EXPECT_EQ(device.GetArchiveMode(), 3u);

    // A peer's answer is neither taken nor answered.
    EXPECT_FALSE(command(254, Blob().U32(7), NQL_FLAG_RESPONSE));
    EXPECT_EQ(device.GetRetainValue(), 42u);
    // An answer that came after the 50 ms, or a second one to an earlier command, would be waiting
    // here.
    EXPECT_TRUE(client.TakeAll().empty());
}

TEST_F(DeviceServers, SymbolVersionsAreKeptOnAFreshRegistry)
{
    Start();
    // The sender's port goes into the setting's name and the invoke id becomes its value: port 852
    // and id 7 give the line checked below.
    host::ClientPort plc(runtime.router, 851 + 1);
    NqlHeader header = plc.HeaderFor(Server(), OvxCommand(250));
    header.stateFlags = 0;
    header.invokeId = 7;
    ASSERT_TRUE(plc.Send(header));
    EXPECT_TRUE(registry.HasLine("SymbolVersion852 = 7"));
}

TEST_F(DeviceServers, AHandlerServesItsGroupAndGivesBackEveryReference)
{
    COvxDeviceServerR0& device = Start();
    TagHandler first("one"), second("two"), third("three");
    auto ovxServer = Query<IOvxServer>();
    EXPECT_EQ(ovxServer->RegisterIndexGroupHandler(0xF100, &first), ToHResult(OvxError::NotInitialized));
    // The first argument is the room for group handlers, the second that for timed requests; one
    // of each here.
    ASSERT_EQ(device.CreateHandlerMaps(1, 1), S_OK);
    EXPECT_EQ(device.CreateHandlerMaps(1, 1), ToHResult(OvxError::AlreadyExists));

    ASSERT_EQ(ovxServer->RegisterIndexGroupHandler(0xF100, &first), S_OK);
    // The server answers this group itself as long as no handler has it, so the tag shows that the
    // handler goes first. The write below ends in the handler too and leaves the retain value at
    // 0.
    EXPECT_EQ(client.Read(Server(), 0xF100, 4, 4).data, Blob().Append(std::string_view("one")));
    EXPECT_EQ(client.Write(Server(), 0xF100, 4, Blob().U32(1)).result, OvxError::ServiceNotSupported);
    EXPECT_EQ(device.GetRetainValue(), 0u);

    // Registering a group again replaces its handler and releases the old one. It needs no new
    // place, so it works although the map is full.
    ASSERT_EQ(ovxServer->RegisterIndexGroupHandler(0xF100, &second), S_OK);
    EXPECT_EQ(first.nReferences, 0u);
    EXPECT_EQ(client.ReadWrite(Server(), 0xF100, 0, 4, Blob().Append(std::string_view("rw"))).data,
              Blob().Append(std::string_view("rw")));
    // The map has room for one group only.
    EXPECT_EQ(ovxServer->RegisterIndexGroupHandler(0xF084, &third), ToHResult(OvxError::NoMemory));
    EXPECT_EQ(third.nReferences, 0u);

    auto lookup = Query<IOvxServerLookup>();
    IOvxIndexGroupHandler* pFound = nullptr;
    // The lookup adds a reference for the caller. Hence the count is still 1 after the
    // unregistration, and the caller has to release it.
    ASSERT_EQ(lookup->FindIndexGroupHandler(0xF100, &pFound), S_OK);
    EXPECT_EQ(pFound, &second);
    // What was found outlives its unregistration.
    EXPECT_EQ(ovxServer->UnregisterIndexGroupHandler(0xF100), S_OK);
    EXPECT_EQ(second.nReferences, 1u);
    pFound->Release();
    EXPECT_EQ(ovxServer->UnregisterIndexGroupHandler(0xF100), ToHResult(OvxError::NotFound));

    ASSERT_EQ(ovxServer->RegisterIndexGroupHandler(0xF100, &first), S_OK);
    // Deleting the maps releases the handlers in them. The group then falls back to the server's
    // own answer, a retain value of 0, as no write reached it.
    EXPECT_EQ(device.DeleteHandlerMaps(), S_OK);
    EXPECT_EQ(first.nReferences, 0u);
    EXPECT_EQ(client.Read(Server(), 0xF100, 4, 4).data, Blob().U32(0));
}

TEST_F(DeviceServers, AMapWithoutMemoryIsNotCreated)
{
    COvxDeviceServerR0& device = Start();
    TagHandler handler("one");
    auto ovxServer = Query<IOvxServer>();
    // The map, its block of nodes, the nodes and the buckets.
    for (const uint64_t nGranted : {0, 1, 2, 3})
    {
        runtime.allocator.FailOnce(nGranted);
        EXPECT_EQ(device.CreateHandlerMaps(1, 0), ToHResult(OvxError::NoMemory)) << nGranted;
        EXPECT_EQ(ovxServer->RegisterIndexGroupHandler(0xF100, &handler),
                  ToHResult(OvxError::NotInitialized));
    }
    // The timed requests' map is missing, the handlers' stays.
    runtime.allocator.FailOnce(4);
    // Four grants complete the handlers' map; the fifth allocation, the first for the other map,
    // fails. The call reports NoMemory, yet registering a handler works from then on.
    EXPECT_EQ(device.CreateHandlerMaps(1, 1), ToHResult(OvxError::NoMemory));
    EXPECT_EQ(ovxServer->RegisterIndexGroupHandler(0xF100, &handler), S_OK);
    uint32_t nInvokeId = 0;
    EXPECT_EQ(ovxServer->RegisterTimedRequest(nullptr, 0, 100, &nInvokeId),
              ToHResult(OvxError::NotInitialized));
    EXPECT_EQ(device.DeleteHandlerMaps(), S_OK);
    EXPECT_EQ(handler.nReferences, 0u);
}

TEST_F(DeviceServers, ATimedRequestConfirmsToItsCallbackOnce)
{
    COvxDeviceServerR0& device = Start();
    ASSERT_EQ(device.CreateHandlerMaps(0, 4), S_OK);
    Callback callback;
    auto requester = Query<IOvxTimedRequester>();
    const NqlAddr target = client.Address();
    // The arguments after the target are the user word 77, then group, offset and length. The
    // server holds one reference to the callback while the request is open.
    ASSERT_EQ(requester->ReadRequest(&callback, 1000, &target, 77, 1, 2, 3), S_OK);
    EXPECT_EQ(callback.nReferences, 1u);

    const std::optional<host::Packet> request = client.Take();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header.invokeId, 0x10001u);
    const Data answer = Blob().U32(0).U32(2).Append(std::string_view("ok"));
    // The second copy finds no open request, as the first one ended it, so it is confirmed to
    // nobody.
    runtime.router.SendResponse(request->header, answer);
    runtime.router.SendResponse(request->header, answer);
    EXPECT_EQ(callback.confirmations,
              (std::vector<Confirmation>{{77, S_OK, Blob().Append(std::string_view("ok"))}}));
    EXPECT_EQ(callback.nReferences, 0u);

    // A request that cannot be sent is not kept.
    runtime.allocator.FailOnce();
    EXPECT_EQ(requester->WriteRequest(&callback, 1000, &target, 1, 1, 2, 0, nullptr),
              ToHResult(OvxError::NoMemory));
    EXPECT_EQ(callback.nReferences, 0u);
}

TEST_F(DeviceServers, TimedRequestIdsWrapAfter65536)
{
    COvxDeviceServerR0& device = Start();
    ASSERT_EQ(device.CreateHandlerMaps(0, 1), S_OK);
    auto ovxServer = Query<IOvxServer>();
    Callback callback;
    uint32_t nInvokeId = 0;
    // Only the low 16 bits count up: round 0xFFFF gives 0x1FFFF, and round 0x10000 gives 0x10000,
    // not 0x20000. The map has room for one request, so each is removed before the next.
    for (uint32_t i = 1; i <= 0x10000; ++i)
    {
        ASSERT_EQ(ovxServer->RegisterTimedRequest(&callback, 0, 0, &nInvokeId), S_OK);
        ASSERT_EQ(nInvokeId, i < 0x10000 ? 0x10000 + i : 0x10000);
        ASSERT_EQ(ovxServer->RemoveTimedRequest(nInvokeId), S_OK);
    }
    EXPECT_EQ(callback.nReferences, 0u);
}

TEST_F(DeviceServers, StartUpCountsTheUsageOnceAndSetsTheLockMode)
{
    registry.WriteSystem("RunAsDevice = 1");
    COvxDeviceServerR0 device(DEVICE_ID, SERVER_PORT, "Device");
    int32_t nResult = -1;
    // Before registration StartUp reports that there is no runtime and leaves the lock mode from
    // the registry unapplied.
    device.StartUp(0, &nResult);
    EXPECT_EQ(nResult, COvxDeviceServerR0::NO_RT_SYSTEM);
    EXPECT_FALSE(RunAsDevice);

    device.Port().Register(runtime.Context());
    // A registered device id yields a word of 0, an unregistered one no word at all, which the
    // last check of this test looks for.
    EXPECT_EQ(runtime.router.RegistrationWordOf(DEVICE_ID), 0u);
    device.StartUp(0, &nResult);
    EXPECT_EQ(nResult, COvxDeviceServerR0::STARTED);
    EXPECT_TRUE(RunAsDevice);
    CModeLock lock;
    // The lock mode shows in what the lock does: with RunAsDevice set, it masks the interrupts.
    lock.lock();
    EXPECT_TRUE(OsInterruptsMasked());
    lock.unlock();
    EXPECT_EQ(device.SetModuleUsage(runtime.rtSystem.Root()), 1);
    EXPECT_EQ(ModuleQueryExecContext(), EXEC_CONTEXT_ORDINARY);
    EXPECT_EQ(ModuleGetCurrentTime(), 0u);
    std::array<uint8_t, 4> version{};
    device.GetDeviceVersion(version.data());
    EXPECT_EQ(Blob(version.begin(), version.end()), Blob().U8(3).U8(1).U16(5));

    EXPECT_EQ(device.ShutDown(0, 0), 0);
    EXPECT_EQ(device.SetModuleUsage(nullptr), 1);
    device.Port().Unregister();
    EXPECT_FALSE(runtime.router.RegistrationWordOf(DEVICE_ID));
}

TEST_F(DeviceServers, APortThatFailsToRegisterAnnouncesNoDeviceId)
{
    Start();
    // The port is taken, so the registration fails, and the twin's device id must not appear in
    // the router. Unregistering the twin must then leave the first server's entry alone, though
    // both name the same port.
    COvxDeviceServerR0 twin(DEVICE_ID + 1, SERVER_PORT, "Twin");
    twin.Port().Register(runtime.Context());
    EXPECT_FALSE(twin.Port().IsRegistered());
    EXPECT_FALSE(runtime.router.RegistrationWordOf(DEVICE_ID + 1));
    twin.Port().Unregister();
    EXPECT_EQ(runtime.router.RegistrationWordOf(DEVICE_ID), 0u);
}

TEST_F(DeviceServers, OnPort500TheServerHoldsTheAllocatorUntilItShutsDown)
{
    // The module's own connection gives its instance back first.
    factory.Detach(0, 0);
    factory.Disconnect();
    // Starts from no allocator, so that the one seen after the start must come from the server on
    // port 500.
    ASSERT_EQ(GetRuntimeAllocator(), nullptr);
    COvxDeviceServerR0& device = Start(COvxDeviceServerR0::ALLOCATOR_PORT);
    EXPECT_NE(GetRuntimeAllocator(), nullptr);
    // A server on another port doesn't release the allocator: it starts and goes while the one on
    // port 500 still holds it.
    COvxDeviceServerR0 other(DEVICE_ID + 1, 501, "Other");
    other.Port().Register(runtime.Context());
    int32_t nResult = -1;
    other.StartUp(0, &nResult);
    other.ShutDown(0, 0);
    other.Port().Unregister();
    EXPECT_NE(GetRuntimeAllocator(), nullptr);
    device.ShutDown(0, 0);
    EXPECT_EQ(GetRuntimeAllocator(), nullptr);
    int32_t nIgnored = 0;
    // Puts the module's connection back to the state in which the test found it.
    factory.Connect(runtime.Context());
    factory.Attach(0, nIgnored);
}

/// A device server that maps a machine's memory, registered and started.
struct MachineDevice : COvxDeviceServerR0
{
    MachineDevice(machine::Machine& on, uint16_t nDeviceId, uint16_t nPort,
                  const NqlRouterCallbacks* pContext)
        : COvxDeviceServerR0(nDeviceId, nPort, "Machine"), machine(on)
    {
        Port().Register(pContext);
        int32_t nResult = -1;
        StartUp(0, &nResult);
        EXPECT_EQ(nResult, STARTED);
    }

    ~MachineDevice() override
    {
        // Done here and not left to the base destructor, because the GetDataAddress override is in
        // force only until this body ends.
        ShutDown(0, 0);
        Port().Unregister();
    }

    uint8_t* GetDataAddress(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength) override
    {
        return machine.Map(nGroup, nOffset, nLength);
    }

    // Not owned: the machine must outlive the device, so the tests declare it first.
    machine::Machine& machine;
};

TEST_F(DeviceServers, AServerThatGoesGivesTheModuleInstanceBackToTheOneBeforeIt)
{
    machine::Machine machine;
    MachineDevice first(machine, DEVICE_ID, SERVER_PORT, runtime.Context());
    table::Table table = machine::Table();
    // Every handle beyond the first asks the router's memory service for a pool.
    table.nCapacity = 1;
    ASSERT_EQ(client.Write(Server(), 0xF00D, 0, table.Download()).result, OvxError::None);
    // Turns a symbol path into a handle: the characters go out without a NUL, and a 4-byte handle
    // comes back.
    const auto handleOf = [&](const std::string& path) {
        const host::Answer answer =
            client.ReadWrite(Server(), 0xF003, 0, 4, std::vector<uint8_t>(path.begin(), path.end()));
        EXPECT_EQ(answer.result, OvxError::None) << path;
        return answer.As<uint32_t>();
    };
    const auto add = [&](host::ClientPort& from, const std::string& path) {
        return from.AddNotification(Server(), 0xF005, handleOf(path), Attributes(OvxTransMode::SERVERCYCLE));
    };

    host::ClientPort other(runtime.router);
    {
        // The newer server is the module instance: the first one's samplers are stored through it.
        MachineDevice second(machine, DEVICE_ID + 1, SERVER_PORT + 1, runtime.Context());
        // The numbers of the notifications count up across both clients: 1 here, then 2 and 3 for
        // the other client.
        EXPECT_EQ(add(client, "Main.counter").As<uint32_t>(), 1u);
    }
    // The storage grows, and what the newer server lent goes back, through the first one.
    EXPECT_EQ(add(other, "Main.point.x").As<uint32_t>(), 2u);
    EXPECT_EQ(add(other, "Main.point.y").As<uint32_t>(), 3u);
    for (const char* pPath : {"Main.axis.position", "Main.axis.mode", "Main.values[1]"})
        EXPECT_NE(handleOf(pPath), 0u);
    EXPECT_EQ(client.DeleteNotification(Server(), 1).result, OvxError::None);
    EXPECT_EQ(other.DeleteNotification(Server(), 2).result, OvxError::None);
}

TEST_F(DeviceServers, AServerWithoutARouterLendsTheModuleMemoryOfTheOneBeforeIt)
{
    machine::Machine machine;
    MachineDevice first(machine, DEVICE_ID, SERVER_PORT, runtime.Context());
    ASSERT_EQ(client.Write(Server(), 0xF00D, 0, machine::Table().Download()).result, OvxError::None);
    const auto add = [&](host::ClientPort& from, const char* pPath) {
        const host::Answer handle =
            from.ReadWrite(Server(), 0xF003, 0, 4, std::vector<uint8_t>(pPath, pPath + std::strlen(pPath)));
        return from.AddNotification(Server(), 0xF005, handle.As<uint32_t>(),
                                    Attributes(OvxTransMode::SERVERCYCLE));
    };

    host::ClientPort other(runtime.router);
    {
        // Newest, and so the module instance, but registered nowhere yet.
        COvxDeviceServerR0 waiting(DEVICE_ID + 1, SERVER_PORT + 1, "Waiting");
        EXPECT_EQ(add(client, "Main.counter").As<uint32_t>(), 1u);
        // Registered, and gone from the router again, while it still lives.
        waiting.Port().Register(runtime.Context());
        ASSERT_TRUE(waiting.Port().IsRegistered());
        // This puts the server back in the state of having no router, now with a registration
        // behind it, and adding and deleting must work as before.
        waiting.Port().Unregister();
        EXPECT_EQ(add(other, "Main.point.x").As<uint32_t>(), 2u);
        EXPECT_EQ(client.DeleteNotification(Server(), 1).result, OvxError::None);
    }
    // This notification was added while the waiting server was the module instance and is deleted
    // after that server's end, so it must not depend on it.
    EXPECT_EQ(other.DeleteNotification(Server(), 2).result, OvxError::None);
}

} // namespace
} // namespace km
