/*
 * Checks element access when the server has no memory to offer and must pass reads and writes on
 * to overridden methods. A request by handle or name enters the base class, which resolves the
 * path and comes back to the override with the group and offset of the data. The same five numbers
 * stand behind both groups, so a wrong offset or length shows up as a neighbour's value.
 */
#include "support/WatchFixture.h"

namespace km
{
namespace
{

using enum OvxError;
using machine::DATA_GROUP;
using table::Blob;
using Values = std::array<int32_t, 5>;

constexpr uint32_t PLAIN_GROUP = 0x4040;
constexpr uint32_t START = machine::DATA_GROUP_OFFSET;

/// Maps nothing, and serves the same five values in a plain group and in a symbol data group.
struct DelegatingServer : MachineServer
{
    using MachineServer::MachineServer;

    // Without an address the base class cannot copy directly and has to use ReadValue and
    // WriteValue.
    uint8_t* GetDataAddress(uint32_t, uint32_t, uint32_t&) override { return nullptr; }

    // Other groups, such as handle requests, must go on to the base class, or no path would be
    // resolved. The bytes are copied even when `result` is a failure, so that a test can see
    // whether they leak into the answer.
    OvxError ReadValue(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength, uint8_t* pBuffer) override
    {
        if (nGroup != PLAIN_GROUP && nGroup != DATA_GROUP)
            return MachineServer::ReadValue(nGroup, nOffset, nLength, pBuffer);
        std::copy_n(At(nOffset), nLength, pBuffer);
        return result;
    }

    OvxError WriteValue(uint32_t nGroup, uint32_t nOffset, Bytes data) override
    {
        if (nGroup != PLAIN_GROUP && nGroup != DATA_GROUP)
            return MachineServer::WriteValue(nGroup, nOffset, data);
        std::ranges::copy(data, At(nOffset));
        return result;
    }

    // Offsets count from START, so START + 4 is the second value, 22.
    uint8_t* At(uint32_t nOffset) { return reinterpret_cast<uint8_t*>(values.data()) + (nOffset - START); }

    // Element n, counted from 1, holds 11 * n, which the read test uses to compute what it
    // expects.
    Values values{11, 22, 33, 44, 55};
    OvxError result = None;
};

struct Delegation : WatchFixtureOf<DelegatingServer>
{
    Delegation()
    {
        table::Table all = machine::Table();
        all.symbols.push_back({"Plain.arr", "ARRAY [1..5] OF DINT", PLAIN_GROUP, START, 20});
        EXPECT_EQ(Download(all), None);
    }
};

TEST_F(Delegation, EveryReadDeliversTheElementAlone)
{
    for (const std::string array : {"Group.arr", "Plain.arr"})
    {
        for (const uint32_t nIndex : {1, 2, 4})
        {
            const std::string path = array + "[" + std::to_string(nIndex) + "]";
            SCOPED_TRACE(path);
            const uint32_t nHandle = Handle(path);
            const Blob value = Blob().U32(11 * nIndex);
            // Twice the size of an element is asked for, so the next value would appear if the
            // length were not limited to 4.
            EXPECT_EQ(Blob().Append(Read(nHandle, 8).data), value);
            EXPECT_EQ(Blob().Append(Ask(0xF004, path, 8).data), value);
            // One part is requested with room for 16 bytes: 4 for its result, 4 for its length and
            // 8 for data. The length comes back as 4, and the unused half of the data is zero.
            const host::Answer sum = ReadWriteAt(0xF083, 1, 16, Blob().U32(0xF005).U32(nHandle).U32(8));
            EXPECT_EQ(Blob().Append(sum.data), Blob().U32(0).U32(4).Append(value).Zeros(4));
        }
    }
}

TEST_F(Delegation, AWriteReachesItsElementOrNothing)
{
    EXPECT_EQ(Set<int32_t>(Handle("Plain.arr[4]"), -4), None);
    // Element 1 lies at the start of the symbol, so it can be written even in the data group.
    EXPECT_EQ(Set<int32_t>(Handle("Group.arr[1]"), -1), None);
    EXPECT_EQ(Set<int64_t>(Handle("Plain.arr[2]"), 0), InvalidSize);
    // A write cannot name an inner offset, and must not land on the start of the symbol instead.
    EXPECT_EQ(Set<int32_t>(Handle("Group.arr[3]"), 0), Incompatible);
    // The first value is still -1, so the refused write of 0 to element 3 did not land there.
    EXPECT_EQ(server.values, (Values{-1, 22, 33, -4, 55}));
}

TEST_F(Delegation, TheDelegatesFailureIsTheAnswer)
{
    server.result = AccessDenied;
    const host::Answer answer = Read(Handle("Group.arr[2]"), 4);
    EXPECT_EQ(answer.result, AccessDenied);
    EXPECT_TRUE(answer.data.empty());
    EXPECT_EQ(Set<int32_t>(Handle("Plain.arr[2]"), 0), AccessDenied);
}

} // namespace
} // namespace km
