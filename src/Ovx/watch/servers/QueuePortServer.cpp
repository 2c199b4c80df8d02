#include "Ovx/watch/servers/QueuePortServer.h"

#include <array>

namespace km
{
namespace
{

/// Every queue port of a watch server registers with these, beside those that its host gives.
constexpr int32_t SERVER_PORT_FLAGS = 0x0009;

/// The fields of a WriteControl request without data: Ovx state, device state and data length.
constexpr uint32_t BARE_WRITE_CONTROL_SIZE = 8;

bool IsBareSuspend(const NqlHeader& packet)
{
    const bool bRequest =
        (packet.stateFlags & (NQL_FLAG_OVX_COMMAND | NQL_FLAG_RESPONSE)) == NQL_FLAG_OVX_COMMAND;
    return bRequest && OvxCommand(packet.commandId) == OvxCommand::WriteControl &&
           packet.dataLength == BARE_WRITE_CONTROL_SIZE && !IsInternal(packet.source) &&
           ByteReader(DataOf(packet)).Read<OvxState>() == OvxState::SUSPEND;
}

} // namespace

COvxWatchServerQueuePortR0::COvxWatchServerQueuePortR0(uint16_t nPort, const char* pName, int32_t nFlags)
    : ServerFrame(nPort, pName, nFlags | SERVER_PORT_FLAGS)
{
}

COvxWatchServerQueuePortR0::~COvxWatchServerQueuePortR0()
{
    // Unregisters and empties the queues, and keeps the router for the pools that go back to it.
    CNqlQueuePortR0::Disconnect();
    COvxWatchServerR0::ResetSymbolData();
    CNqlQueuePortR0::Detach();
}

void COvxWatchServerQueuePortR0::OnPacket(PacketPtr packet)
{
    if (!IsBareSuspend(*packet))
        return ServerFrame::OnPacket(std::move(packet));

    // Whatever the indication does, it may no longer meet the packet.
    const OvxPeer source{packet->source, packet->invokeId};
    packet.reset();

    std::array<uint8_t, BARE_WRITE_CONTROL_SIZE> payload{};
    ByteWriter(payload).Write(OvxState::SUSPEND);
    DispatchRequest(source, OvxCommand::WriteControl, payload);
}

} // namespace km
