/*
 * Checks where a notification reads its value when the ground shifts under it: after an online
 * change, a released handle, a changed pointer, a replaced read or moved memory. Watch adds a
 * notification that is sent in every cycle, and ExpectCycle runs one cycle and compares the
 * complete stream. The fixture is a template over the server, so that small servers derived from
 * MachineServer can replace one behaviour each. Tests change memory or the table between two calls
 * of ExpectCycle, so a difference in the samples comes from that change alone.
 */
#include "Ovx/watch/symbols/IndexGroups.h"
#include "support/NotificationStream.h"

#include <cstring>
#include <functional>

namespace km
{
namespace
{

using enum OvxError;
using Mode = OvxTransMode;
using table::Blob;
using table::Table;

/// A notification's handle and the value that its sample carries.
using Sample = std::pair<uint32_t, std::vector<uint8_t>>;

constexpr uint32_t ONLINE_CHANGE = 0x1;

/// Each notification is sampled and sent in every cycle, so that every cycle shows where it reads.
template <class Server>
struct PlaceFixtureOf : NotificationFixtureOf<Server>
{
    // Returns the handle of the notification, which is what the samples carry, and not the
    // symbol's handle that was passed in. The length is the most that is asked for; a shorter
    // value gives a shorter sample.
    uint32_t Watch(uint32_t nHandle, uint32_t nLength = 4)
    {
        const host::Answer answer = this->TryAdd(nHandle, Attributes(Mode::TASKCYCLE, 0, 0, nLength));
        EXPECT_EQ(answer.result, None);
        return answer.template As<uint32_t>();
    }

    uint32_t Watch(std::string_view path, uint32_t nLength = 4) { return Watch(this->Handle(path), nLength); }

    /// Runs a cycle, and expects it to send these samples in one stamp.
    void ExpectCycle(const std::vector<Sample>& samples)
    {
        // The stream is compared as a whole, so the stamp's time must be the one of this cycle and
        // the samples must be listed in the order in which they are sent.
        const TimeFile100ns time = this->Cycle();
        Stream expected(1);
        expected.Stamp(time, uint32_t(samples.size()));
        for (const auto& [nHandle, value] : samples)
            expected.Sample(nHandle, value);
        // Takes what was sent since the last call, so each cycle has to be checked before the next
        // one runs.
        const std::vector<Notification> sent = this->Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].stream, expected);
    }
};

using NotificationPlace = PlaceFixtureOf<MachineServer>;

TEST_F(NotificationPlace, AnOnlineChangeThatMovesVariablesMovesTheirSamples)
{
    memory.counter = 1;
    memory.serial = 2;
    memory.point = {3, 4};
    memory.flags = 0x08;
    const uint32_t nCounter = Handle("Main.counter");
    const uint32_t nWhole = Watch(nCounter);
    const uint32_t nMember = Watch("Main.point.y");
    const uint32_t nBit = Watch("Main.ready", 1);
    ExpectCycle({{nWhole, BytesOfValue(1)}, {nMember, BytesOfValue(4)}, {nBit, {1}}});

    // The counter moves onto the serial number, y onto x, and the bit from 3 to 5.
    Table moved = machine::Table();
    // With this flag the server keeps the handles that it has given out, as the check after the
    // download shows.
    moved.nFlags = ONLINE_CHANGE;
    for (table::Symbol& symbol : moved.symbols)
    {
        if (symbol.name == "Main.counter")
            symbol.nOffset = offsetof(machine::Variables, serial);
        // The offset of a bit symbol counts bits: the flags hold 0x08, so bit 3 reads 1 and bit 5
        // reads 0.
        if (symbol.name == "Main.ready")
            symbol.nOffset += 2;
    }
    for (table::Type& type : moved.types)
        if (type.name == "Point")
            std::swap(type.members[0].nOffset, type.members[1].nOffset);
    ASSERT_EQ(Download(moved), None);
    ASSERT_EQ(Handle("Main.counter"), nCounter);
    // No memory was written since the first cycle. The new values can only come from the new
    // places.
    ExpectCycle({{nWhole, BytesOfValue(2)}, {nMember, BytesOfValue(3)}, {nBit, {0}}});
}

// However the handle ends, the notification sends one last sample without data and then falls
// silent.
TEST_F(NotificationPlace, WhatEndsAHandleEndsItsNotificationAtTheNextSample)
{
    struct Case
    {
        const char* pWhat;
        const char* pPath;
        std::function<void(NotificationPlace&, uint32_t nHandle)> end;
    };
    const Case cases[] = {
        {"release", "Main.point.y",
         [](NotificationPlace& test, uint32_t nHandle) { EXPECT_EQ(test.Release(nHandle), None); }},
        {"download", "Main.counter",
         [](NotificationPlace& test, uint32_t) { EXPECT_EQ(test.Download(), None); }},
        {"online change", "Main.counter",
         [](NotificationPlace& test, uint32_t) {
             // Only an online change whose table lacks the symbol ends the handle; the test above
             // shows that a symbol which merely moves keeps its own.
             Table table = machine::Table();
             table.nFlags = ONLINE_CHANGE;
             std::erase_if(table.symbols, [](const auto& symbol) { return symbol.name == "Main.counter"; });
             EXPECT_EQ(test.Download(table), None);
         }},
    };
    memory.counter = 5;
    memory.point.y = 5;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        const uint32_t nHandle = Handle(c.pPath);
        const uint32_t nNotification = Watch(nHandle);
        ExpectCycle({{nNotification, BytesOfValue(5)}});
        c.end(*this, nHandle);
        // The empty sample tells the receiver that the value is gone.
        ExpectCycle({{nNotification, {}}});
        Cycle();
        EXPECT_TRUE(Sent().empty());
        // Brings back the full table, since the last case took "Main.counter" out of it.
        ASSERT_EQ(Download(), None);
    }
}

/// Has as many records as the table asks for, and no more.
struct FixedPoolServer : MachineServer
{
    using MachineServer::MachineServer;
    // Growth is switched off, so that a released record is used again after a few new handles.
    void OvxIncreaseDynSymPool() override {}
};

using FixedPool = PlaceFixtureOf<FixedPoolServer>;

TEST_F(FixedPool, AReleasedRecordThatComesBackForAnotherPathIsSampledThere)
{
    // Few records, so that the released one soon comes round again. A new table keeps the records of the
    // one before it.
    Table table = machine::Table();
    table.nCapacity = 8;
    // Drops the records of the fixture's table first; otherwise the new capacity of 8 would not
    // take effect.
    server.ResetSymbolData();
    ASSERT_EQ(Download(table), None);
    memory.point.y = 4;
    memory.matrix[1][2] = 12;
    const uint32_t nHandle = Handle("Main.point.y");
    const uint32_t nNotification = Watch(nHandle);
    ExpectCycle({{nNotification, BytesOfValue(4)}});

    // The records are taken in the order in which they became free.
    ASSERT_EQ(Release(nHandle), None);
    // With 8 records and one of them just released, these seven paths use up the others, and the
    // next path gets the released one.
    for (const char* pPath : {"Main.point.x", "Main.values[1]", "Main.values[2]", "Main.values[3]",
                              "Main.values[4]", "Main.values[5]", "Main.axis.mode"})
        ASSERT_NE(Handle(pPath), nHandle);
    ASSERT_EQ(Handle("Main.matrix[1,2]"), nHandle);
    // The notification now follows the new path behind its handle. The matrix element is an INT,
    // so the sample has 2 bytes although 4 were asked for.
    ExpectCycle({{nNotification, Blob().U16(12)}});
}

// The pointer is followed anew in each cycle and its target is not remembered. A null pointer
// gives a sample without data.
TEST_F(NotificationPlace, BehindAPointerEverySampleFollowsThePointer)
{
    memory.point = {1, 2};
    memory.axis.target = {5, 6};
    const uint32_t nNotification = Watch("Main.pPoint^.y");
    ExpectCycle({{nNotification, BytesOfValue(2)}});
    memory.pPoint = &memory.axis.target;
    ExpectCycle({{nNotification, BytesOfValue(6)}});
    memory.pPoint = nullptr;
    ExpectCycle({{nNotification, {}}});
}

/// Answers a read of one handle itself and reads every other through the watch server, counting each.
struct ReplacedReadServer : MachineServer
{
    using MachineServer::MachineServer;

    // Counts before it answers, so the value handed out for the chosen handle is the number of the
    // current read, starting at 1.
    OvxError ReadValue(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength, uint8_t* pBuffer) override
    {
        ++nReads;
        if (nGroup == IndexGroup::ValueByHandle && nOffset == nAnswered)
        {
            // Copies no more than the caller has room for and reports what was copied.
            nLength = std::min(nLength, uint32_t(sizeof nReads));
            std::memcpy(pBuffer, &nReads, nLength);
            return None;
        }
        return MachineServer::ReadValue(nGroup, nOffset, nLength, pBuffer);
    }

    uint32_t nAnswered = 0;
    uint32_t nReads = 0;
};

using ReplacedRead = PlaceFixtureOf<ReplacedReadServer>;

TEST_F(ReplacedRead, EverySampleAsksTheReplacementWhetherItAnswersOrNot)
{
    memory.counter = 7;
    server.nAnswered = Handle("Main.point.y");
    const uint32_t nAnswered = Watch(server.nAnswered);
    const uint32_t nPassed = Watch("Main.counter");
    // Reads made while the notifications were added must not count.
    server.nReads = 0;
    ExpectCycle({{nAnswered, BytesOfValue(1)}, {nPassed, BytesOfValue(7)}});
    memory.counter = 8;
    // Two reads in each cycle: the chosen handle gets numbers 1 and 3, and the counter's reads are
    // 2 and 4. A sample that went past the override would break this sequence.
    ExpectCycle({{nAnswered, BytesOfValue(3)}, {nPassed, BytesOfValue(8)}});
    EXPECT_EQ(server.nReads, 4u);
}

/// Maps the machine, or another one once told so, and no more of a variable than it is told.
struct MovingServer : MachineServer
{
    using MachineServer::MachineServer;

    // Cuts the length down before the address is looked up, so that the caller learns how many
    // bytes it may use there.
    uint8_t* GetDataAddress(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength) override
    {
        nLength = std::min(nLength, nMapped);
        return pMoved ? pMoved->Map(nGroup, nOffset, nLength)
                      : MachineServer::GetDataAddress(nGroup, nOffset, nLength);
    }

    // Not owned. While it is null, the server's own machine is mapped.
    machine::Machine* pMoved = nullptr;
    uint32_t nMapped = UINT32_MAX;
};

using MovingMemory = PlaceFixtureOf<MovingServer>;

// Sets different values in two machines, so that each sample tells which memory it was read from.
TEST_F(MovingMemory, AnAddressStaysUntilTheCachesAreCleared)
{
    machine::Machine other;
    memory.counter = 1;
    other.counter = 2;
    memory.point.y = 3;
    other.point.y = 4;
    memory.flags = 0x08;
    const uint32_t nWhole = Watch("Main.counter");
    const uint32_t nMember = Watch("Main.point.y");
    const uint32_t nBit = Watch("Main.ready", 1);
    const std::vector<Sample> before = {{nWhole, BytesOfValue(1)}, {nMember, BytesOfValue(3)}, {nBit, {1}}};
    ExpectCycle(before);

    // The server is asked once for each address.
    server.pMoved = &other;
    // Still the old values, although the server would now give other addresses: the samples use
    // those they already have.
    ExpectCycle(before);
    server.ClearDataAddressCaches();
    ExpectCycle({{nWhole, BytesOfValue(2)}, {nMember, BytesOfValue(4)}, {nBit, {0}}});
}

// Two of four bytes are mapped at first, so the samples hold only the low bytes, 1 and 2 of
// 0x04030201. Once the limit is lifted, the next cycle has all four without any clearing of
// caches, so a short address must not be kept.
TEST_F(MovingMemory, APartlyMappedVariableIsAskedForAgainAtEverySample)
{
    memory.counter = 0x0403'0201;
    memory.point.x = 0x0807'0605;
    server.nMapped = 2;
    const uint32_t nWhole = Watch("Main.counter");
    const uint32_t nMember = Watch("Main.point.x");
    ExpectCycle({{nWhole, {1, 2}}, {nMember, {5, 6}}});
    server.nMapped = UINT32_MAX;
    ExpectCycle({{nWhole, {1, 2, 3, 4}}, {nMember, {5, 6, 7, 8}}});
}

} // namespace
} // namespace km
