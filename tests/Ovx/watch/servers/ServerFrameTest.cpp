/*
 * Runs the watch server behind a router and talks to it through a client port, comparing results
 * and raw bytes. ScriptedServer answers a few index groups itself and leaves the others to its
 * base class, so a test can decide what an item of a sum request meets. The items of a sum arrive
 * at the same handlers as single requests; the tests read from written and lastSend what became of
 * them. Expected answers are spelled out as 32-bit words, mostly pairs of result and length
 * followed by the data.
 */
#include "Ovx/watch/servers/InterfacePortServer.h"
#include "host/ClientPort.h"
#include "support/Connected.h"
#include "support/TempRegistry.h"

namespace km
{
namespace
{

using Data = std::vector<uint8_t>;

constexpr uint32_t TEXT = 0x10;   ///< Answers as many of the letters "abcdefgh" as the offset says.
constexpr uint32_t SILENT = 0x11; ///< Does not answer.
constexpr uint32_t LATE = 0x12;   ///< Answers the last silent request in place of its own.

// Lays the words out with the lowest byte first, so 0x701 becomes 01 07 00 00, and adds the tail
// without a closing zero.
Data Words(std::initializer_list<uint32_t> words, std::string_view tail = "")
{
    Data data;
    for (const uint32_t nWord : words)
        for (int nShift = 0; nShift < 32; nShift += 8)
            data.push_back(uint8_t(nWord >> nShift));
    for (const char c : tail)
        data.push_back(uint8_t(c));
    return data;
}

// The tests watch its reference count to see whether the server is holding on to it.
struct Host final : host::Counted<IHostInterface>
{
    HRESULT AdjustTime(uint32_t, TimeFile100ns*) override { return S_OK; }
    HRESULT GetObjectByIndexGroup(uint32_t, const GUID*, IFrameworkRoot**) override { return E_NOTIMPL; }
};

struct ScriptedServer : COvxWatchServerInterfacePortR0
{
    ScriptedServer() : COvxWatchServerInterfacePortR0(851, "Scripted", 0) {}

    void OnReadIndication(const OvxPeer& source, uint32_t nGroup, uint32_t nOffset, uint32_t nLength) override
    {
        // Pays no heed to nLength, so an item can answer with more than was asked for. The offset
        // must stay within the eight letters.
        if (nGroup == TEXT)
            lastSend = SendReadResponse(source, OvxError::None, BytesOfText("abcdefgh").first(nOffset));
        else if (nGroup == SILENT)
            unanswered = source;
        else if (nGroup == LATE)
            lastSend = SendReadResponse(unanswered, OvxError::None, BytesOfText("!"));
        else
            COvxWatchServerInterfacePortR0::OnReadIndication(source, nGroup, nOffset, nLength);
    }

    void OnWriteIndication(const OvxPeer& source, uint32_t nGroup, uint32_t nOffset, Bytes data) override
    {
        if (nGroup != TEXT)
            return COvxWatchServerInterfacePortR0::OnWriteIndication(source, nGroup, nOffset, data);
        // Leaves a trace of order and content: "ab" at offset 1 and then "cde" at offset 2 give
        // "1ab2cde".
        written += std::to_string(nOffset) + std::string(TextOf(data));
        SendWriteResponse(source, OvxError::None);
    }

    void OnAddDeviceNotificationIndication(const OvxPeer& source, uint32_t, uint32_t nOffset,
                                           NotificationAttributes attributes) override
    {
        // The request dictates its own answer: the offset comes back as the result and the cycle
        // time as the handle. Deletion does likewise with the handle as result.
        SendAddDeviceNotificationResponse(source, OvxError(nOffset), attributes.nCycleTime);
    }

    void OnDeleteDeviceNotificationIndication(const OvxPeer& source, uint32_t nHandle) override
    {
        SendDeleteDeviceNotificationResponse(source, OvxError(nHandle));
    }

    // The reference is added for the caller, who receives the pointer. Without pHost the server
    // finds no host at all.
    HRESULT QueryHostInterface(IFrameworkRoot** ppOut) override
    {
        if (!pHost)
            return E_NOTIMPL;
        (*ppOut = pHost->Root())->AddRef();
        return S_OK;
    }

    // Gives each level a different time, so that a reading shows which level was used.
    int64_t GetTimeOffset(uint32_t nLevel) override { return -int64_t(nLevel); }

    Host* pHost = nullptr;
    OvxPeer unanswered{};
    OvxError lastSend = OvxError::Generic;
    std::string written;
};

struct ServerFrameTest : Connected
{
    ServerFrameTest() { EXPECT_EQ(server.Port().Attach(&runtime.objectServer), S_OK); }

    host::Answer Sum(uint32_t nGroup, uint32_t nCount, uint32_t nReadLength, const Data& data)
    {
        return client.ReadWrite(address, nGroup, nCount, nReadLength, data);
    }

    uint32_t SetLevel(uint32_t nOffset, const Data& data = {})
    {
        return uint32_t(client.Write(address, 0xF088, nOffset, data).result);
    }

    // Declared ahead of the server, so it is destroyed after it and outlives any reference the
    // server still holds.
    Host hostObject;
    ScriptedServer server;
    const NqlAddr address{host::Router::NET_ID, 851};
    host::ClientPort client{runtime.router};
};

TEST_F(ServerFrameTest, AnswersEachIndexGroupWithoutSymbols)
{
    const struct
    {
        // The errors expected for a read, a write and a read-write of the same group.
        uint32_t nGroup, nRead, nWrite, nReadWrite;
    } cases[] = {
        {0xF008, 0x710, 0x701, 0x701}, {0xF00B, 0x710, 0x701, 0x701}, {0xF00E, 0x710, 0x701, 0x701},
        {0xF013, 0, 0x701, 0x701},     {0xF015, 0, 0x701, 0x701},     {0xF014, 0x704, 0x704, 0x704},
        {0xF016, 0x704, 0x704, 0x704}, {0xF01A, 0x704, 0x704, 0x704}, {0xF01B, 0x704, 0x704, 0x704},
        {0xF018, 0x701, 0x701, 0x701}, {0xF019, 0x70E, 0x70E, 0x701}, {0xF005, 0x710, 0x710, 0x710},
        {0xF090, 0x701, 0x701, 0x705}, {0x4020, 0x701, 0x701, 0x701},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nGroup);
        EXPECT_EQ(client.Read(address, c.nGroup, 0, 8).result, OvxError(c.nRead));
        EXPECT_EQ(client.Write(address, c.nGroup, 0, Words({0})).result, OvxError(c.nWrite));
        EXPECT_EQ(client.ReadWrite(address, c.nGroup, 0, 8, Words({0})).result, OvxError(c.nReadWrite));
    }
    // The same group refused four bytes of write data with 0x705 above; with eight it answers.
    EXPECT_EQ(client.ReadWrite(address, 0xF090, 0, 4, Words({1, 2})).data, Words({0}));
    EXPECT_TRUE(client.TakeAll().empty());
}

TEST_F(ServerFrameTest, KeepsClientLevelsAndHoldsTheHostMeanwhile)
{
    // No level can be set while there is no host. Once there is one, extra data, level 4, offset
    // 0x201 and clearing a level that was never set are refused, and none of these attempts may
    // leave a reference behind.
    EXPECT_EQ(SetLevel(1), 0x71Au);
    server.pHost = &hostObject;
    EXPECT_EQ(SetLevel(1, {0}), 0x705u);
    EXPECT_EQ(SetLevel(4), 0x703u);
    EXPECT_EQ(SetLevel(0x201), 0x703u);
    EXPECT_EQ(SetLevel(0), 0x70Cu);
    EXPECT_EQ(hostObject.References(), 0u);

    // Offsets from 0x400 address a second level of the same client: 0x403 sets it to 3 while the
    // first stays at 2. Another client port reads 0, so levels belong to the client that set them.
    EXPECT_EQ(SetLevel(2), 0u);
    EXPECT_EQ(SetLevel(0x403), 0u);
    EXPECT_EQ(client.Read(address, 0xF088, 0, 4).data, Words({2}));
    EXPECT_EQ(client.Read(address, 0xF088, 0x400, 4).data, Words({3}));
    EXPECT_EQ(host::ClientPort(runtime.router).Read(address, 0xF088, 0, 4).data, Words({0}));
    // Clearing one of the two levels keeps the host, and clearing the last lets it go.
    EXPECT_EQ(SetLevel(0x400), 0u);
    EXPECT_EQ(hostObject.References(), 1u);
    EXPECT_EQ(SetLevel(0), 0u);
    EXPECT_EQ(hostObject.References(), 0u);

    runtime.rtSystem.SetTime(1000);
    // Offset 0x203 reads the time at level 3, that is 1000 - 3 = 997 as a 64-bit number with an
    // empty upper word. Level 4 does not exist, but a wrong length is reported ahead of that.
    EXPECT_EQ(client.Read(address, 0xF088, 0x203, 8).data, Words({997, 0}));
    EXPECT_EQ(client.Read(address, 0xF088, 0x204, 8).result, OvxError::InvalidIndexOffset);
    EXPECT_EQ(client.Read(address, 0xF088, 0x204, 7).result, OvxError::InvalidSize);
}

TEST_F(ServerFrameTest, TakesTheSmallestWatchSizeFromTheRegistry)
{
    const TempRegistry registry;
    // 4096 is both the default and the floor: an entry of 100 has no effect, one of 8000 is taken.
    // The server is built anew after each entry is written.
    for (const auto& [pLine, nSize] :
         {std::pair{"", 4096u}, {"MinOvxWatchSize = 100", 4096u}, {"MinOvxWatchSize = 8000", 8000u}})
    {
        registry.WriteSystem(pLine);
        EXPECT_EQ(std::make_unique<COvxWatchServerInterfacePortR0>()->MinWatchSize(), nSize);
    }
}

TEST_F(ServerFrameTest, DispatchesNeitherForgedNorForeignPackets)
{
    NqlHeader forged = client.HeaderFor(address, OvxCommand::Write);
    forged.source = {InternalRequestAddress.netId, 7};
    client.Send(forged, Words({TEXT, 0, 1}, "x"));

    NqlHeader foreign = client.HeaderFor(address, OvxCommand::Write);
    foreign.stateFlags = 0;
    EXPECT_EQ(client.Request(foreign, Words({TEXT, 0, 1}, "x"))->header.errorCode, 11u);
    // Had either packet reached the write handler, "0x" would stand here, offset 0 followed by the
    // text.
    EXPECT_EQ(server.written, "");
}

TEST_F(ServerFrameTest, SendsResponseBuffersAndSurvivesWithoutMemory)
{
    // The server sends here without having been asked, so 77 is merely the invoke id that Await
    // looks for.
    const OvxPeer peer{client.Address(), 77};
    // Adding as little as 40 bytes to this length wraps 32 bits round to 0, so no buffer may be
    // handed out.
    EXPECT_EQ(server.AllocResponseBuffer(UINT32_MAX - 39, OvxError::None), nullptr);
    server.SendResponseBuffer(true, peer, server.AllocResponseBuffer(16, OvxError::Busy));
    const std::optional<host::Packet> packet = client.Await(77);
    EXPECT_EQ(packet->header.commandId, 9);
    EXPECT_EQ(packet->header.stateFlags, 5);
    // Though 16 bytes were allocated, an error result travels with a length of 0 and no data.
    EXPECT_EQ(packet->data, Words({0x708, 0}));

    // The caller learns of the failed allocation, and the client still gets an answer carrying
    // that error instead of waiting in vain.
    runtime.allocator.FailOnce();
    EXPECT_EQ(server.SendReadResponse(peer, OvxError::None, Words({1})), OvxError::NoMemory);
    EXPECT_EQ(client.Await(77)->data, Words({0x70A, 0}));
    // The slot takes 8 bytes for result and length plus UINT32_MAX - 8, exactly the read length.
    // The sizes therefore agree and the request fails for want of memory.
    EXPECT_EQ(Sum(0xF084, 1, UINT32_MAX, Words({TEXT, 1, UINT32_MAX - 8})).result, OvxError::NoMemory);
}

TEST_F(ServerFrameTest, SumsGatherTheAnswersOfTheirItems)
{
    // The write data of all items follows the last item header. The refused middle item still uses
    // up its byte "-", otherwise the third would write "-cd".
    EXPECT_EQ(Sum(0xF081, 3, 12, Words({TEXT, 1, 2, 0xF019, 0, 1, TEXT, 2, 3}, "ab-cde")).data,
              Words({0, 0x70E, 0}));
    EXPECT_EQ(server.written, "1ab2cde");
    // Results and lengths come first, then the data closed up to what was really sent: three
    // letters where eight were allowed. The fourth triple lies beyond the count of 3 and is
    // ignored.
    EXPECT_EQ(Sum(0xF084, 3, 100, Words({TEXT, 3, 8, 0xF014, 0, 4, TEXT, 2, 2, TEXT, 9, 9})).data,
              Words({0, 3, 0x704, 0, 0, 2}, "abcab"));
    // An item is ten words, with the cycle time in the sixth. The second item fails with 0x710, so
    // its handle comes back as 0 and not as 42.
    EXPECT_EQ(
        Sum(0xF085, 2, 16, Words({1, 0, 0, 0, 0, 41, 0, 0, 0, 0, 1, 0x710, 0, 0, 0, 42, 0, 0, 0, 0})).data,
        Words({0, 41, 0x710, 0}));
    EXPECT_EQ(Sum(0xF086, 2, 8, Words({0x714, 0})).data, Words({0x714, 0}));

    // Each read-write takes its own write data, and its answer starts where the one before ended.
    Data readWrites = Words({0xF084, 1, 16, 12, 0xF084, 1, 12, 12});
    for (const Data& inner : {Words({TEXT, 5, 8}), Words({TEXT, 2, 4})})
        readWrites.insert(readWrites.end(), inner.begin(), inner.end());
    // The inner answers are 8 + 5 = 13 and 8 + 2 = 10 bytes long, less than the 16 and 12 reserved
    // for them.
    Data expected = Words({0, 13, 0, 10});
    for (const Data& inner : {Words({0, 5}, "abcde"), Words({0, 2}, "ab")})
        expected.insert(expected.end(), inner.begin(), inner.end());
    EXPECT_EQ(Sum(0xF082, 2, 100, readWrites).data, expected);
}

TEST_F(ServerFrameTest, SumsCheckTheirSizesBeforeAnyItem)
{
    // An empty sum succeeds for these four groups, while 0xF084 with a count of 0 is among the
    // errors below.
    for (const uint32_t nGroup : {0xF081u, 0xF082u, 0xF085u, 0xF086u})
        EXPECT_EQ(Sum(nGroup, 0, 0, {}).result, OvxError::None);

    // Several cases are chosen to look right if sizes were added in 32 bits: twice 0x80000000
    // wraps to 0, 2 + UINT32_MAX to 1, which is the single byte supplied, and 0x40000001 times 4
    // to 4, which is both the read length and the data present.
    const struct
    {
        uint32_t nGroup, nCount, nReadLength;
        Data data;
    } cases[] = {
        {0xF084, 0, 8, {}},
        {0xF084, 3, 100, Words({TEXT, 1, 1, TEXT, 1, 1})},
        {0xF084, 1, 8, Words({TEXT, 1, 1})},
        {0xF084, 2, 100, Words({TEXT, 8, 0x80000000, TEXT, 8, 0x80000000})},
        {0xF081, 1, 4, Words({TEXT, 0, 1}, "ab")},
        {0xF081, 1, 3, Words({TEXT, 0, 1}, "a")},
        {0xF081, 2, 8, Words({TEXT, 0, 2, TEXT, 0, UINT32_MAX}, "a")},
        {0xF082, 1, 100, Words({0xF090, 0, UINT32_MAX, 0})},
        {0xF085, 1, 8, Words({0})},
        {0xF086, 0x40000001, 4, Words({0})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sum(c.nGroup, c.nCount, c.nReadLength, c.data).result, OvxError::InvalidSize) << &c - cases;
    // The bad size may belong to a later item, yet the items ahead of it must not have written
    // either.
    EXPECT_EQ(server.written, "");
}

TEST_F(ServerFrameTest, AnswersThatAreLateOrTooLongFillNoSlot)
{
    // Neither item is answered in its own name, so both keep 0x704, the length asked for and
    // zeroed data. The late "!" goes to the first item's slot, which is closed by then, and is
    // turned down.
    EXPECT_EQ(Sum(0xF084, 2, 20, Words({SILENT, 0, 2, LATE, 0, 2})).data, Words({0x704, 2, 0x704, 2, 0}));
    EXPECT_EQ(server.lastSend, OvxError::InvalidContext);
    // Five letters do not fit a slot of four. Nothing is cut short: the slot stays as if
    // unanswered.
    EXPECT_EQ(Sum(0xF084, 1, 12, Words({TEXT, 5, 4})).data, Words({0x704, 4, 0}));
    EXPECT_EQ(server.lastSend, OvxError::InvalidSize);
}

TEST_F(ServerFrameTest, SumsNestTenDeep)
{
    const auto nested = [&](uint32_t nLevels) {
        // Starts from the innermost item and wraps it level by level. Each level adds a pair of
        // result and length to the answer, so the read length grows by 8: 12 for the first
        // wrapping, 20 for the next.
        Data data = Words({0xF090, 0, 4, 8, 0, 0});
        for (uint32_t i = 1; i < nLevels; ++i)
        {
            const Data item = Words({0xF082, 1, 4 + 8 * i, uint32_t(data.size())});
            data.insert(data.begin(), item.begin(), item.end());
        }
        return Sum(0xF082, 1, 1000, data).data;
    };
    // Eleven sums are nested, counting the one sent by the closing call. Ten run, and the eleventh
    // is refused with 0x708 inside the tenth's answer, which is why the lengths fall from 72 to 8.
    EXPECT_EQ(nested(11), Words({0, 72, 0, 64, 0, 56, 0, 48, 0, 40, 0, 32, 0, 24, 0, 16, 0, 8, 0x708, 0}));
    // Sent after the refusal, so it also shows that the depth has been counted down again.
    EXPECT_EQ(nested(2), Words({0, 12, 0, 4, 0}));
    EXPECT_TRUE(client.TakeAll().empty());
}

} // namespace
} // namespace km
