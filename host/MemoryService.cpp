#include "host/MemoryService.h"

#include <array>

namespace km::host
{

MemoryService::MemoryService(Router& router) : m_router(router)
{
    m_router.Bind(ROUTER_ADDRESS, {this, Receive, {}});
}

MemoryService::~MemoryService()
{
    m_router.Unbind(ROUTER_ADDRESS);
}

size_t MemoryService::LiveGrants() const
{
    const std::lock_guard lock(m_mutex);
    return m_loans.size();
}

void MemoryService::SetLargestGrant(uint32_t nBytes)
{
    const std::lock_guard lock(m_mutex);
    m_nLargestGrant = nBytes;
}

void MemoryService::Receive(void* pService, NqlHeader* pPacket)
{
    auto& service = *static_cast<MemoryService*>(pService);
    if (!(pPacket->stateFlags & NQL_FLAG_RESPONSE))
        service.Serve(*pPacket);
    service.m_router.FreePacket(pPacket, nullptr);
}

void MemoryService::Serve(const NqlHeader& request)
{
    const auto command = OvxCommand(request.commandId);
    ByteReader in(DataOf(request));
    const uint32_t nGroup = in.U32();
    const uint32_t nOffset = in.U32();
    const uint32_t nLength = in.U32();

    OvxError result = OvxError::InvalidSize;
    RouterMemoryGrant grant{};
    if (command != OvxCommand::Read && command != OvxCommand::Write)
        result = OvxError::ServiceNotSupported;
    else if (nGroup != ROUTER_MEMORY_GROUP)
        result = OvxError::InvalidIndexGroup;
    else if (command == OvxCommand::Read && nLength >= sizeof(grant))
        result = Lend(request.source, nOffset, grant);
    else if (command == OvxCommand::Write && nLength == sizeof(void*))
        result = TakeBack(request.source, in.Read<void*>());

    std::array<uint8_t, 2 * sizeof(uint32_t) + sizeof(grant)> buffer{};
    ByteWriter out(buffer);
    out.Write(result);
    if (command == OvxCommand::Read)
    {
        const Bytes data = result == OvxError::None ? BytesOf(grant) : Bytes();
        out.U32(uint32_t(data.size())).Bytes(data);
    }
    m_router.SendResponse(request, out.Written());
}

OvxError MemoryService::Lend(const NqlAddr& borrower, uint32_t nBytes, RouterMemoryGrant& grant)
{
    constexpr uint8_t DIRT = 0xCD;

    const std::lock_guard lock(m_mutex);
    if (nBytes == 0 || nBytes > m_nLargestGrant)
        return OvxError::NoMemory;
    m_loans.push_back({borrower, std::vector<uint8_t>(nBytes, DIRT)});
    grant = {m_loans.back().memory.data(), nBytes};
    return OvxError::None;
}

OvxError MemoryService::TakeBack(const NqlAddr& borrower, const void* pMemory)
{
    const auto isMeant = [&](const Loan& loan) {
        return loan.borrower == borrower && loan.memory.data() == pMemory;
    };
    const std::lock_guard lock(m_mutex);
    return std::erase_if(m_loans, isMeant) != 0 ? OvxError::None : OvxError::InvalidParameter;
}

} // namespace km::host
