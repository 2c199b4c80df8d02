/*
 * Reads, writes and calls variables of a test machine through handles, and checks both the answers
 * and the machine's memory. The fixture loads the machine's table with some symbols added for odd
 * cases. A test then gets a handle for a path and uses it in a client's requests or in direct
 * calls of the server's ReadValue and WriteValue, whose rules differ in places. Lengths and
 * pointers are followed when a handle is used, so a test may change `memory` between two uses of
 * the same handle.
 */
#include "support/WatchFixture.h"

namespace km
{
namespace
{

using enum OvxError;
using machine::MEMORY_GROUP;
using machine::Variables;
using table::Blob;
using table::POINTER_SIZE;

struct ValueAccess : WatchFixture
{
    ValueAccess()
    {
        using namespace table;
        Table more = machine::Table();
        Type masked = Elementary("Masked", 6, OTHER_TYPE);
        // A masked write takes over only the bits set here. The array of two such elements lies
        // over the raw bytes of `text`, so that the neighbours can be checked as well.
        masked.copyMask = {0xFF, 0, 0x0F, 0, 0, 0xF0};
        more.types.insert(more.types.end(),
                          {masked, Array("TwoMasked", "Masked", 12, {{0, 2}}), PointerTo("Buffer")});
        // perBit carries its bit number 6 in the group, hence the mask 0x40 in its test. pBuffer
        // lies over pNull, and cutOff is eight bytes long but begins two bytes before the end of
        // Variables.
        more.symbols.insert(
            more.symbols.end(),
            {{"masked", "TwoMasked", MEMORY_GROUP, offsetof(Variables, text), 12},
             {"perBit", "BIT", MEMORY_GROUP + 8 + 6, offsetof(Variables, flags), 1, 0x2},
             {"pBuffer", "POINTER TO Buffer", MEMORY_GROUP, offsetof(Variables, pNull), POINTER_SIZE},
             {"pUnmapped", "POINTER TO Point", 0x4040, 0, POINTER_SIZE},
             {"cutOff", "LREAL", MEMORY_GROUP, sizeof(Variables) - 2, 8},
             {"pointLink", "Point", 0xF01D, 0x100, 8}});
        EXPECT_EQ(Download(more), None);
    }

    // Takes the data out of an answer that is expected to succeed. A failure is recorded, but the
    // test goes on.
    Blob Data(const host::Answer& answer)
    {
        EXPECT_EQ(answer.result, None);
        return Blob().Append(answer.data);
    }

    // Writes the target's handle to the link; a target of 0 undoes the binding.
    OvxError Bind(uint32_t nLink, uint32_t nTarget) { return WriteAt(0xF01E, nLink, Blob().U32(nTarget)); }
};

TEST_F(ValueAccess, AValueIsCutToTheShorterOfItsSizeAndTheRequest)
{
    const uint32_t nCounter = Handle("Main.counter");
    memory.counter = 0x04030201;
    EXPECT_EQ(Data(Read(nCounter, 2)), (Blob{1, 2}));
    EXPECT_EQ(Data(Read(nCounter, UINT32_MAX)), (Blob{1, 2, 3, 4}));
    EXPECT_EQ(Data(Ask(0xF004, "Main.counter", 8)), (Blob{1, 2, 3, 4}));
    // A short write changes only the low three bytes, so the 0x04 on top stays. One byte too many
    // is refused and changes nothing.
    EXPECT_EQ(Write(nCounter, Blob{9, 9, 9}), None);
    EXPECT_EQ(Write(nCounter, Blob{7, 7, 7, 7, 7}), InvalidSize);
    EXPECT_EQ(memory.counter, 0x04090909);

    uint8_t buffer[8] = {0xEE};
    // Without room the buffer must stay untouched. Later nLength goes in as the room of 8 and
    // comes back as the 4 bytes read.
    uint32_t nLength = 0;
    server.ReadValue(0xF008, 0, nLength, buffer);
    EXPECT_EQ(buffer[0], 0xEE);
    nLength = sizeof(buffer);
    EXPECT_EQ(server.ReadValue(0xF005, nCounter, nLength, buffer), None);
    EXPECT_EQ(nLength, 4U);
}

TEST_F(ValueAccess, MemoryThatTheServerHasOnlyInPartIsNeverOverrun)
{
    const uint32_t nHandle = Handle("cutOff");
    // Reads are cut to the two bytes that exist, whereas a write of all eight is refused as a
    // whole. The second round shows that the handle still answers alike after that.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(Data(Read(nHandle, 1)).size(), 1U);
        EXPECT_EQ(Data(Read(nHandle, 8)).size(), 2U);
        EXPECT_EQ(Set(nHandle, 1.0), InvalidSize);
    }
}

TEST_F(ValueAccess, ABitIsReadAndWrittenAloneOnEveryRoad)
{
    const struct
    {
        const char* pPath;
        // A reference, so that the loop can set and check the machine's own byte although the
        // cases are const.
        uint8_t& byte;
        // Bit 10 of bitArray is bit 2 of its second byte, which gives 0x04.
        uint8_t nMask;
    } cases[] = {{"Main.ready", memory.flags, 0x08},
                 {"perBit", memory.flags, 0x40},
                 {"Main.bitArray[10]", memory.bitArray[1], 0x04},
                 {"Main.axis.fault", memory.axis.bits, 0x20},
                 {"Main.axis.pNext^.fault", memory.axes[1].bits, 0x20}};
    for (const auto& [pPath, byte, nMask] : cases)
    {
        SCOPED_TRACE(pPath);
        const uint32_t nHandle = Handle(pPath);
        // Starting with all bits set, and later with none, shows a write that touches a neighbour:
        // for the mask 0x08 the byte must go to 0xF7, then from 0 to 0x08.
        byte = 0xFF;
        // A client's write takes the lowest bit, the server's own any byte that is not 0.
        EXPECT_EQ(Write(nHandle, Blob{2}), None);
        EXPECT_EQ(byte, 0xFF ^ nMask);
        EXPECT_EQ(Data(Read(nHandle, 4)), Blob{0});
        byte = 0;
        EXPECT_EQ(server.WriteValue(0xF005, nHandle, Blob{2}), None);
        EXPECT_EQ(byte, nMask);
        EXPECT_EQ(Data(ReadWriteAt(0xF080, 0, 1, Blob().U32(0xF005).U32(nHandle).U32(1))), Blob{1});
        EXPECT_EQ(Read(nHandle, 0).result, InvalidSize);
        EXPECT_EQ(Write(nHandle, Blob{1, 1}), InvalidSize);
    }
}

TEST_F(ValueAccess, WhatLeadsNowhereIsRefused)
{
    // The path, then the answers to a read and to a write. It is the access that is refused, not
    // the handle, and the last two can still be read.
    const std::tuple<const char*, OvxError, OvxError> cases[] = {
        {"Main.unmapped", InvalidData, InvalidData},
        {"pUnmapped^.y", InvalidData, InvalidData},
        {"Main.pNull^.y", AccessNotPermitted, AccessNotPermitted},
        {"Main.buffer.pData^[5]", InvalidArrayIndex, InvalidArrayIndex},
        {"Main.serial", None, AccessDenied},
        {"Main.lockedMotor.Speed", None, AccessDenied}};
    for (const auto& [pPath, read, write] : cases)
    {
        const uint32_t nHandle = Handle(pPath);
        EXPECT_EQ(Read(nHandle, 4).result, read) << pPath;
        EXPECT_EQ(Set(nHandle, 1), write) << pPath;
        EXPECT_EQ(server.WriteValue(0xF005, nHandle, Blob().U32(1)), write) << pPath;
    }
    // A call with input and no room for a result runs the property's setter, so the write
    // protection must hold on this road too.
    EXPECT_EQ(Call(Handle("Main.lockedMotor.Speed"), 0, Blob().U32(1)).result, AccessDenied);
    EXPECT_EQ(memory.lockedMotor.speed, 0);
}

TEST_F(ValueAccess, ADynamicArrayFollowsItsLengthAlsoBehindAPointer)
{
    memory.pNull = reinterpret_cast<machine::Point*>(&memory.buffer);
    memory.samples[4] = 55;
    for (const std::string array : {"Main.buffer.pData^", "pBuffer^.pData^"})
    {
        const uint32_t nFifth = Handle(array + "[5]");
        // The count is read at the access: the same handle to element 5 fails with 4 and works
        // with 5. The whole array then has 5 x 4 = 20 bytes, though 100 are asked for.
        memory.buffer.count = 4;
        EXPECT_EQ(Read(nFifth, 4).result, InvalidArrayIndex);
        memory.buffer.count = 5;
        EXPECT_EQ(Get<int32_t>(nFifth), 55);
        EXPECT_EQ(Data(Read(Handle(array), 100)), Blob().Zeros(16).U32(55));
    }
}

TEST_F(ValueAccess, TheDataAddressIsThatOfTheVariable)
{
    // The arrays named here begin at 1, so arr[3] is element 2 in C++.
    const std::pair<const char*, void*> cases[] = {{"Main.ratio", &memory.ratio},
                                                   {"Group.arr[3]", &memory.groupArray[2]},
                                                   {"Main.pPoint^.y", &memory.point.y},
                                                   {"Main.buffer.pData^[2]", &memory.samples[1]}};
    for (const auto& [pPath, pVariable] : cases)
        EXPECT_EQ(ReadAt(0xF012, Handle(pPath), POINTER_SIZE).As<void*>(), pVariable) << pPath;
}

TEST_F(ValueAccess, MethodsAndPropertiesAreCalled)
{
    EXPECT_EQ(Data(Call(Handle("Main.motor#Add"), 16, Blob().U32(2).U32(3))), Blob().U32(5));
    // A client's empty write to a method's handle calls the method.
    EXPECT_EQ(Write(Handle("Main.itf.Start"), {}), None);
    EXPECT_EQ(memory.motor.state, 1);

    const uint32_t nSpeed = Handle("Main.pMotor^.Speed");
    EXPECT_EQ(Set(nSpeed, 7), None);
    // Room without input asks the getter, input without room runs the setter, and both at once are
    // refused.
    EXPECT_EQ(Data(Call(nSpeed, 4)), Blob().U32(7));
    EXPECT_EQ(Call(nSpeed, 0, Blob().U32(8)).result, None);
    EXPECT_EQ(Data(Ask(0xF004, "Main.motor.Speed", 4)), Blob().U32(8));
    EXPECT_EQ(Call(nSpeed, 4, Blob().U32(9)).result, InvalidSize);

    EXPECT_EQ(Set(Handle("Main.motor.Home.y"), 11), None);
    EXPECT_EQ(memory.motor.home.y, 11);
    // Home is a property, so even a plain member behind it needs the object's function table.
    memory.motor.pFunctions = nullptr;
    EXPECT_EQ(Read(Handle("Main.motor.Home.y"), 4).result, InvalidState);

    EXPECT_EQ(Call(Handle("Main.counter"), 4).result, SymbolNotFound);
    EXPECT_EQ(Call(Handle("Main.point.x"), 4).result, Syntax);
    EXPECT_EQ(server.WriteValue(0xF005, Handle("Main.motor#Abort"), {}), AccessNotPermitted);
}

TEST_F(ValueAccess, AMaskedWriteKeepsWhatTheMaskLeavesOut)
{
    std::memset(memory.text, 0x11, sizeof(memory.text));
    const uint32_t nHandle = Handle("masked[1]");
    EXPECT_EQ(server.WriteValue(0xF018, nHandle, Blob(5, 0xAA)), InvalidSize);
    EXPECT_EQ(server.WriteValue(0xF018, nHandle, Blob(6, 0xAA)), None);
    // The view begins one byte before masked[1] and ends one behind it, and both of these stay
    // 0x11. The mask 0x0F lets only the low half change, which gives 0x1A, and 0xF0 only the high
    // half, which gives 0xA1.
    EXPECT_EQ(Blob().Append(std::span(memory.text + 5, 8)),
              (Blob{0x11, 0xAA, 0x11, 0x1A, 0x11, 0x11, 0xA1, 0x11}));
}

TEST_F(ValueAccess, ALinkReadsItsTargetAndKeepsItAlive)
{
    const uint32_t nLink = Handle("pointLink");
    const uint32_t nTarget = Handle("Main.pPoint^");
    memory.point = {3, 4};
    EXPECT_EQ(Bind(nLink, nTarget), None);
    EXPECT_EQ(WriteAt(0xF006, 0, Blob{1, 2}), InvalidSize);
    EXPECT_EQ(WriteAt(0xF006, 0, Blob().U32(nTarget)), None);
    // The handle has already ended for the client, but the link still holds the target, so reads
    // through the link go on.
    EXPECT_EQ(Release(nTarget), InvalidIndexOffset);
    EXPECT_EQ(Data(Read(nLink, 8)), Blob().U32(3).U32(4));
    EXPECT_EQ(Get<int32_t>(Handle("pointLink.y")), 4);
    EXPECT_EQ(Bind(nTarget, nLink), InvalidIndexGroup);
    EXPECT_EQ(Bind(Handle("Main.counter"), nLink), InvalidIndexGroup);

    // This drops the last hold on the target. The link now reads as zeros, and the old handle can
    // no longer be bound.
    EXPECT_EQ(Bind(nLink, 0), None);
    EXPECT_EQ(Data(Read(nLink, 6)), Blob().Zeros(6));
    EXPECT_EQ(Bind(nLink, nTarget), SymbolNotActive);
    // A link may be bound to itself; reading it must then end in an error rather than follow it
    // round forever.
    EXPECT_EQ(Bind(nLink, nLink), None);
    EXPECT_EQ(Read(nLink, 8).result, InvalidData);
}

TEST_F(ValueAccess, ASumReadAnswersEachItemInItsOwnRoom)
{
    memory.small = 0x0201;
    const Blob items = Blob().U32(0xF005).U32(Handle("Main.small")).U32(4).U32(0x1234).U32(0).U32(2);
    const Blob values{1, 2, 0, 0, 0, 0};
    // Two results of 4 bytes and rooms of 4 and 2 make 14. `small` fills only half of its room,
    // and the failed item keeps its own, both padded with zeros, so later values stay in place.
    // 0xF083 adds a length to each result, which makes 22.
    EXPECT_EQ(Data(ReadWriteAt(0xF080, 2, 14, items)), Blob().U32(0).U32(0x702).Append(values));
    EXPECT_EQ(Data(ReadWriteAt(0xF083, 2, 22, items)), Blob().U32(0).U32(2).U32(0x702).U32(2).Append(values));
    // With offset 0, 0xF080 sends the values without results, so a failed item fails the whole
    // request. 0xF083 does not accept a count of 0.
    EXPECT_EQ(ReadWriteAt(0xF080, 0, 6, items).result, InvalidIndexGroup);
    EXPECT_EQ(ReadWriteAt(0xF083, 0, 6, items).result, InvalidIndexOffset);
    EXPECT_EQ(ReadWriteAt(0xF080, 3, 18, items).result, InvalidIndexOffset);
    EXPECT_EQ(ReadWriteAt(0xF080, 2, 15, items).result, InvalidSize);

    // 4 + 2 + 0xFFFFFFFF is 0x100000005, which in 32 bits would match the 5 bytes asked for.
    const Blob wrapping = Blob(items).U32(0xF008).U32(0).U32(UINT32_MAX);
    EXPECT_EQ(ReadWriteAt(0xF080, 0, 5, wrapping).result, InvalidSize);
}

TEST_F(ValueAccess, StaticHandlesEndAtTheLastSymbol)
{
    // The table of the fixture is longer, so the handle table has room past the last of these.
    const auto dint = [](const char* pName, size_t nOffset) {
        return table::Symbol{pName, "DINT", MEMORY_GROUP, uint32_t(nOffset), 4, 0, 3};
    };
    ASSERT_EQ(Download({{dint("a", offsetof(Variables, counter)), dint("b", offsetof(Variables, serial)),
                         dint("c", offsetof(Variables, values))},
                        {table::Elementary("DINT", 4, 3)}}),
              None);
    const uint32_t nLast = Handle("c");
    // The low 24 bits hold the symbol's position, counted from 0, so adding 1 names the place just
    // behind the last symbol.
    ASSERT_EQ(nLast & 0xFFFFFF, 2u);
    const uint32_t nPast = nLast + 1;
    memory.values[0] = 9;

    EXPECT_EQ(Get<int32_t>(nLast), 9);
    EXPECT_EQ(Read(nPast, 4).result, InvalidIndexOffset);
    EXPECT_EQ(Set<int32_t>(nPast, 1), InvalidIndexOffset);
    const Blob items = Blob().U32(0xF005).U32(nLast).U32(4).U32(0xF005).U32(nPast).U32(4);
    EXPECT_EQ(Data(ReadWriteAt(0xF080, 2, 16, items)), Blob().U32(0).U32(0x703).U32(9).U32(0));

    EXPECT_EQ(memory.values[0], 9);
}

} // namespace
} // namespace km
