#include "Ovx/NqlInterfacePortR0.h"

#include "Ovx/NqlAddress.h"

#include <cstdio>

namespace km
{

CNqlInterfacePortR0::~CNqlInterfacePortR0()
{
    LeaveRouter();
}

bool CNqlInterfacePortR0::SendPacket(PacketPtr packet)
{
    if (!m_router)
        return CNqlPortR0::SendPacket(std::move(packet));
    // The router takes the packet, whatever it answers.
    m_router->SendPacket(packet.release());
    return true;
}

void* CNqlInterfacePortR0::RouterAllocPacket(uint32_t nSize, void* pPort)
{
    return m_router ? m_router->AllocPacket(nSize, pPort) : nullptr;
}

void CNqlInterfacePortR0::RouterFreePacket(void* pPacket, void* pPort)
{
    if (m_router)
        m_router->FreePacket(pPacket, pPort);
}

uintptr_t CNqlInterfacePortR0::ForwardRouterCallA(uintptr_t a, uintptr_t b)
{
    return m_router ? m_router->ForwardRouterCallA(a, b) : 0;
}

uintptr_t CNqlInterfacePortR0::ForwardRouterCallB(uintptr_t a, uintptr_t b)
{
    return m_router ? m_router->ForwardRouterCallB(a, b) : 0;
}

HRESULT CNqlInterfacePortR0::Attach(IObjectServer* pServer, uint16_t nPort, int32_t nKind, bool bNoConnect)
{
    // Only the old router and the old number can undo the old registration.
    if (IsRegistered())
        Disconnect();
    if (nPort != KEEP_PORT)
        m_ownAddr.port = nPort;
    if (nKind != KEEP_KIND)
        m_nPortKind = nKind;

    const HRESULT hr = m_router.Fetch(pServer);
    if (Failed(hr) || bNoConnect)
        return hr;
    Connect(m_router.Get());
    if (IsRegistered())
        return hr;
    m_router.AssignNull();
    return ToHResult(OvxError::NotInitialized);
}

HRESULT CNqlInterfacePortR0::AttachNamed(IObjectServer* pServer, const char* pName, uint16_t nPort,
                                         int32_t nKind, bool bNoConnect)
{
    SetName(pName);
    return Attach(pServer, nPort, nKind, bNoConnect);
}

HRESULT CNqlInterfacePortR0::Detach()
{
    Disconnect();
    m_router.AssignNull();
    return S_OK;
}

void CNqlInterfacePortR0::Connect(INqlRouter* pRouter)
{
    m_router.Assign(pRouter);
    if (!m_router)
        return;
    if (GetPort() == 0)
        m_ownAddr.port = m_router->GetFreePort();
    if (!EnterRouter(m_nPortKind, m_nPortFlags | NQL_PORT_FLAG_COMMON))
        return;
    if (NqlNetId* pSecond = GetSecondNetId())
        RegisterSecondPort(*pSecond);
    OnConnected();
}

void CNqlInterfacePortR0::Disconnect()
{
    if (IsRegistered() && m_router)
    {
        OnDisconnecting();
        if (const NqlNetId* pSecond = GetSecondNetId())
            UnregisterSecondPort(*pSecond);
    }
    LeaveRouter();
    m_router.AssignNull();
}

bool CNqlInterfacePortR0::RegisterSecondPort(NqlNetId& netId, const char* pName)
{
    CompleteNetId(netId, GetNetId());
    if (!IsRegistered() || !m_router)
        return false;

    char defaultName[MAX_NAME_LENGTH + 1];
    std::snprintf(defaultName, sizeof defaultName, "%.26s_TP", GetName());
    NqlPortRegistration registration = InitSecondPortRegistration(
        GetPort(), netId, pName ? pName : defaultName, NQL_FORM_SECOND_PORT, nullptr,
        NQL_DEFAULT_REGISTRATION_PARAM, NQL_KIND_SECOND_PORT, NQL_PORT_FLAG_COMMON);
    return m_router->RegisterSecondPort(&registration) != 0;
}

void CNqlInterfacePortR0::UnregisterSecondPort(const NqlNetId& netId)
{
    if (IsRegistered() && m_router)
        m_router->UnregisterSecondPort(&netId);
}

bool CNqlInterfacePortR0::EnterRouter(int32_t nKind, int32_t nFlags)
{
    m_router->GetNetId(&m_ownAddr.netId);
    NqlPortRegistration registration = MakeRegistration(nKind, nFlags);
    m_bRegistered = m_router->RegisterPort(&registration) != 0;
    return m_bRegistered;
}

void CNqlInterfacePortR0::LeaveRouter()
{
    if (m_bRegistered.exchange(false) && m_router)
        m_router->UnregisterPort(GetPort());
}

} // namespace km
