/*
 * Checks how a watch server adds, samples, sends and deletes notifications for its clients, byte
 * for byte in the streams that arrive. A typical test resolves a variable to a handle, adds a
 * notification on it, runs task cycles and compares what the client received with a stream built
 * by hand. Order matters: samples gather per client until a delay has passed, and a client's
 * confirmation changes or ends what later cycles send. Two derived servers call back into the
 * server at moments when it is already at work, during a symbol download and inside a send.
 */
#include "support/NotificationStream.h"

namespace km
{
namespace
{

using Mode = OvxTransMode;
using NotificationTest = NotificationFixture;

// One counter numbers the handles of both clients, so the second client's first add gets 2 and the
// first client's next add gets 3. The sampler, in contrast, belongs to one client.
TEST_F(NotificationTest, HandlesCountOnAcrossClientsAndLists)
{
    host::ClientPort other(runtime.router);
    const uint32_t nCounter = Handle("Main.counter");
    EXPECT_EQ(TryAdd(nCounter, Attributes(Mode::SERVERCYCLE)).As<uint32_t>(), 1u);
    // Mode 16 is still accepted, while the table in the next test has 17 refused: the two mark the
    // upper edge of the valid modes.
    EXPECT_EQ(other.AddNotification(Target(), 0xF005, nCounter, Attributes(Mode(16))).As<uint32_t>(), 2u);
    EXPECT_EQ(TryAdd(0, Attributes(Mode::SERVERONCHANGE), 0xF008).As<uint32_t>(), 3u);
    EXPECT_EQ(HasSampler(client.Address()), 1u);
    EXPECT_EQ(HasSampler(other.Address()), 1u);

    // Another client's handle is not this one's; the last handle takes its sampler along.
    EXPECT_EQ(other.DeleteNotification(Target(), 1).result, OvxError::NotificationHandleInvalid);
    EXPECT_EQ(other.DeleteNotification(Target(), 2).result, OvxError::None);
    EXPECT_EQ(HasSampler(other.Address()), 0u);
    EXPECT_EQ(client.DeleteNotification(Target(), 3).result, OvxError::None);
    // Handle 1 is still alive, so deleting 3 must not take the client's sampler away.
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
    // The last three rows vary the address. Flipping bits in the handle's top byte makes its
    // symbol version wrong; keeping that byte and setting the rest to 0x8FFFFF passes the version
    // check and fails on the index. The row with UINT32_MAX - 24 asks for a length close to the
    // top of 32 bits, which must be refused as too big.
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
    // The first good add still gets handle 1, so the refused ones used up no number.
    EXPECT_EQ(TryAdd(nCounter, Attributes(Mode::SERVERCYCLE)).As<uint32_t>(), 1u);
}

TEST_F(NotificationTest, LengthZeroTakesTheVariablesOwnOnlyForANewBuffer)
{
    const uint32_t nText = Add("Main.text", Attributes(Mode::TASKCYCLE, 0, 0, 0));
    // The same mode and delay lead to the buffer that the first add made, and there a length of
    // zero is refused.
    EXPECT_EQ(TryAdd(Handle("Main.counter"), Attributes(Mode::TASKCYCLE, 0, 0, 0)).result,
              OvxError::WatchSizeTooBig);
    std::strcpy(memory.text, "hello");
    const TimeFile100ns time = Cycle();
    // The sample covers the whole array, including what lies behind the terminator of "hello", so
    // the expected value is taken by size and not by string length.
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
    // The hook runs while the fixture downloads the symbols, before the test body starts, so the
    // cycle's answer is stored for the test to look at.
    void OnSymbolVersionChanged() override { result = DispatchNotificationCycle(0, 0); }
    OvxError result = OvxError::None;
};

using DownloadingTest = NotificationFixtureOf<DownloadingServer>;

TEST_F(DownloadingTest, CyclesAreRefusedDuringADownloadAndOutsideTheLists)
{
    EXPECT_EQ(server.result, OvxError::Busy);
    // Only list 0 can be run here. Once the lists are cleared, even that index is out of range,
    // and adds and deletes answer that nothing is initialized.
    EXPECT_EQ(server.DispatchNotificationCycle(0, 1), OvxError::InvalidParameter);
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
    Confirm(client, OvxError(0x502));

    // Twice the delay now.
    Cycle();
    EXPECT_TRUE(Sent().empty());
    const TimeFile100ns time = Cycle();
    std::vector<Notification> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The cycle that sent nothing lost nothing: its sample comes first, under its own time, one
    // task cycle before the second stamp.
    EXPECT_EQ(sent[0].stream, Stream(2)
                                  .Stamp(time - TASK_CYCLE, 1)
                                  .Sample(nHandle, BytesOfValue(0))
                                  .Stamp(time, 1)
                                  .Sample(nHandle, BytesOfValue(0)));

    // Together with the confirmation above, the loop makes 999 busy answers, which the sampler
    // survives. The next one is the 1000th and ends it.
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
    Confirm(client, OvxError(0x502));

    // 25 ms after the add, and 25 ms after each send, the working entry's samples go out: in the cycles at
    // 30, 60 and 90 ms.
    std::vector<TimeFile100ns> times;
    // Cycle 3 sends the samples of cycles 2 and 3, cycle 6 those of 4 to 6, and cycle 9 those of 7
    // to 9. Had the busy answer doubled the working entry's delay to 50 ms, nothing would arrive
    // in cycle 3.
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
        Stream expected(uint32_t(times.size()));
        for (const TimeFile100ns time : times)
            expected.Stamp(time, 1).Sample(nWorking, BytesOfValue(4));
        EXPECT_EQ(sent[0].stream, expected) << i;
        times.clear();
    }
    EXPECT_EQ(HasSampler(client.Address()), 1u);
}

TEST_F(NotificationTest, AnyOtherConfirmationDeletesTheSampler)
{
    Add("Main.counter", Attributes(Mode::TASKCYCLE));
    // Even a confirmation that reports success ends the sampler; only the busy code 0x502 keeps
    // it.
    Confirm(client, OvxError::None);
    EXPECT_EQ(HasSampler(client.Address()), 0u);
    Cycle();
    EXPECT_TRUE(Sent().empty());
}

TEST_F(NotificationTest, AClientThatHasGoneIsDroppedAfterTheCycle)
{
    auto pGone = std::make_unique<host::ClientPort>(runtime.router);
    // The address is copied because it is still needed after the port is destroyed.
    const NqlAddr gone = pGone->Address();
    for (const char* pPath : {"Main.counter", "Main.small"})
        EXPECT_EQ(pGone->AddNotification(Target(), 0xF005, Handle(pPath), Attributes(Mode::TASKCYCLE)).result,
                  OvxError::None);
    Add("Main.serial", Attributes(Mode::TASKCYCLE));
    pGone.reset();

    // The router hands the notification back within the send.
    Cycle();
    EXPECT_EQ(HasSampler(gone), 0u);
    // The remaining client gets its sample in the very cycle in which the other one is found to be
    // gone.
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
        // The exchange lets only the first send bring newcomers; later sends pass straight
        // through.
        if (!std::exchange(bCrowd, false))
            return result;
        for (uint16_t nPort = 1; nPort <= 8; ++nPort)
        {
            uint32_t nHandle = 0;
            // The newcomers differ only in their port, which is enough to give them samplers of
            // their own. They are added while the cycle is still going through the samplers, so
            // the set grows under it.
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
    // This client's handle is 2, as the add before it took 1.
    EXPECT_EQ(toOther[0].stream, Stream(1).Stamp(time, 1).Sample(2, BytesOfValue(0)));
    EXPECT_EQ(HasSampler(NqlAddr{{{10, 0, 0, 1, 1, 1}}, 8}), 1u);
}

TEST_F(NotificationTest, SumsAddAndDeleteForTheirClient)
{
    const uint32_t nCounter = Handle("Main.counter");
    const auto addItem = [&](table::Blob& items, uint32_t nGroup, uint32_t nOffset) {
        items.U32(nGroup).U32(nOffset).Append(BytesOf(Attributes(Mode::TASKCYCLE)));
    };
    table::Blob adds;
    addItem(adds, 0xF005, nCounter);
    addItem(adds, 0xF005, 0);
    // The offset carries the number of items, and 16 bytes hold two answers of a result and a
    // handle. The second item fails with 0x711 and handle 0 without spoiling the first.
    host::Answer answer = ReadWriteAt(0xF085, 2, 16, adds);
    ASSERT_EQ(answer.result, OvxError::None);
    EXPECT_EQ(answer.data, table::Blob().U32(0).U32(1).U32(0x711).U32(0));

    // A sum within a sum adds for the outer sum's client too.
    table::Blob inner;
    addItem(inner, 0xF008, 0);
    const table::Blob outer = table::Blob().U32(0xF085).U32(1).U32(8).U32(inner.size()).Append(inner);
    answer = ReadWriteAt(0xF082, 1, 16, outer);
    ASSERT_EQ(answer.result, OvxError::None);
    // The outer answer is a result and a length of 8, followed by the inner sum's own result and
    // handle. The handle is 2, since the failed item took no number.
    EXPECT_EQ(answer.data, table::Blob().U32(0).U32(8).U32(0).U32(2));

    memory.counter = 6;
    const TimeFile100ns time = Cycle();
    const std::vector<Notification> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(
        sent[0].stream,
        Stream(1).Stamp(time, 2).Sample(1, BytesOfValue(6)).Sample(2, {server.Symbols().nSymbolVersion}));

    // Handle 7 was never given out, so the middle delete fails alone and the one behind it is
    // still done.
    answer = ReadWriteAt(0xF086, 3, 12, table::Blob().U32(2).U32(7).U32(1));
    ASSERT_EQ(answer.result, OvxError::None);
    EXPECT_EQ(answer.data, table::Blob().U32(0).U32(0x714).U32(0));
    EXPECT_EQ(HasSampler(client.Address()), 0u);
}

TEST_F(NotificationTest, ADestroyedServerLeavesNoSamplersBehind)
{
    // The fixture counts every block and packet when it ends.
    Add("Main.counter", Attributes(Mode::SERVERONCHANGE, 10 * TASK_CYCLE));
    Add("Main.values[t]", Attributes(Mode::TASKCYCLE, 10 * TASK_CYCLE));
    // One cycle of a delay of ten leaves samples waiting, so the server is destroyed with filled
    // buffers.
    Cycle();
}

} // namespace
} // namespace km
