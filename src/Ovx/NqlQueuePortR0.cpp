#include "Ovx/NqlQueuePortR0.h"

namespace km
{

CNqlQueuePortR0::CNqlQueuePortR0(uint16_t nPort, const char* pName, int32_t nFlags)
    : CNqlInterfacePortR0(nPort, pName, NQL_KIND_QUEUE, nFlags | NQL_PORT_FLAG_COMMON | NQL_PORT_FLAG_QUEUED)
{
}

CNqlQueuePortR0::~CNqlQueuePortR0()
{
    CNqlQueuePortR0::Disconnect();
}

void CNqlQueuePortR0::ReceivePacket(PacketPtr packet)
{
    CNqlMessageQueue& queue =
        (packet->stateFlags & NQL_FLAG_SECOND_QUEUE) != 0 ? m_secondQueue : m_firstQueue;
    if (!m_bQueueingEnabled || !ShouldQueuePacket(packet.get()))
        OnPacket(std::move(packet));
    else if (PacketPtr refused = queue.Push(std::move(packet)))
        ReplyQueueFull(std::move(refused));
    else
        OnPacketQueued();
}

void CNqlQueuePortR0::HandlePacket(NqlHeader* pPacket)
{
    switch (pPacket->commandId)
    {
    case FIRST_PORT_COMMAND:
        return OnPortCommand0(pPacket);
    case FIRST_PORT_COMMAND + 1:
        return OnPortCommand1(pPacket);
    case FIRST_PORT_COMMAND + 2:
        return OnPortCommand2(pPacket);
    case FIRST_PORT_COMMAND + 3:
        return OnPortCommand3(pPacket);
    default:
        return CNqlInterfacePortR0::HandlePacket(pPacket);
    }
}

void CNqlQueuePortR0::Connect(INqlRouter* pRouter)
{
    m_router.Assign(pRouter);
    if (m_router)
        EnterRouter(NQL_KIND_QUEUE, NQL_PORT_FLAG_COMMON);
}

void CNqlQueuePortR0::Disconnect()
{
    LeaveRouter();
    m_firstQueue.Clear();
    m_secondQueue.Clear();
}

} // namespace km
