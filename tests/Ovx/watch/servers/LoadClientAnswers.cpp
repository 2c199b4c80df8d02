/*
 * Takes in the answers to one burst of requests, pairs them with the burst by invoke id and judges
 * them against what this client has done itself. An answer is first only stored in its request;
 * the checks that depend on order run once the burst is over, walking it in the order of sending.
 * New handles become usable in that second step. Notifications enter and leave their tables as
 * soon as the answer is in, because samples naming them may come before the burst has ended.
 */
#include "support/LoadClient.h"

namespace km::load
{

// Needs m_burst unchanged since Post, as m_outstanding holds indices into it. When patience runs
// out, the requests still open stay unanswered and are left out of the checks below.
void LoadClient::Collect()
{
    while (!m_outstanding.empty())
    {
        // Once answers have stayed away, the rest of the load runs through without waiting for them.
        const std::optional<host::Packet> packet =
            m_port.Take(m_bAbandoned ? host::ClientPort::Duration() : PATIENCE);
        if (!packet)
        {
            ADD_FAILURE() << "Client " << m_nIndex << ": " << m_outstanding.size() << " requests unanswered";
            m_bAbandoned = true;
            break;
        }
        if (packet->header.stateFlags & NQL_FLAG_RESPONSE)
            OnAnswer(*packet);
        else
            OnNotification(*packet);
    }
    // Sending order matters here: with a write of 1000005 queued ahead of a read, Check must set
    // m_nOwnValue before it compares the read, whichever answer came first.
    for (const Request& request : m_burst)
        if (request.bAnswered)
            Check(request);
    // A deletion that was refused leaves its notification in m_notifications, and clearing the
    // marks lets a later burst pick it again.
    m_deleting.clear();
}

// Notifications may still turn up between bursts and are checked as usual; a response cannot
// belong to anything by now.
void LoadClient::ExpectNothingMore()
{
    for (const host::Packet& packet : m_port.TakeAll())
    {
        if (packet.header.stateFlags & NQL_FLAG_RESPONSE)
            ADD_FAILURE() << "Client " << m_nIndex << ": a further answer to " << std::hex
                          << packet.header.invokeId;
        else
            OnNotification(packet);
    }
}

void LoadClient::OnAnswer(const host::Packet& packet)
{
    const NqlHeader& header = packet.header;
    const auto found = m_outstanding.find(header.invokeId);
    if (found == m_outstanding.end())
    {
        ADD_FAILURE() << "Client " << m_nIndex << ": an answer to nothing outstanding, " << std::hex
                      << header.invokeId;
        return;
    }
    Request& request = m_burst[found->second];
    // Erased at once, so that a second answer with the same invoke id is reported as belonging to
    // nothing. The request itself lives in m_burst and stays valid.
    m_outstanding.erase(found);
    request.bAnswered = true;
    EXPECT_EQ(header.commandId, uint16_t(request.command));
    EXPECT_EQ(header.stateFlags, NQL_FLAG_OVX_COMMAND | NQL_FLAG_RESPONSE);
    EXPECT_EQ(header.source, m_server);
    EXPECT_EQ(header.target, m_port.Address());
    // A request turned away by a full queue counts as answered but carries no result to parse, so
    // it leaves here and Check handles what the refusal means for the client.
    if (header.errorCode == NQL_ERROR_QUEUE_FULL)
    {
        // Turned round with its data.
        request.bRefused = true;
        ++m_nRefused;
        EXPECT_EQ(packet.data, request.payload);
        return;
    }
    EXPECT_EQ(header.errorCode, 0u);

    ByteReader in(packet.data);
    request.result = in.Read<OvxError>();
    // Answers to Read and ReadWrite put a length between result and data, so four bytes of data
    // make an answer of 12 bytes. For the other commands the data follows the result directly and
    // runs to the end.
    const bool bCounted = request.command == OvxCommand::Read || request.command == OvxCommand::ReadWrite;
    const Bytes data = bCounted ? in.Bytes(in.U32()) : in.Rest();
    EXPECT_TRUE(in.Ok() && (!bCounted || in.Rest().empty())) << "A torn answer";
    EXPECT_TRUE(!Failed(request.result) || data.empty()) << "A refusal with data";
    // Copied, because the packet lasts for one turn of the loop in Collect, while Check reads the
    // data after that loop.
    request.data.assign(data.begin(), data.end());

    // At once, for the notifications that follow.
    if (request.kind == Kind::AddNotification && request.result == OvxError::None && data.size() == 4)
        m_notifications.emplace(Load<uint32_t>(data.data()), request.handle.nHandle);
    if (request.kind == Kind::DeleteNotification && request.result == OvxError::None)
    {
        m_notifications.erase(request.nNotification);
        m_deleted.insert(request.nNotification);
    }
}

void LoadClient::OnNotification(const host::Packet& packet)
{
    EXPECT_EQ(packet.header.commandId, uint16_t(OvxCommand::DeviceNotification));
    EXPECT_EQ(packet.header.stateFlags, NQL_FLAG_OVX_COMMAND);
    EXPECT_EQ(packet.header.source, m_server);
    ByteReader in(packet.data);
    ByteReader stream(in.Bytes(in.U32()));
    EXPECT_TRUE(in.Ok() && in.Rest().empty());
    // The stream holds a count of stamps; a stamp is 8 bytes that are skipped here, a count of
    // samples, and per sample a notification, a length and the value. One stamp with one 4-byte
    // sample takes 4 + 8 + 4 + 12 = 28 bytes. Both loops also stop when the stream runs dry, so an
    // excessive count ends in the check at the bottom.
    for (uint32_t nStamps = stream.U32(); nStamps > 0 && stream.Ok(); --nStamps)
    {
        stream.U64();
        for (uint32_t nSamples = stream.U32(); nSamples > 0 && stream.Ok(); --nSamples)
        {
            const uint32_t nNotification = stream.U32();
            const Bytes value = stream.Bytes(stream.U32());
            // Samples taken before a deletion may still be sent with the next ones.
            EXPECT_TRUE(m_notifications.contains(nNotification) || m_deleted.contains(nNotification))
                << "Client " << m_nIndex << ": a sample of notification " << nNotification
                << ", which it has not";
            // Leaves the method on a mismatch, since the next line loads four bytes.
            ASSERT_EQ(value.size(), 4u);
            // NextValue enters a value when the write is queued, so a sample that overtakes the
            // answer to its write still passes.
            EXPECT_TRUE(m_written.contains(Load<int32_t>(value.data()))) << "A value that nobody wrote";
        }
    }
    EXPECT_TRUE(stream.Ok() && stream.Rest().empty()) << "A torn notification";
}

void LoadClient::Check(const Request& request)
{
    // Add and Finish take a handle out of m_handles when they queue its release. A refused release
    // hands it back, or it would never be tried again.
    if (request.bRefused)
    {
        if (request.kind == Kind::ReleaseHandle)
            m_handles.push_back(request.handle);
        return;
    }
    const Path path = request.handle.path;
    // "Main.small" is gone while the second table is installed, and its old handle for good.
    const bool bGone =
        request.result == OvxError::SymbolNotFound || request.result == OvxError::SymbolNotActive;
    // Only creating and reading are excused. Releasing an old handle of "Main.small" still has to
    // succeed.
    if (path == Path::Small && bGone &&
        (request.kind == Kind::CreateHandle || request.kind == Kind::ReadByHandle))
        return;
    ASSERT_EQ(request.result, OvxError::None)
        << "Client " << m_nIndex << ", request kind " << int(request.kind) << ", " << PathText(path);
    const Bytes data = request.data;
    switch (request.kind)
    {
    case Kind::CreateHandle:
    {
        ASSERT_EQ(data.size(), 4u);
        const auto nHandle = Load<uint32_t>(data.data());
        // The top byte of a handle carries the version, so 0x01000005 gives 1.
        EXPECT_EQ(nHandle >> 24, 1u) << "The symbol version";
        const bool bStatic = path == Path::Counter || path == Path::Small;
        EXPECT_EQ((nHandle & DYNAMIC_HANDLE) == 0, bStatic);
        m_handles.push_back({nHandle, path});
        break;
    }
    case Kind::ReadByHandle:
    case Kind::ReadByName:
        CheckValue(path, data);
        break;
    case Kind::WriteByName:
        EXPECT_EQ(std::string(data.begin(), data.end()), JsonWrite(request.nValue) + '\0');
        m_nOwnValue = request.nValue;
        break;
    case Kind::SumWrite:
        // The answer is the result of the single item; the value then counts as written just as
        // for a plain write.
        EXPECT_EQ(request.data, table::Blob().U32(0));
        [[fallthrough]];
    case Kind::WriteByHandle:
        m_nOwnValue = request.nValue;
        break;
    case Kind::SumRead:
        // Matches the request built in Add: two pairs of result and length make 16 bytes, then
        // come 4 bytes of value and 1 byte of version.
        ASSERT_EQ(data.size(), 21u);
        EXPECT_EQ(std::vector(data.begin(), data.begin() + 16), table::Blob().U32(0).U32(4).U32(0).U32(1));
        CheckValue(Path::Own, data.subspan(16, 4));
        EXPECT_EQ(data[20], 1) << "The symbol version";
        break;
    case Kind::AddNotification:
        ASSERT_EQ(data.size(), 4u);
        EXPECT_NE(Load<uint32_t>(data.data()), 0u);
        break;
    case Kind::TableInfo:
        EXPECT_EQ(data.size(), 64u);
        break;
    case Kind::ReleaseHandle:
    case Kind::DeleteNotification:
    case Kind::COUNT:
        break;
    }
}

// The value under Path::Own can be foretold because its array element is chosen by m_nIndex, and
// m_nOwnValue follows this client's writes in sending order. The counter may stand still between
// two reads but not fall. Other paths are checked for size alone.
void LoadClient::CheckValue(Path path, Bytes value)
{
    ASSERT_EQ(value.size(), path == Path::Small ? 2u : 4u);
    if (path == Path::Own)
    {
        EXPECT_EQ(Load<int32_t>(value.data()), m_nOwnValue)
            << "Client " << m_nIndex << " reads another value";
    }
    else if (path == Path::Counter)
    {
        const auto nCounter = Load<uint32_t>(value.data());
        EXPECT_GE(nCounter, m_nCounter) << "The counter runs back";
        m_nCounter = nCounter;
    }
}

} // namespace km::load
