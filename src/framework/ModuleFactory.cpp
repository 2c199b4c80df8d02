// The factory's life with the runtime. ModuleFactoryMaps.cpp answers the requests for classes and items.

#include "framework/ModuleFactory.h"

#include <algorithm>

namespace km
{
namespace
{

const ObjectServerService* FindObjectServerService(const NqlRouterCallbacks* pContext)
{
    if (!pContext || !pContext->QueryService)
        return nullptr;
    return static_cast<ObjectServerService*>(
        pContext->QueryService(pContext->pUserData, SERVICE_OBJECT_SERVER));
}

} // namespace

CModuleFactoryBase::CModuleFactoryBase() = default;

CModuleFactoryBase::~CModuleFactoryBase() = default;

void CModuleFactoryBase::GetVersion(uint32_t, uint8_t pVersion[4])
{
    std::copy(MODULE_VERSION.begin(), MODULE_VERSION.end(), pVersion);
}

void CModuleFactoryBase::Connect(const NqlRouterCallbacks* pContext)
{
    const ObjectServerService* pService = FindObjectServerService(pContext);
    if (!pService || Failed(m_objectServer.ConstructByQuery(pService->pRoot)))
        return;

    if (Succeeded(m_router.Fetch(m_objectServer.Get())))
        RegisterWithServer();
    if (!std::exchange(m_bConnected, true))
        CountInstanceUp(m_router.Get());
}

void CModuleFactoryBase::Disconnect()
{
    if (std::exchange(m_bConnected, false))
        CountInstanceDown();
    if (m_objectServer)
        UnregisterFromServer();
    m_objectServer.AssignNull();
    m_router.AssignNull();
}

void CModuleFactoryBase::RegisterWithServer()
{
    GUID classId{};
    for (uint32_t nIndex = 0; GetNextClassId(&nIndex, &classId) == S_OK;)
        m_objectServer->RegisterClassProvider(&classId, this);

    if (const auto items = QueryAs<IItemRegistry>(m_objectServer.Get()))
    {
        for (uint32_t nIndex = 0; const std::optional<GUID> id = GetNextItemId(nIndex);)
            items->RegisterItem(&*id, this);
    }
    m_info.Register(m_objectServer.Get());
}

void CModuleFactoryBase::UnregisterFromServer()
{
    GUID classId{};
    for (uint32_t nIndex = 0; GetNextClassId(&nIndex, &classId) == S_OK;)
        m_objectServer->UnregisterClassProvider(&classId);

    if (const auto items = QueryAs<IItemRegistry>(m_objectServer.Get()))
    {
        for (uint32_t nIndex = 0; const std::optional<GUID> id = GetNextItemId(nIndex);)
            items->UnregisterItem(&*id);
    }
    m_info.Unregister(m_objectServer.Get());
}

void CModuleFactoryBase::Attach(uint32_t, int32_t& nResult)
{
    if (m_objectServer)
        m_rtSystem.Fetch(m_objectServer.Get());
    if (!m_rtSystem)
    {
        nResult = ATTACH_NO_RT_SYSTEM;
        return;
    }
    if (!std::exchange(m_bAttached, true))
        CountModuleUsage(m_rtSystem.Get());
    OnAttach();
    nResult = ATTACH_OK;
}

int32_t CModuleFactoryBase::Detach(uint32_t nWordA, uint32_t nWordB)
{
    OnDetach(nWordA, nWordB);
    if (std::exchange(m_bAttached, false))
        CountModuleUsage(nullptr);
    m_rtSystem.AssignNull();
    return 0;
}

void* CModuleFactoryBase::RouterAllocPacket(uint32_t nSize, void* pPort)
{
    return m_router ? m_router->AllocPacket(nSize, pPort) : nullptr;
}

void CModuleFactoryBase::RouterFreePacket(void* pBlock, void* pPort)
{
    if (m_router)
        m_router->FreePacket(pBlock, pPort);
}

uintptr_t CModuleFactoryBase::ForwardRouterCallA(uintptr_t a, uintptr_t b)
{
    return m_router ? m_router->ForwardRouterCallA(a, b) : 0;
}

uintptr_t CModuleFactoryBase::ForwardRouterCallB(uintptr_t a, uintptr_t b)
{
    return m_router ? m_router->ForwardRouterCallB(a, b) : 0;
}

uintptr_t CModuleFactoryBase::ForwardRouterCallC(uintptr_t a, uintptr_t b)
{
    return m_router ? m_router->ForwardRouterCallC(a, b) : 0;
}

int32_t CModuleFactoryBase::QueryExecContext()
{
    int32_t nContext = EXEC_CONTEXT_ORDINARY;
    if (m_rtSystem)
        m_rtSystem->QueryExecContext(&nContext);
    return nContext;
}

TimeFile100ns CModuleFactoryBase::GetCurrentTime()
{
    TimeFile100ns time = 0;
    if (m_rtSystem)
        m_rtSystem->GetCurrentTime(&time);
    return time;
}

} // namespace km
