/*
 * Covers the life of notifications and of the samplers that hold them for each client: how handles
 * are numbered, which adds are refused, and what ends a sampler. A sampler goes with its last
 * handle, with a confirmation other than 0x502, after enough confirmations of 0x502, or when its
 * client is gone. Several servers and a client derived for these tests call back into the server
 * during a download or a send, to check that a running pass survives changes to the lists it
 * walks. Expected handles are plain numbers, so the order of the adds matters.
 */
#include "Ovx/watch/notify/HandleCounter.h"
#include "support/NotificationStream.h"

#include <functional>
#include <set>

namespace km
{
namespace
{

using Mode = OvxTransMode;
using NotificationTest = NotificationFixture;

TEST_F(NotificationTest, HandlesCountOnAcrossClientsAndLists)
{
    host::ClientPort other(runtime.router);
    const uint32_t nCounter = Handle("Main.counter");
    // One counter serves all clients and modes, so the three adds get 1, 2 and 3 although they go
    // to two clients. The fixture's client ends up with 1 and 3, the other with 2.
    EXPECT_EQ(TryAdd(nCounter, Attributes(Mode::SERVERCYCLE)).As<uint32_t>(), 1u);
    EXPECT_EQ(other.AddNotification(Target(), 0xF005, nCounter, Attributes(Mode(16))).As<uint32_t>(), 2u);
    EXPECT_EQ(TryAdd(0, Attributes(Mode::SERVERONCHANGE), 0xF008).As<uint32_t>(), 3u);
    EXPECT_EQ(HasSampler(client.Address()), 1u);
    EXPECT_EQ(HasSampler(other.Address()), 1u);

    // Another client's handle is not this one's; the last handle takes its sampler along.
    EXPECT_EQ(other.DeleteNotification(Target(), 1).result, OvxError::NotificationHandleInvalid);
    EXPECT_EQ(other.DeleteNotification(Target(), 2).result, OvxError::None);
    EXPECT_EQ(HasSampler(other.Address()), 0u);
    // Handle 1 still holds the sampler of this client, so it outlives this delete and goes only
    // with the delete of 1.
    EXPECT_EQ(client.DeleteNotification(Target(), 3).result, OvxError::None);
    EXPECT_EQ(HasSampler(client.Address()), 1u);
    EXPECT_EQ(client.DeleteNotification(Target(), 1).result, OvxError::None);
    EXPECT_EQ(HasSampler(client.Address()), 0u);
    EXPECT_EQ(client.DeleteNotification(Target(), 1).result, OvxError::NotificationHandleInvalid);
}

TEST_F(NotificationTest, AddsAreCheckedBeforeAnythingIsMade)
{
    const uint32_t nCounter = Handle("Main.counter");
    struct Case
    {
        uint32_t nGroup;
        uint32_t nOffset;
        NotificationAttributes attributes;
        OvxError result;
    };
    // The first three name task lists that do not exist: 3, 1 (from mode 17) and UINT32_MAX. To
    // the length UINT32_MAX - 24, adding more than 24 would wrap a 32-bit sum to a small size. The
    // next two alter the handle: a changed top byte is a wrong symbol version, while the right top
    // byte with an unknown index is a bad offset. The last is a group that takes no notifications.
    const Case cases[] = {
        {0xF005, nCounter, Attributes(Mode::TASKCYCLE, 0, 3), OvxError::InvalidParameter},
        {0xF005, nCounter, Attributes(Mode(17)), OvxError::InvalidParameter},
        {0xF005, nCounter, Attributes(Mode::TASKCYCLE, 0, UINT32_MAX), OvxError::InvalidParameter},
        {0xF005, nCounter, Attributes(Mode::SERVERCYCLE, 0, 0, UINT32_MAX - 24), OvxError::WatchSizeTooBig},
        {0xF005, nCounter ^ 0x3000000, Attributes(Mode::SERVERCYCLE), OvxError::SymbolVersionInvalid},
        {0xF005, (nCounter & 0xFF000000) | 0x8FFFFF, Attributes(Mode::SERVERCYCLE),
         OvxError::InvalidIndexOffset},
        {0xF004, 0, Attributes(Mode::SERVERCYCLE), OvxError::ServiceNotSupported},
    };
    for (const Case& c : cases)
    {
        const host::Answer answer = TryAdd(c.nOffset, c.attributes, c.nGroup);
        EXPECT_EQ(answer.result, c.result) << std::hex << c.nGroup << " " << c.nOffset;
        EXPECT_EQ(answer.As<uint32_t>(), 0u);
    }
    EXPECT_EQ(HasSampler(client.Address()), 0u);
    // The refused adds used up no number: the first one that succeeds still gets handle 1.
    EXPECT_EQ(TryAdd(nCounter, Attributes(Mode::SERVERCYCLE)).As<uint32_t>(), 1u);
}

TEST_F(NotificationTest, AHandleThatNamesNoVariableNowGetsNoNotification)
{
    const uint32_t nFlags = Handle("Main.flags");
    table::Table table = machine::Table();
    std::erase_if(table.symbols, [](const table::Symbol& symbol) { return symbol.name == "Main.flags"; });
    table.nFlags = 0x1; // An online change, which takes the symbol's handle away.
    ASSERT_EQ(Download(table), OvxError::None);
    // A position inside a chain is no handle.
    const uint32_t nInner = server.OvxGetDynSymbolArrayEntry(Handle("Main.pPoint^.y"))->pNext->nHandle;

    for (const auto& [nHandle, result] :
         {std::pair{nFlags, OvxError::SymbolNotActive}, std::pair{nInner, OvxError::InvalidIndexOffset}})
    {
        // A plain read through the handle has to fail too, so a handle is refused for
        // notifications where it is refused for reading.
        EXPECT_NE(Read(nHandle, 4).result, OvxError::None);
        const host::Answer answer = TryAdd(nHandle, Attributes(Mode::SERVERCYCLE));
        // The handle from before the online change fails as SymbolNotActive, not as
        // SymbolVersionInvalid: its version still counts, but its variable is gone.
        EXPECT_EQ(answer.result, result) << std::hex << nHandle;
        EXPECT_EQ(answer.As<uint32_t>(), 0u);
    }
    EXPECT_EQ(HasSampler(client.Address()), 0u);
}

TEST_F(NotificationTest, LengthZeroTakesTheVariablesOwnOnlyForANewBuffer)
{
    // The first add makes the buffer and can size it by the variable. The second meets a buffer
    // that exists, and there length 0 is refused even though the DINT-sized counter would be
    // small.
    const uint32_t nText = Add("Main.text", Attributes(Mode::TASKCYCLE, 0, 0, 0));
    EXPECT_EQ(TryAdd(Handle("Main.counter"), Attributes(Mode::TASKCYCLE, 0, 0, 0)).result,
              OvxError::WatchSizeTooBig);
    std::strcpy(memory.text, "hello");
    const TimeFile100ns time = Cycle();
    // The whole array is expected, with the bytes behind the terminator of "hello", because a
    // sample copies the variable's full size and does not stop at the end of the text.
    std::vector<uint8_t> value(sizeof(memory.text));
    std::memcpy(value.data(), memory.text, value.size());
    const std::vector<Notification> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stream, Stream(1).Stamp(time, 1).Sample(nText, value));
}

/// A server that runs a cycle while its symbols are being installed.
struct DownloadingServer : MachineServer
{
    using MachineServer::MachineServer;
    void OnSymbolVersionChanged() override { result = DispatchNotificationCycle(0, 0); }
    // Starts as None, so that Busy in the test proves that the hook ran and was turned away.
    OvxError result = OvxError::None;
};

using DownloadingTest = NotificationFixtureOf<DownloadingServer>;

TEST_F(DownloadingTest, CyclesAreRefusedDuringADownloadAndOutsideTheLists)
{
    // The test itself downloads nothing; the value comes from the download made while the fixture
    // was set up.
    EXPECT_EQ(server.result, OvxError::Busy);
    EXPECT_EQ(server.DispatchNotificationCycle(0, 1), OvxError::InvalidParameter);
    // Once the lists are cleared, list 0 is as invalid as list 1 was before, and adds and deletes
    // report NotInitialized instead of an unknown handle.
    EXPECT_EQ(server.ClearNotificationTaskLists(), OvxError::None);
    EXPECT_EQ(server.DispatchNotificationCycle(0, 0), OvxError::InvalidParameter);
    EXPECT_EQ(TryAdd(1, Attributes(Mode::SERVERCYCLE), 0xF008).result, OvxError::NotInitialized);
    EXPECT_EQ(client.DeleteNotification(Target(), 1).result, OvxError::NotInitialized);
}

TEST_F(NotificationTest, ABusyClientMakesItsSamplesWaitLongerUntilItIsGivenUp)
{
    const uint32_t nHandle = Add("Main.counter", Attributes(Mode::TASKCYCLE, TASK_CYCLE));
    Cycle();
    EXPECT_EQ(Sent().size(), 1u);
    // The confirmation 0x502 keeps the sampler but doubles the delay from one cycle to two. The
    // next cycle therefore only collects, and the one after it sends both stamps.
    Confirm(client, OvxError(0x502));

    // Twice the delay now.
    Cycle();
    EXPECT_TRUE(Sent().empty());
    const TimeFile100ns time = Cycle();
    std::vector<Notification> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stream, Stream(2)
                                  .Stamp(time - TASK_CYCLE, 1)
                                  .Sample(nHandle, BytesOfValue(0))
                                  .Stamp(time, 1)
                                  .Sample(nHandle, BytesOfValue(0)));

    // One such confirmation came above and 998 come here, which makes 999 and leaves the sampler
    // alive. The thousandth, two lines below, removes it.
    for (int i = 2; i < 1000; ++i)
        Confirm(client, OvxError(0x502));
    EXPECT_EQ(HasSampler(client.Address()), 1u);
    Confirm(client, OvxError(0x502));
    EXPECT_EQ(HasSampler(client.Address()), 0u);
}

TEST_F(NotificationTest, ABusyClientSlowsOnlyTheEntryThatAskedForTheFlush)
{
    // The failing entry asks for the flush and is gone; the one that moves into its place does not ask.
    const uint32_t nFailing = Add("Main.unmapped", Attributes(Mode::SERVERCYCLE, 10'000'000));
    const uint32_t nWorking = Add("Main.counter", Attributes(Mode::SERVERCYCLE, 250'000));
    memory.counter = 4;
    const TimeFile100ns first = Cycle();
    std::vector<Notification> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stream,
              Stream(1).Stamp(first, 2).Sample(nFailing, {}).Sample(nWorking, BytesOfValue(4)));
    // This confirmation answers a flush that the failed entry caused. It must not lengthen the
    // working entry's delay: doubled to 50 ms, its first send would come in cycle 5 instead of
    // cycle 3.
    Confirm(client, OvxError(0x502));

    // 25 ms after the add, and 25 ms after each send, the working entry's samples go out: in the cycles at
    // 30, 60 and 90 ms.
    std::vector<TimeFile100ns> times;
    for (int i = 2; i <= 9; ++i)
    {
        times.push_back(Cycle());
        sent = Sent();
        if (i % 3 != 0)
        {
            EXPECT_TRUE(sent.empty()) << i;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << i;
        // The stamp count follows what was collected since the last send: two for the send in
        // cycle 3, since cycle 1 has already gone out, then three each in cycles 6 and 9.
        Stream expected(uint32_t(times.size()));
        for (const TimeFile100ns time : times)
            expected.Stamp(time, 1).Sample(nWorking, BytesOfValue(4));
        EXPECT_EQ(sent[0].stream, expected) << i;
        times.clear();
    }
    EXPECT_EQ(HasSampler(client.Address()), 1u);
}

// Goes once round the handle counter, through 2^32 adds: minutes. Run it with
// --gtest_also_run_disabled_tests.
TEST(HandleCounter, PassesOverTheHandlesInUseOnceItHasGoneRound)
{
    const std::set<uint32_t> live = {1, 3, 0xFFFFFFFF};
    const auto isInUse = [&](uint32_t n) { return live.contains(n); };
    // The first round hands out every handle, whatever is asked.
    HandleCounter counter(0xFFFFFFFE);
    // Starting two below the wrap keeps the test short. 0xFFFFFFFF is handed out although it is in
    // use, because the wrap is still to come; after it 1 and 3 are passed over, giving 0, 2 and 4.
    EXPECT_EQ(counter.Next(isInUse), 0xFFFFFFFEu);
    EXPECT_EQ(counter.Next(isInUse), 0xFFFFFFFFu);
    EXPECT_EQ(counter.Next(isInUse), 0u);
    EXPECT_EQ(counter.Next(isInUse), 2u);
    EXPECT_EQ(counter.Next(isInUse), 4u);
    // A reset starts a first round again.
    counter.Reset();
    // Handle 1 is in use, yet it is returned: after a reset the counter no longer asks. It also
    // begins at 1 and not at 0.
    EXPECT_EQ(counter.Next(isInUse), 1u);
}

/// The same through the server, the whole way round; it takes minutes.
TEST_F(NotificationTest, DISABLED_AWrappedCounterPassesOverTheHandlesInUse)
{
    const NqlAddr address = client.Address();
    const auto add = [&] {
        // Preset to a value that no expected result has, so that the handle 0 expected on failure
        // must have been written by the server.
        uint32_t nHandle = UINT32_MAX;
        const OvxError result =
            server.AddNotification(address, 0, 0xF008, 0, Attributes(Mode::NOTRANS), nHandle, 0, 0);
        return std::pair(result, nHandle);
    };
    using Added = std::pair<OvxError, uint32_t>;
    // 1 and 3 live on while the counter goes round; 2 is free again.
    ASSERT_EQ(add(), Added(OvxError::None, 1));
    ASSERT_EQ(add(), Added(OvxError::None, 2));
    ASSERT_EQ(add(), Added(OvxError::None, 3));
    ASSERT_EQ(server.DeleteNotification(address, 2), OvxError::None);
    // Runs from 4 to 0xFFFFFFFF and ends when the 32-bit loop variable wraps to 0.
    for (uint32_t nExpected = 4; nExpected != 0; ++nExpected)
    {
        const auto [result, nHandle] = add();
        if (result != OvxError::None || nHandle != nExpected)
            FAIL() << std::hex << nExpected << " " << nHandle;
        // Deleting at once keeps the list at the two entries 1 and 3, so 2^32 adds need no growing
        // memory and each handle is free again when the counter comes round.
        ASSERT_EQ(server.DeleteNotification(address, nHandle), OvxError::None);
    }

    // At the wrap the counter yields 0, which the server does not give out as a handle: that add
    // fails once. The next adds carry on past the live handles, with 2 after 1 and 4 after 3.
    EXPECT_EQ(add(), Added(OvxError::NoMoreHandles, 0));
    EXPECT_EQ(add(), Added(OvxError::None, 2));
    EXPECT_EQ(add(), Added(OvxError::None, 4));
    for (const uint32_t nHandle : {1, 2, 3, 4})
        EXPECT_EQ(server.DeleteNotification(address, nHandle), OvxError::None) << nHandle;
    EXPECT_EQ(HasSampler(address), 0u);
}

TEST_F(NotificationTest, AnyOtherConfirmationDeletesTheSampler)
{
    Add("Main.counter", Attributes(Mode::TASKCYCLE));
    // Even a confirmation without an error ends the sampler, and the notification with it, so the
    // following cycle has nothing to send.
    Confirm(client, OvxError::None);
    EXPECT_EQ(HasSampler(client.Address()), 0u);
    Cycle();
    EXPECT_TRUE(Sent().empty());
}

TEST_F(NotificationTest, AClientThatHasGoneIsDroppedAfterTheCycle)
{
    auto pGone = std::make_unique<host::ClientPort>(runtime.router);
    // Copied while the port exists, because the sampler is looked up by this address after the
    // port is gone.
    const NqlAddr gone = pGone->Address();
    for (const char* pPath : {"Main.counter", "Main.small"})
        EXPECT_EQ(pGone->AddNotification(Target(), 0xF005, Handle(pPath), Attributes(Mode::TASKCYCLE)).result,
                  OvxError::None);
    Add("Main.serial", Attributes(Mode::TASKCYCLE));
    // The client leaves without deleting its two notifications, so the server learns of it only
    // when a send fails.
    pGone.reset();

    // The router hands the notification back within the send.
    Cycle();
    // The packet comes back while the sampler is still being run, so it may be dropped only once
    // the cycle is done with it. The other client gets its sample in both cycles regardless.
    EXPECT_EQ(HasSampler(gone), 0u);
    EXPECT_EQ(Sent().size(), 1u);
    Cycle();
    EXPECT_EQ(Sent().size(), 1u);
}

/// A server whose first notification brings adds of new clients along, as a client's reply may within the
/// send.
struct CrowdingServer : MachineServer
{
    using MachineServer::MachineServer;
    OvxError SendDeviceNotificationRequest(const OvxPeer& target, Bytes data) override
    {
        const OvxError result = MachineServer::SendDeviceNotificationRequest(target, data);
        // The flag is cleared before the adds, so the crowd arrives once, during the first send,
        // and later sends pass straight through.
        if (!std::exchange(bCrowd, false))
            return result;
        // Eight clients at addresses of their own need eight new samplers, so the collection of
        // samplers grows while the cycle is still walking it.
        for (uint16_t nPort = 1; nPort <= 8; ++nPort)
        {
            uint32_t nHandle = 0;
            const NqlAddr newcomer{{{10, 0, 0, 1, 1, 1}}, nPort};
            EXPECT_EQ(
                AddNotification(newcomer, 0, 0xF008, 0, Attributes(OvxTransMode::TASKCYCLE), nHandle, 0, 0),
                OvxError::None);
        }
        return result;
    }
    bool bCrowd = true;
};

using CrowdingTest = NotificationFixtureOf<CrowdingServer>;

// Two clients are registered so that one still has to be run when the first one's send brings in
// the newcomers. Each must be sampled exactly once, whichever comes first.
TEST_F(CrowdingTest, SamplersAddedWithinACycleLeaveTheOthersToRun)
{
    host::ClientPort other(runtime.router);
    Add("Main.counter", Attributes(Mode::TASKCYCLE));
    EXPECT_EQ(
        other.AddNotification(Target(), 0xF005, Handle("Main.counter"), Attributes(Mode::TASKCYCLE)).result,
        OvxError::None);
    const TimeFile100ns time = Cycle();
    EXPECT_EQ(Sent().size(), 1u);
    const std::vector<Notification> toOther = TakeNotifications(other);
    ASSERT_EQ(toOther.size(), 1u);
    EXPECT_EQ(toOther[0].stream, Stream(1).Stamp(time, 1).Sample(2, BytesOfValue(0)));
    // The last of the eight is looked up, to show that samplers added within the cycle remain
    // after it.
    EXPECT_EQ(HasSampler(NqlAddr{{{10, 0, 0, 1, 1, 1}}, 8}), 1u);
}

/// A server that maps, beside the machine, six variables of 1000 bytes: "Large.v0" to "Large.v5".
struct LargeServer : MachineServer
{
    static constexpr uint32_t GROUP = 0x4080;
    static constexpr uint32_t SIZE = 1000;
    static constexpr uint32_t COUNT = 6;

    using MachineServer::MachineServer;

    uint8_t* GetDataAddress(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength) override
    {
        if (nGroup != GROUP)
            return MachineServer::GetDataAddress(nGroup, nOffset, nLength);
        // Checked before the subtraction below, which would wrap for an offset beyond the end.
        if (nOffset >= large.size())
            return nullptr;
        // The length is shortened to what is left: 1000 bytes asked for at offset 5500 become 500.
        nLength = std::min<uint32_t>(nLength, large.size() - nOffset);
        return large.data() + nOffset;
    }

    static table::Table Table()
    {
        table::Table table = machine::Table();
        table.types.push_back(table::Array("ARRAY [0..999] OF BYTE", "BYTE", SIZE, {{0, SIZE}}));
        for (uint32_t i = 0; i < COUNT; ++i)
            table.symbols.push_back(
                {"Large.v" + std::to_string(i), "ARRAY [0..999] OF BYTE", GROUP, i * SIZE, SIZE, 0, 17});
        return table;
    }

    std::array<uint8_t, COUNT * SIZE> large{};
};

/// A client at an address of its own, which sees each packet inside the router's delivery and may answer it
/// there. Its requests go out through another port, from its own address.
struct Peer
{
    Peer(host::Router& router, host::ClientPort& through) : m_router(router), m_through(through)
    {
        EXPECT_TRUE(m_router.Bind(ADDRESS, {this, Receive, {}}));
    }

    // The router holds a bare pointer to this object, so the binding has to go before the object
    // does.
    ~Peer() { m_router.Unbind(ADDRESS); }

    static void Receive(void* pPeer, NqlHeader* pPacket)
    {
        auto& self = *static_cast<Peer*>(pPeer);
        const Bytes data = DataOf(*pPacket);
        // The data is copied out first, because the packet is given back on the next line and must
        // not be read after that.
        host::Packet packet{*pPacket, {data.begin(), data.end()}};
        self.m_router.FreePacket(pPacket, pPeer);
        // Stored before the callback runs. An Ask() from within the callback puts its answer
        // behind this packet and takes that answer off again, so the notification stays in place.
        self.received.push_back(packet);
        // The callback is taken out before it is called. A request that it makes re-enters
        // Receive, and a notification arriving then does not run it a second time.
        if (packet.header.commandId == uint16_t(OvxCommand::DeviceNotification) && self.onNotification)
            std::exchange(self.onNotification, {})();
    }

    /// Delivered at once, so the answer is here when the send returns: its data, the result first.
    std::vector<uint8_t> Ask(const NqlAddr& target, OvxCommand command, Bytes payload)
    {
        NqlHeader header = m_through.HeaderFor(target, command);
        // The answer goes to the source address, so replacing it brings the answer to Receive here
        // and not to the port that sends the request.
        header.source = ADDRESS;
        EXPECT_TRUE(m_through.Send(header, payload));
        EXPECT_FALSE(received.empty());
        if (received.empty())
            return {};
        const host::Packet answer = received.back();
        // Answers are removed once read, so that `received` is left with the notifications for the
        // test to count.
        received.pop_back();
        EXPECT_EQ(answer.header.invokeId, header.invokeId);
        return answer.data;
    }

    uint32_t Add(const NqlAddr& target, uint32_t nHandle, const NotificationAttributes& attributes)
    {
        // The request names the variable by group 0xF005 with its handle as offset, followed by
        // the attributes. The answer is two words, the result and then the new notification's
        // handle.
        const table::Blob payload = table::Blob().U32(0xF005).U32(nHandle).Append(BytesOf(attributes));
        const std::vector<uint8_t> answer = Ask(target, OvxCommand::AddDeviceNotification, payload);
        EXPECT_EQ(answer.size(), 8u);
        ByteReader in(answer);
        EXPECT_EQ(in.U32(), 0u);
        return in.U32();
    }

    static constexpr NqlAddr ADDRESS{host::Router::NET_ID, 0x7100};
    std::vector<host::Packet> received;
    std::function<void()> onNotification; ///< Once, for the next notification.

private:
    host::Router& m_router;
    host::ClientPort& m_through;
};

using LargeTest = NotificationFixtureOf<LargeServer>;

// The delete arrives while the pass stands at the fifth entry. Removing the first moves the later
// ones up by one, so a pass that kept its old position would skip an entry, and the second
// notification would lack a sample.
TEST_F(LargeTest, ADeleteWithinAnOverflowSendCostsNoOtherEntryItsSample)
{
    ASSERT_EQ(Download(LargeServer::Table()), OvxError::None);
    Peer peer(runtime.router, client);
    std::vector<uint32_t> handles;
    for (uint32_t i = 0; i < LargeServer::COUNT; ++i)
    {
        // Each variable is filled with a value of its own, 0xA0 to 0xA5, so a sample taken from
        // the wrong entry is noticed.
        std::fill_n(server.large.begin() + i * LargeServer::SIZE, LargeServer::SIZE, uint8_t(0xA0 + i));
        handles.push_back(peer.Add(Target(), Handle("Large.v" + std::to_string(i)),
                                   Attributes(Mode::SERVERCYCLE, TASK_CYCLE, 0, LargeServer::SIZE)));
    }
    // Four samples fill the buffer of 4096 bytes; the fifth sends them, and the client answers with a
    // delete of the first.
    peer.onNotification = [&] {
        EXPECT_EQ(peer.Ask(Target(), OvxCommand::DeleteDeviceNotification, BytesOf(handles[0])),
                  table::Blob().U32(0));
    };
    const TimeFile100ns time = Cycle();
    const auto valueOf = [](uint32_t i) {
        return std::vector<uint8_t>(LargeServer::SIZE, uint8_t(0xA0 + i));
    };
    // The delete's answer has already been taken off by Ask(), so two packets mean the overflow
    // send and the final flush.
    ASSERT_EQ(peer.received.size(), 2u);
    const Notification overflow = NotificationOf(peer.received[0]);
    EXPECT_EQ(overflow.nInvokeId, 0u);
    Stream full(1);
    full.Stamp(time, 4);
    for (uint32_t i = 0; i < 4; ++i)
        full.Sample(handles[i], valueOf(i));
    EXPECT_EQ(overflow.stream, full);
    const Notification flush = NotificationOf(peer.received[1]);
    EXPECT_EQ(flush.nInvokeId, 1u);
    EXPECT_EQ(flush.stream,
              Stream(1).Stamp(time, 2).Sample(handles[4], valueOf(4)).Sample(handles[5], valueOf(5)));
}

TEST_F(NotificationTest, SumsAddAndDeleteForTheirClient)
{
    const uint32_t nCounter = Handle("Main.counter");
    const auto addItem = [&](table::Blob& items, uint32_t nGroup, uint32_t nOffset) {
        items.U32(nGroup).U32(nOffset).Append(BytesOf(Attributes(Mode::TASKCYCLE)));
    };
    table::Blob adds;
    addItem(adds, 0xF005, nCounter);
    // Offset 0 is no valid symbol handle. The item fails by itself with 0x711 and handle 0, while
    // the item before it still gets its notification.
    addItem(adds, 0xF005, 0);
    // The read length of 16 is two answers of 8 bytes, a result and a handle each.
    host::Answer answer = ReadWriteAt(0xF085, 2, 16, adds);
    ASSERT_EQ(answer.result, OvxError::None);
    EXPECT_EQ(answer.data, table::Blob().U32(0).U32(1).U32(0x711).U32(0));

    // A sum within a sum adds for the outer sum's client too.
    table::Blob inner;
    addItem(inner, 0xF008, 0);
    // The outer item is itself a sum request of one add, with 8 bytes to read back. Its answer is
    // a result and a length, followed by the inner result and handle; the handle is 2 because the
    // failed item above took no number.
    const table::Blob outer = table::Blob().U32(0xF085).U32(1).U32(8).U32(inner.size()).Append(inner);
    answer = ReadWriteAt(0xF082, 1, 16, outer);
    ASSERT_EQ(answer.result, OvxError::None);
    EXPECT_EQ(answer.data, table::Blob().U32(0).U32(8).U32(0).U32(2));

    memory.counter = 6;
    const TimeFile100ns time = Cycle();
    const std::vector<Notification> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Both samples share one stamp of one notification, which shows that the nested add landed
    // with the same client. The second holds the single byte of the symbol version, read through
    // group 0xF008.
    EXPECT_EQ(
        sent[0].stream,
        Stream(1).Stamp(time, 2).Sample(1, BytesOfValue(6)).Sample(2, {server.Symbols().nSymbolVersion}));

    // Unknown handle 7 fails alone with 0x714; the deletes around it are carried out, and with
    // handle 1 the client's sampler goes too.
    answer = ReadWriteAt(0xF086, 3, 12, table::Blob().U32(2).U32(7).U32(1));
    ASSERT_EQ(answer.result, OvxError::None);
    EXPECT_EQ(answer.data, table::Blob().U32(0).U32(0x714).U32(0));
    EXPECT_EQ(HasSampler(client.Address()), 0u);
}

TEST_F(NotificationTest, ADestroyedServerLeavesNoSamplersBehind)
{
    // The fixture counts every block and packet when it ends.
    Add("Main.counter", Attributes(Mode::SERVERONCHANGE, 10 * TASK_CYCLE));
    // The delays of ten cycles let the server end after one cycle with samples still waiting and
    // nothing deleted, so its teardown has to release them.
    Add("Main.values[t]", Attributes(Mode::TASKCYCLE, 10 * TASK_CYCLE));
    Cycle();
}

} // namespace
} // namespace km
