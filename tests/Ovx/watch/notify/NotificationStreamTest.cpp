/*
 * Runs notifications end to end: a test registers them through the fixture, changes the machine's
 * memory, steps the clock with Cycle() and compares the notifications taken by Sent() with an
 * expected Stream. Each expected stream spells out its stamps and samples, so timing, order,
 * length and content are checked together. The cases go from due times and send delays through
 * change detection, per-task lists, full and growing buffers and failed reads to arrays whose
 * elements are sampled in turn within one cycle. Samples are stamped with the time they were
 * taken, which may lie cycles before their send.
 */
#include "support/NotificationStream.h"

namespace km
{
namespace
{

using Mode = OvxTransMode;
using NotificationStreamTest = NotificationFixture;

// The counter holds the number of the cycle, so a sampled value tells which cycle took it. Times
// count in units of 100 ns: 1'000'000 is 100 ms, or ten task cycles, which gives the samples 10
// and 20. By then the 50 ms delay has run out as well, so both go out in the cycle that took them.
TEST_F(NotificationStreamTest, ServerCycleSamplesOnceTheCycleHasPassedAndSendsAfterTheDelay)
{
    // Due after 100 ms less half a task cycle, sent once 50 ms have passed since the last send.
    const uint32_t nHandle = Add("Main.counter", Attributes(Mode::SERVERCYCLE, 500'000, 1'000'000));
    std::vector<std::pair<TimeFile100ns, Notification>> sent;
    for (int i = 1; i <= 20; ++i)
    {
        memory.counter = i;
        const TimeFile100ns time = Cycle();
        for (Notification& notification : Sent())
            sent.emplace_back(time, std::move(notification));
    }
    ASSERT_EQ(sent.size(), 2u);
    const TimeFile100ns first = START_TIME + 10 * TASK_CYCLE;
    EXPECT_EQ(sent[0].first, first);
    EXPECT_EQ(sent[0].second.stream, Stream(1).Stamp(first, 1).Sample(nHandle, BytesOfValue(10)));
    EXPECT_EQ(sent[1].first, first + 10 * TASK_CYCLE);
    EXPECT_EQ(sent[1].second.stream,
              Stream(1).Stamp(first + 10 * TASK_CYCLE, 1).Sample(nHandle, BytesOfValue(20)));
}

TEST_F(NotificationStreamTest, EveryCycleSendsItsStampsTogether)
{
    const uint32_t nHandle = Add("Main.counter", Attributes(Mode::TASKCYCLE, 3 * TASK_CYCLE));
    // Three stamps are announced up front because the stream carries one per cycle collected, not
    // one per send.
    Stream expected(3);
    std::vector<Notification> sent;
    for (int i = 1; i <= 3; ++i)
    {
        memory.counter = -i;
        expected.Stamp(Cycle(), 1).Sample(nHandle, BytesOfValue(-i));
        const std::vector<Notification> now = Sent();
        // The delay of three cycles runs from the add, so cycles 1 and 2 collect silently and
        // cycle 3 sends all three samples in one notification.
        EXPECT_EQ(now.size(), i == 3 ? 1u : 0u) << i;
        sent.insert(sent.end(), now.begin(), now.end());
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nInvokeId, 0u);
    EXPECT_EQ(sent[0].stream, expected);
}

TEST_F(NotificationStreamTest, OnChangeSendsTheFirstValueAndThenOnlyChanges)
{
    for (const Mode mode : {Mode::SERVERONCHANGE, Mode::TASKONCHANGE})
    {
        // Length 0 takes the variable's own.
        memory.counter = 7;
        const uint32_t nHandle = Add("Main.counter", Attributes(mode, 0, 0, 0));
        TimeFile100ns time = Cycle();
        std::vector<Notification> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].stream, Stream(1).Stamp(time, 1).Sample(nHandle, BytesOfValue(7)));

        Cycle();
        EXPECT_TRUE(Sent().empty());
        // The change is sampled in the next cycle but sent one cycle later. The expected stamp
        // therefore keeps the time of the sampling cycle, not that of the send.
        memory.counter = 8;
        time = Cycle();
        EXPECT_TRUE(Sent().empty());
        // The change waits for the next flush.
        Cycle();
        sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].stream, Stream(1).Stamp(time, 1).Sample(nHandle, BytesOfValue(8)));
        // Deleting the only handle removes the sampler with its buffer. The add for the second
        // mode depends on that, since length 0 is accepted only where a new buffer is made.
        EXPECT_EQ(client.DeleteNotification(Target(), nHandle).result, OvxError::None);
    }
}

TEST_F(NotificationStreamTest, ModesThatTheServerDoesNotSampleSendNothing)
{
    // Adds with these modes succeed, so a client gets no error; the notification just stays silent
    // through the cycles below.
    for (const auto mode : {0u, 1u, 2u, 7u, 10u, 15u, 32u})
        EXPECT_EQ(TryAdd(Handle("Main.counter"), Attributes(Mode(mode))).result, OvxError::None) << mode;
    for (int i = 0; i < 5; ++i)
        Cycle();
    EXPECT_TRUE(Sent().empty());
}

TEST_F(NotificationStreamTest, PerTaskModesRunInTheirTasksOnly)
{
    // Four lists give the indexes 0 to 3. Without them both adds below would be refused with
    // InvalidParameter.
    EXPECT_EQ(server.GrowNotificationTaskLists(4), OvxError::None);
    // There are two ways to name a task: TASKCYCLE takes it from the third argument, here 3, while
    // modes from 16 on carry it in their number, so that 17 means task 1.
    const uint32_t nTask3 = Add("Main.counter", Attributes(Mode::TASKCYCLE, 0, 3));
    const uint32_t nTask1 = Add("Main.small", Attributes(Mode(17), 0, 0, 2));
    memory.counter = 5;
    memory.small = -2;

    const TimeFile100ns time = Cycle(0);
    EXPECT_TRUE(Sent().empty());
    // A direct dispatch runs one list without moving the clock on, so the samples of tasks 3 and 1
    // below still bear the time of the Cycle(0) above.
    EXPECT_EQ(server.DispatchNotificationCycle(0, 3), OvxError::None);
    std::vector<Notification> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stream, Stream(1).Stamp(time, 1).Sample(nTask3, BytesOfValue(5)));
    EXPECT_EQ(server.DispatchNotificationCycle(0, 1), OvxError::None);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stream, Stream(1).Stamp(time, 1).Sample(nTask1, table::Blob().U16(0xFFFE)));
}

TEST_F(NotificationStreamTest, SamplesThatDoNotFitGoOutInSeveralSends)
{
    // Each asks for room for 4096 bytes, which leaves no room for another.
    std::vector<uint32_t> handles;
    for (const char* pPath : {"Main.counter", "Main.serial", "Main.small"})
        handles.push_back(Add(pPath, Attributes(Mode::TASKCYCLE, 0, 0, 4096)));
    memory.counter = 1;
    memory.serial = 2;
    memory.small = 3;

    const TimeFile100ns time = Cycle();
    const std::vector<Notification> sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    // The samples carry the length of the variable, not the 4096 bytes of room that were asked
    // for: "Main.small" sends two bytes.
    const std::vector<std::vector<uint8_t>> values = {BytesOfValue(1), BytesOfValue(2), table::Blob().U16(3)};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(sent[i].nInvokeId, i);
        EXPECT_EQ(sent[i].stream, Stream(1).Stamp(time, 1).Sample(handles[i], values[i]));
    }
}

TEST_F(NotificationStreamTest, AFailedReadEndsTheNotificationInTheSameCycle)
{
    // The delay of ten cycles would hold back everything until cycle 10. That the first cycle
    // already sends is due to the failed read, which reports itself as a sample without data and
    // forces a flush.
    const uint32_t nFailing = Add("Main.unmapped", Attributes(Mode::SERVERCYCLE, 10 * TASK_CYCLE));
    const uint32_t nWorking = Add("Main.counter", Attributes(Mode::SERVERCYCLE, 10 * TASK_CYCLE));
    memory.counter = 9;

    TimeFile100ns time = Cycle();
    std::vector<Notification> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The entry that moves up in its place is sampled in the same pass.
    EXPECT_EQ(sent[0].stream,
              Stream(1).Stamp(time, 2).Sample(nFailing, {}).Sample(nWorking, BytesOfValue(9)));
    // The server has already removed the entry, so the client's own delete finds nothing.
    EXPECT_EQ(client.DeleteNotification(Target(), nFailing).result, OvxError::NotificationHandleInvalid);

    // The flush of the failure was no flush of the other entry, which waits for its own delay.
    Stream expected(9);
    // Cycles 2 to 10 collect nine stamps, and the one send happens in cycle 10, ten cycles after
    // the add. Had the forced flush restarted this entry's delay, the send would have come in
    // cycle 11.
    for (int i = 2; i <= 10; ++i)
        expected.Stamp(Cycle(), 1).Sample(nWorking, BytesOfValue(9));
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stream, expected);
}

TEST_F(NotificationStreamTest, AGrownBufferKeepsTheSamplesCollected)
{
    const uint32_t nFirst = Add("Main.counter", Attributes(Mode::TASKCYCLE, 2 * TASK_CYCLE));
    memory.counter = 1;
    const TimeFile100ns first = Cycle();
    // Room for a sample of the new length leaves room for nothing else.
    const uint32_t nSecond = Add("Main.serial", Attributes(Mode::TASKCYCLE, 2 * TASK_CYCLE, 0, 9000));
    memory.counter = 2;
    memory.serial = 3;
    const TimeFile100ns second = Cycle();
    const std::vector<Notification> sent = Sent();
    // In the second cycle the first entry adds its sample behind the one kept from before the
    // growth. The second entry then finds no room for 9000 bytes, so both stamps leave as
    // notification 0, and its own sample follows as notification 1 in the same cycle.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].nInvokeId, 0u);
    EXPECT_EQ(sent[0].stream, Stream(2)
                                  .Stamp(first, 1)
                                  .Sample(nFirst, BytesOfValue(1))
                                  .Stamp(second, 1)
                                  .Sample(nFirst, BytesOfValue(2)));
    EXPECT_EQ(sent[1].nInvokeId, 1u);
    EXPECT_EQ(sent[1].stream, Stream(1).Stamp(second, 1).Sample(nSecond, BytesOfValue(3)));
}

/// A server that spreads the elements of arrays over its task cycle.
struct SubSamplingServer : MachineServer
{
    using MachineServer::MachineServer;
    // The elements are spread over the span returned here. With a whole task cycle, n elements lie
    // TASK_CYCLE / n apart.
    uint32_t GetSubSampleTime() override { return TASK_CYCLE; }
};

using SubSamplingTest = NotificationFixtureOf<SubSamplingServer>;

TEST_F(SubSamplingTest, ThePassesOfACycleTakeTheElementsInTurn)
{
    constexpr uint32_t ELEMENTS = 5;
    // A cycle of 10 ms and five elements give passes 2 ms apart, at 0, 2, 4, 6 and 8 ms after the
    // cycle's time. The delay below reaches exactly to the last of them, so one notification holds
    // all five.
    constexpr uint32_t STEP = TASK_CYCLE / ELEMENTS;
    // Flushed in the last pass. Room for more than an element copies no more than one.
    const uint32_t nHandle =
        Add("Main.values[t]", Attributes(Mode::TASKCYCLE, TASK_CYCLE + (ELEMENTS - 1) * STEP, 0, 8));
    for (uint32_t i = 0; i < ELEMENTS; ++i)
        memory.values[i] = int32_t(100 + i);

    const TimeFile100ns time = Cycle();
    Stream expected(ELEMENTS);
    for (uint32_t i = 0; i < ELEMENTS; ++i)
        expected.Stamp(time + i * STEP, 1).Sample(nHandle, BytesOfValue(int32_t(100 + i)));
    const std::vector<Notification> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stream, expected);
}

TEST_F(SubSamplingTest, BitsAreTakenOneByOne)
{
    constexpr uint32_t BITS = 16;
    // 100'000 / 16 divides evenly into 6250 units, so the expected stamps carry no rounding.
    constexpr uint32_t STEP = TASK_CYCLE / BITS;
    const uint32_t nHandle =
        Add("Main.bitArray[t]", Attributes(Mode::SERVERCYCLE, TASK_CYCLE + (BITS - 1) * STEP, 0, 1));
    // Each bit travels as a byte of 0 or 1, lowest bit first: 1010'0101 is sent as 1, 0, 1, 0, 0,
    // 1, 0, 1.
    memory.bitArray[0] = 0b1010'0101;
    memory.bitArray[1] = 0b0000'0011;

    const TimeFile100ns time = Cycle();
    Stream expected(BITS);
    for (uint32_t i = 0; i < BITS; ++i)
        expected.Stamp(time + i * STEP, 1)
            .Sample(nHandle, {uint8_t((memory.bitArray[i / 8] >> (i % 8)) & 1)});
    const std::vector<Notification> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stream, expected);
}

TEST_F(SubSamplingTest, BitsStartWhereTheirRowStarts)
{
    using machine::Variables;
    table::Table rows = machine::Table();
    rows.types.push_back(table::Array("Row", "BIT", 8, {{0, 8}}, 0x20));
    rows.types.push_back(table::Array("ARRAY [0..1] OF Row", "Row", 2, {{0, 2}}));
    // Rows at byte 3 of "Group.arr", of which row 1 lies 1 byte into the symbol; and a row in the group of
    // bit 3.
    rows.symbols.push_back(
        {"Group.rows", "ARRAY [0..1] OF Row", machine::DATA_GROUP, machine::DATA_GROUP_OFFSET + 3, 2});
    rows.symbols.push_back(
        {"perBit", "Row", machine::MEMORY_GROUP + 8 + 3, offsetof(Variables, bitArray), 1});
    ASSERT_EQ(Download(rows), OvxError::None);
    auto* pGroup = reinterpret_cast<uint8_t*>(memory.groupArray);
    // Row 0 is all ones and the byte behind row 1 all zeros, so a start at the wrong byte or a run
    // past the row's end shows up in the expected bits.
    pGroup[3] = 0xFF;
    pGroup[4] = 0xCA;
    pGroup[5] = 0x00;
    memory.bitArray[0] = 0xA5;
    memory.bitArray[1] = 0x3C;

    constexpr uint32_t BITS = 8;
    constexpr uint32_t STEP = TASK_CYCLE / BITS;
    const std::pair<const char*, std::array<uint8_t, BITS>> cases[] = {
        {"Group.rows[1][t]", {0, 1, 0, 1, 0, 0, 1, 1}}, // CA from bit 0
        {"perBit[t]", {0, 0, 1, 0, 1, 0, 0, 1}},        // A5 3C from bit 3
    };
    for (const auto& [pPath, bits] : cases)
    {
        SCOPED_TRACE(pPath);
        const uint32_t nHandle =
            Add(pPath, Attributes(Mode::SERVERCYCLE, TASK_CYCLE + (BITS - 1) * STEP, 0, 1));
        const TimeFile100ns time = Cycle();
        Stream expected(BITS);
        for (uint32_t i = 0; i < BITS; ++i)
            expected.Stamp(time + i * STEP, 1).Sample(nHandle, {bits[i]});
        const std::vector<Notification> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].stream, expected);
        EXPECT_EQ(client.DeleteNotification(Target(), nHandle).result, OvxError::None);
    }
}

} // namespace
} // namespace km
