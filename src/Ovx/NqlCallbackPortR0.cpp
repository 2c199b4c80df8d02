#include "Ovx/NqlCallbackPortR0.h"

namespace km
{

bool CNqlCallbackPortR0::SendPacket(PacketPtr packet)
{
    const NqlRouterCallbacks* pTable = m_pRouterTable;
    if (!pTable)
        return CNqlPortR0::SendPacket(std::move(packet));
    // The router takes the packet, whatever it answers.
    pTable->SendPacket(pTable->pUserData, packet.release());
    return true;
}

void* CNqlCallbackPortR0::RouterAllocPacket(uint32_t nSize, void* pPort)
{
    const NqlRouterCallbacks* pTable = m_pRouterTable;
    return pTable ? pTable->AllocPacket(pTable->pUserData, nSize, pPort) : nullptr;
}

void CNqlCallbackPortR0::RouterFreePacket(void* pPacket, void* pPort)
{
    if (const NqlRouterCallbacks* pTable = m_pRouterTable)
        pTable->FreePacket(pTable->pUserData, pPacket, pPort);
}

uintptr_t CNqlCallbackPortR0::ForwardRouterCallA(uintptr_t a, uintptr_t b)
{
    const NqlRouterCallbacks* pTable = m_pRouterTable;
    return pTable ? pTable->ForwardRouterCallA(pTable->pUserData, a, b) : 0;
}

uintptr_t CNqlCallbackPortR0::ForwardRouterCallB(uintptr_t a, uintptr_t b)
{
    const NqlRouterCallbacks* pTable = m_pRouterTable;
    return pTable ? pTable->ForwardRouterCallB(pTable->pUserData, a, b) : 0;
}

void* CNqlCallbackPortR0::QueryRouterService(uint32_t nServiceId)
{
    const NqlRouterCallbacks* pTable = m_pRouterTable;
    return pTable ? pTable->QueryService(pTable->pUserData, nServiceId) : nullptr;
}

uintptr_t CNqlCallbackPortR0::CallRouterService(uintptr_t nArgument)
{
    const NqlRouterCallbacks* pTable = m_pRouterTable;
    const ObjectServerService* pService = m_pRouterService;
    return pTable && pService ? pService->Service(pTable->pUserData, nArgument) : 0;
}

bool CNqlCallbackPortR0::RegisterWith(const NqlRouterCallbacks& table, NqlPortRegistration registration)
{
    m_pRouterTable = &table;
    m_ownAddr.netId = table.netId;
    m_bRegistered = table.RegisterPort(table.pUserData, &registration) != 0;
    // Packets may be arriving already, so the address is written only if it must be.
    if (registration.port != m_ownAddr.port)
        m_ownAddr.port = registration.port;
    return m_bRegistered;
}

void CNqlCallbackPortR0::LeaveRouter()
{
    const NqlRouterCallbacks* pTable = m_pRouterTable;
    if (m_bRegistered.exchange(false) && pTable)
        pTable->UnregisterPort(pTable->pUserData, GetPort());
}

} // namespace km
