#include "Ovx/NqlPortR0.h"

#include "Ovx/Bytes.h"
#include "os/CopyText.h"

namespace km
{
namespace
{

constexpr uint32_t HEADER_SIZE = sizeof(NqlHeader);
constexpr uint32_t RESULT_SIZE = sizeof(uint32_t);

} // namespace

CNqlPortR0::CNqlPortR0(uint16_t nPort, const char* pName, int32_t nKind, int32_t nFlags)
    : m_ownAddr{{}, nPort}, m_nPortKind(nKind), m_nPortFlags(nFlags)
{
    SetName(pName);
}

bool CNqlPortR0::SendPacket(PacketPtr packet)
{
    packet.reset();
    m_lastError = OvxError::NotInitialized;
    return false;
}

void CNqlPortR0::OnPacket(PacketPtr packet)
{
    HandlePacket(packet.get());
}

void CNqlPortR0::HandlePacket(NqlHeader* pPacket)
{
    // Two ports would otherwise refuse each other's refusals for ever.
    if (pPacket->errorCode == NQL_ERROR_NOT_SERVED)
        return;
    if (PacketPtr reply = NewEmptyReply(pPacket))
    {
        SetErrorCode(reply.get(), NQL_ERROR_NOT_SERVED);
        SendPacket(std::move(reply));
    }
}

PacketPtr CNqlPortR0::AllocPacket(uint32_t nSize)
{
    IRtAllocator* pAllocator = GetRuntimeAllocator();
    return Own(static_cast<NqlHeader*>(pAllocator ? pAllocator->AllocatePacket(nSize, this)
                                                  : RouterAllocPacket(nSize, this)));
}

void CNqlPortR0::FreePacket(NqlHeader* pPacket)
{
    if (IRtAllocator* pAllocator = GetRuntimeAllocator())
        pAllocator->Free(pPacket);
    else
        RouterFreePacket(pPacket, this);
}

PacketPtr CNqlPortR0::DuplicatePacket(const NqlHeader* pPacket)
{
    // A sum that wraps is less than a header, and so refused.
    return CopyPacketResized(pPacket, HEADER_SIZE + pPacket->dataLength);
}

PacketPtr CNqlPortR0::CopyPacketResized(const NqlHeader* pPacket, uint32_t nSize)
{
    PacketPtr copy = NewPacketWithHeader(pPacket, nSize);
    if (!copy)
        return copy;
    const MutableBytes data = DataOf(*copy);
    const size_t nKept = std::min<size_t>(data.size(), pPacket->dataLength);
    std::fill(std::copy_n(DataOf(*pPacket).begin(), nKept, data.begin()), data.end(), uint8_t(0));
    return copy;
}

PacketPtr CNqlPortR0::NewPacketWithHeader(const NqlHeader* pHeader, uint32_t nSize)
{
    PacketPtr packet = nSize >= HEADER_SIZE ? AllocPacket(nSize) : Own(nullptr);
    if (!packet)
        return packet;
    CopyHeader(packet.get(), pHeader);
    packet->dataLength = nSize - HEADER_SIZE;
    return packet;
}

PacketPtr CNqlPortR0::NewEmptyReply(const NqlHeader* pRequest)
{
    PacketPtr reply = NewPacketWithHeader(pRequest, HEADER_SIZE);
    if (reply)
        TurnIntoReply(reply.get());
    return reply;
}

void CNqlPortR0::FillHeader(NqlHeader* pPacket, uint16_t nCommand, uint32_t nDataLength,
                            const NqlNetId& targetNetId, uint16_t nTargetPort, uint32_t nInvokeId,
                            uint32_t nErrorCode, uint16_t nStateFlags) const
{
    FillHeaderToAddr(pPacket, nCommand, nDataLength, {targetNetId, nTargetPort}, nInvokeId, nErrorCode,
                     nStateFlags);
}

void CNqlPortR0::CopyPacket(NqlHeader* pTarget, const NqlHeader* pPacket)
{
    std::memcpy(pTarget, pPacket, sizeof(NqlHeader) + pPacket->dataLength);
}

void CNqlPortR0::TurnIntoReply(NqlHeader* pPacket)
{
    std::swap(pPacket->target, pPacket->source);
    pPacket->stateFlags |= NQL_FLAG_RESPONSE;
}

void CNqlPortR0::MakeReplyFrom(NqlHeader* pReply, const NqlHeader* pRequest)
{
    CopyHeader(pReply, pRequest);
    TurnIntoReply(pReply);
}

void CNqlPortR0::ReplyWithError(PacketPtr packet, uint32_t nErrorCode)
{
    TurnIntoReply(packet.get());
    SetErrorCode(packet.get(), nErrorCode);
    SendPacket(std::move(packet));
}

void CNqlPortR0::ReplyQueueFull(PacketPtr packet)
{
    if (packet->errorCode != 0)
        return;
    if ((packet->stateFlags & NQL_FLAG_OVX_COMMAND) != 0 && packet->dataLength < RESULT_SIZE)
    {
        // The copy is made before the request goes.
        packet = NewPacketWithHeader(packet.get(), HEADER_SIZE + RESULT_SIZE);
        if (!packet)
            return;
        ByteWriter(DataOf(*packet)).U32(0);
    }
    ReplyWithError(std::move(packet), NQL_ERROR_QUEUE_FULL);
}

void CNqlPortR0::SetName(const char* pName)
{
    if (pName && pName != m_portName)
        CopyText(m_portName, pName);
}

void CNqlPortR0::AppendName(const char* pText)
{
    if (!pText)
        return;
    const auto append = [this](std::string_view text) {
        CopyText(std::span(m_portName).subspan(std::strlen(m_portName)), text);
    };
    if (m_portName[0] != '\0')
        append(".");
    append(pText);
}

NqlPortRegistration CNqlPortR0::MakeRegistration(int32_t nKind, int32_t nFlags, uint16_t nParam)
{
    return InitPortRegistrationWithReceiver(GetPort(), m_portName, NQL_FORM_PORT, &m_rxRecord, nParam, nKind,
                                            nFlags);
}

void CNqlPortR0::ReceiveTrampoline(void* pPort, NqlHeader* pPacket)
{
    if (auto* pSelf = static_cast<CNqlPortR0*>(pPort))
        pSelf->ReceivePacket(pSelf->Own(pPacket));
}

} // namespace km
