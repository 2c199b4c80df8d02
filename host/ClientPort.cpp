/*
 * Turns the router's packet deliveries into calls that return answers. A request goes out through
 * `Send` with an invoke id; `Receive` copies what arrives into `m_inbox`, and `TakeFirst` lets
 * each waiting thread pick out its own packet. `Exchange` joins the two and notes its id in
 * `m_awaited`, which keeps `Take` off that response. `m_mutex` guards the inbox and the awaited
 * ids and is not held during a send, because the delivery may run `Receive` inside that very call.
 */
#include "host/ClientPort.h"

#include "host/Router.h"

#include <stdexcept>

namespace km::host
{
namespace
{

/// The fixed fields of a request, and its data behind them.
template <class... Fields>
std::vector<uint8_t> Payload(Bytes data, Fields... fields)
{
    // Each field takes the width of its argument's type, so callers must pass exact types, hence
    // their `uint32_t(data.size())`. Three 32-bit fields and 5 bytes of data make 17 bytes.
    std::vector<uint8_t> payload((sizeof(Fields) + ...) + data.size());
    ByteWriter out(payload);
    (out.Write(fields), ...);
    out.Bytes(data);
    return payload;
}

bool Answers(const Packet& packet, uint32_t nInvokeId)
{
    // The id alone is not enough: a request or notification sent to this port may carry the same
    // number.
    return (packet.header.stateFlags & NQL_FLAG_RESPONSE) && packet.header.invokeId == nInvokeId;
}

} // namespace

ClientPort::ClientPort(INqlRouter& router, uint16_t nPort) : m_router(router)
{
    NqlPortRegistration registration{.form = 1,
                                     .port = nPort,
                                     .registrationParam = 80,
                                     .portKind = 4,
                                     .portFlags = 2,
                                     .portName = "Client",
                                     .receiver = &m_receiver,
                                     .netId = {}};
    if (!router.RegisterPort(&registration))
        throw std::runtime_error("The router refused the client's port.");
    router.GetNetId(&m_address.netId);
    // Read back from the registration, since for `nPort` 0 the router chooses the port.
    // `HeaderFor` uses this address as the source of requests, so responses find their way here.
    m_address.port = registration.port;
}

ClientPort::~ClientPort()
{
    m_router.UnregisterPort(m_address.port);
}

void ClientPort::Receive(void* pPort, NqlHeader* pPacket)
{
    auto& self = *static_cast<ClientPort*>(pPort);
    const Bytes data = DataOf(*pPacket);
    // `data` only views the packet's memory, so it is copied before the packet is freed.
    Packet packet{*pPacket, {data.begin(), data.end()}};
    // Freed first, so that whoever has the answer finds no packet left over.
    self.m_router.FreePacket(pPacket, pPort);

    const std::lock_guard lock(self.m_mutex);
    self.m_inbox.push_back(std::move(packet));
    // Wakes all, since the waiting threads want different packets and a single wake-up could go to
    // one that has no use for this one.
    self.m_arrived.notify_all();
}

NqlHeader ClientPort::HeaderFor(const NqlAddr& target, OvxCommand command)
{
    return {target, m_address, uint16_t(command), NQL_FLAG_OVX_COMMAND, 0, 0, m_nNextInvokeId++};
}

bool ClientPort::Send(NqlHeader header, Bytes data)
{
    // The packet's size is a 32-bit sum of header and data, which must not wrap round to a small
    // allocation.
    if (data.size() > UINT32_MAX - sizeof(header))
        return false;
    header.dataLength = uint32_t(data.size());
    RouterPacket packet = NewPacket(m_router, uint32_t(sizeof(header) + data.size()), this);
    if (!packet)
        return false;
    *packet = header;
    ByteWriter(DataOf(*packet)).Bytes(data);
    SendPacket(m_router, std::move(packet));
    return true;
}

std::optional<uint32_t> ClientPort::Send(const NqlAddr& target, OvxCommand command, Bytes data)
{
    const NqlHeader header = HeaderFor(target, command);
    return Send(header, data) ? std::optional(uint32_t{header.invokeId}) : std::nullopt;
}

template <class Predicate>
std::optional<Packet> ClientPort::TakeFirst(Duration patience, Predicate isWanted)
{
    std::unique_lock lock(m_mutex);
    auto found = m_inbox.end();
    // Runs under the lock, at once and after each wake-up. It searches afresh each time because an
    // arrival invalidates iterators into the deque; the last `found` stays valid as the lock is
    // still held.
    const auto isHere = [&] {
        found = std::find_if(m_inbox.begin(), m_inbox.end(), isWanted);
        return found != m_inbox.end();
    };
    if (!m_arrived.wait_for(lock, patience, isHere))
        return std::nullopt;
    Packet packet = std::move(*found);
    m_inbox.erase(found);
    return packet;
}

std::optional<Packet> ClientPort::Await(uint32_t nInvokeId, Duration patience)
{
    return TakeFirst(patience, [&](const Packet& packet) { return Answers(packet, nInvokeId); });
}

bool ClientPort::IsAwaited(const Packet& packet) const
{
    return std::ranges::any_of(m_awaited, [&](uint32_t nInvokeId) { return Answers(packet, nInvokeId); });
}

std::optional<Packet> ClientPort::Take(Duration patience)
{
    // A response to a plain `Send` is not in `m_awaited`, so this may hand it out before its
    // sender calls `Await`.
    return TakeFirst(patience, [&](const Packet& packet) { return !IsAwaited(packet); });
}

std::vector<Packet> ClientPort::TakeAll()
{
    std::vector<Packet> packets;
    while (std::optional<Packet> packet = Take(Duration::zero()))
        packets.push_back(std::move(*packet));
    return packets;
}

OvxError ClientPort::Exchange(const NqlHeader& header, Bytes data, Duration patience,
                              std::optional<Packet>& response)
{
    // Announced before it is sent, or another thread's `Take` could get the response.
    std::unique_lock lock(m_mutex);
    // Two threads may send the same header, so an id can be listed twice; erasing by iterator
    // removes just this call's entry.
    const auto awaited = m_awaited.insert(uint32_t{header.invokeId});
    lock.unlock();

    const bool bSent = Send(header, data);
    if (bSent)
        response = Await(header.invokeId, patience);

    lock.lock();
    m_awaited.erase(awaited);
    // A response that came too late is now free for `Take`. A thread waiting there has already
    // passed over it and must look again.
    m_arrived.notify_all();
    if (!bSent)
        return OvxError::NoMemory;
    return response ? OvxError::None : OvxError::Timeout;
}

std::optional<Packet> ClientPort::Request(const NqlHeader& header, Bytes data, Duration patience)
{
    std::optional<Packet> response;
    Exchange(header, data, patience, response);
    return response;
}

std::optional<Packet> ClientPort::Request(const NqlAddr& target, OvxCommand command, Bytes data)
{
    return Request(HeaderFor(target, command), data);
}

Answer ClientPort::Ask(const NqlAddr& target, OvxCommand command, Bytes payload)
{
    std::optional<Packet> response;
    const OvxError error = Exchange(HeaderFor(target, command), payload, m_patience, response);
    if (!response)
        return {error, {}};
    // Checked before the payload, which may be empty in such a response and would then read as
    // `InvalidSize`.
    if (response->header.errorCode != 0)
        return {OvxError(response->header.errorCode), {}};

    ByteReader in(response->data);
    const auto result = in.Read<OvxError>();
    const bool bCounted = command == OvxCommand::Read || command == OvxCommand::ReadWrite;
    // Answers to reads carry a byte count before the data: a count of 5 with only 3 bytes behind
    // it fails `in.Ok()`. For other commands, all that follows the result is data.
    const Bytes data = bCounted ? in.Bytes(in.U32()) : in.Rest();
    if (!in.Ok())
        return {OvxError::InvalidSize, {}};
    return {result, {data.begin(), data.end()}};
}

Answer ClientPort::Read(const NqlAddr& target, uint32_t nGroup, uint32_t nOffset, uint32_t nLength)
{
    return Ask(target, OvxCommand::Read, Payload({}, nGroup, nOffset, nLength));
}

Answer ClientPort::Write(const NqlAddr& target, uint32_t nGroup, uint32_t nOffset, Bytes data)
{
    return Ask(target, OvxCommand::Write, Payload(data, nGroup, nOffset, uint32_t(data.size())));
}

Answer ClientPort::ReadWrite(const NqlAddr& target, uint32_t nGroup, uint32_t nOffset, uint32_t nReadLength,
                             Bytes data)
{
    return Ask(target, OvxCommand::ReadWrite,
               Payload(data, nGroup, nOffset, nReadLength, uint32_t(data.size())));
}

Answer ClientPort::AddNotification(const NqlAddr& target, uint32_t nGroup, uint32_t nOffset,
                                   const NotificationAttributes& attributes)
{
    return Ask(target, OvxCommand::AddDeviceNotification, Payload(BytesOf(attributes), nGroup, nOffset));
}

Answer ClientPort::DeleteNotification(const NqlAddr& target, uint32_t nHandle)
{
    return Ask(target, OvxCommand::DeleteDeviceNotification, BytesOf(nHandle));
}

Answer ClientPort::WriteControl(const NqlAddr& target, OvxState state, uint16_t nDeviceState, Bytes data)
{
    return Ask(target, OvxCommand::WriteControl, Payload(data, state, nDeviceState, uint32_t(data.size())));
}

} // namespace km::host
