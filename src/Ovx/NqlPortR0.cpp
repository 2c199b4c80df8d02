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

bool CNqlPortR0::SendPacket(NqlHeader* pPacket)
{
    FreePacket(pPacket);
    m_lastError = OvxError::NotInitialized;
    return false;
}

void CNqlPortR0::OnPacket(NqlHeader* pPacket)
{
    HandlePacket(pPacket);
    FreePacket(pPacket);
}

void CNqlPortR0::HandlePacket(NqlHeader* pPacket)
{
    // Two ports would otherwise refuse each other's refusals for ever.
    if (pPacket->errorCode == NQL_ERROR_NOT_SERVED)
        return;
    if (NqlHeader* pReply = NewEmptyReply(pPacket))
    {
        SetErrorCode(pReply, NQL_ERROR_NOT_SERVED);
        SendPacket(pReply);
    }
}

NqlHeader* CNqlPortR0::AllocPacket(uint32_t nSize)
{
    IRtAllocator* pAllocator = GetRuntimeAllocator();
    return static_cast<NqlHeader*>(pAllocator ? pAllocator->AllocatePacket(nSize, this)
                                              : RouterAllocPacket(nSize, this));
}

void CNqlPortR0::FreePacket(NqlHeader* pPacket)
{
    if (IRtAllocator* pAllocator = GetRuntimeAllocator())
        pAllocator->Free(pPacket);
    else
        RouterFreePacket(pPacket, this);
}

NqlHeader* CNqlPortR0::DuplicatePacket(const NqlHeader* pPacket)
{
    // A sum that wraps is less than a header, and so refused.
    return CopyPacketResized(pPacket, HEADER_SIZE + pPacket->dataLength);
}

NqlHeader* CNqlPortR0::CopyPacketResized(const NqlHeader* pPacket, uint32_t nSize)
{
    NqlHeader* pCopy = NewPacketWithHeader(pPacket, nSize);
    if (!pCopy)
        return nullptr;
    const MutableBytes data = DataOf(*pCopy);
    const size_t nKept = std::min<size_t>(data.size(), pPacket->dataLength);
    std::fill(std::copy_n(DataOf(*pPacket).begin(), nKept, data.begin()), data.end(), uint8_t(0));
    return pCopy;
}

NqlHeader* CNqlPortR0::NewPacketWithHeader(const NqlHeader* pHeader, uint32_t nSize)
{
    NqlHeader* pPacket = nSize >= HEADER_SIZE ? AllocPacket(nSize) : nullptr;
    if (!pPacket)
        return nullptr;
    CopyHeader(pPacket, pHeader);
    pPacket->dataLength = nSize - HEADER_SIZE;
    return pPacket;
}

NqlHeader* CNqlPortR0::NewEmptyReply(const NqlHeader* pRequest)
{
    NqlHeader* pReply = NewPacketWithHeader(pRequest, HEADER_SIZE);
    if (pReply)
        TurnIntoReply(pReply);
    return pReply;
}

void CNqlPortR0::FillHeader(NqlHeader* pPacket, uint16_t nCommand, uint32_t nDataLength,
                            const NqlNetId& targetNetId, uint16_t nTargetPort, uint32_t nInvokeId,
                            uint32_t nErrorCode, uint16_t nStateFlags) const
{
    FillHeaderToAddr(pPacket, nCommand, nDataLength, {targetNetId, nTargetPort}, nInvokeId, nErrorCode,
                     nStateFlags);
}

void CNqlPortR0::FillHeaderToAddr(NqlHeader* pPacket, uint16_t nCommand, uint32_t nDataLength,
                                  const NqlAddr& target, uint32_t nInvokeId, uint32_t nErrorCode,
                                  uint16_t nStateFlags) const
{
    *pPacket = {target, m_ownAddr, nCommand, nStateFlags, nDataLength, nErrorCode, nInvokeId};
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

void CNqlPortR0::ReplyWithError(NqlHeader* pPacket, uint32_t nErrorCode)
{
    TurnIntoReply(pPacket);
    SetErrorCode(pPacket, nErrorCode);
    SendPacket(pPacket);
}

void CNqlPortR0::ReplyQueueFull(NqlHeader* pPacket)
{
    if (pPacket->errorCode != 0)
    {
        FreePacket(pPacket);
        return;
    }
    if ((pPacket->stateFlags & NQL_FLAG_OVX_COMMAND) != 0 && pPacket->dataLength < RESULT_SIZE)
    {
        FreePacket(std::exchange(pPacket, NewPacketWithHeader(pPacket, HEADER_SIZE + RESULT_SIZE)));
        if (!pPacket)
            return;
        ByteWriter(DataOf(*pPacket)).U32(0);
    }
    ReplyWithError(pPacket, NQL_ERROR_QUEUE_FULL);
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
    if (pPort)
        static_cast<CNqlPortR0*>(pPort)->ReceivePacket(pPacket);
}

} // namespace km
