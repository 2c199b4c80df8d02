/*
 * Carries a device server from registration to shutdown and answers the module's calls for packet
 * memory, router services and time. Registering the port also announces the device id, and the id
 * is withdrawn before the port goes. StartUp looks up the real-time system through the router's
 * object server and stops there if it finds none; ShutDown gives back what StartUp counted. Flags
 * remember what has been announced or counted, so repeated calls do not count twice. The nested
 * instance table passes module-wide calls to this server's port.
 */
#include "Ovx/watch/servers/DeviceServer.h"

#include "os/Registry.h"

#include <algorithm>

namespace km
{
namespace
{

constexpr int32_t DEVICE_PORT_KIND = 2;
constexpr int32_t DEVICE_PORT_FLAGS = 0x0009;

} // namespace

COvxDeviceServerR0::COvxDeviceServerR0(uint16_t nDeviceId, uint16_t nPort, const char* pName)
    : COvxDeviceServerBaseR0(nPort, pName, DEVICE_PORT_KIND, DEVICE_PORT_FLAGS), m_nDeviceId(nDeviceId)
{
}

COvxDeviceServerR0::~COvxDeviceServerR0()
{
    // Has no effect when Unregister has already withdrawn the id. It comes before LeaveRouter
    // because it calls through the router's table.
    WithdrawDeviceId();
    // The worker reaches this server's parts too, through the module instance.
    LeaveRouter();
    EndWorkerThread();
}

void COvxDeviceServerR0::Register(const NqlRouterCallbacks* pTable)
{
    CNqlWorkerPortR0::Register(pTable);
    // A port that failed to register has no table left to call.
    const NqlRouterCallbacks* pRegistered = m_pRouterTable;
    // RegisterDeviceId may be absent from the table. The port then stays registered without an
    // announced id, and m_bDeviceIdRegistered stays false, so nothing is withdrawn later.
    if (!IsRegistered() || !pRegistered || !pRegistered->RegisterDeviceId)
        return;
    pRegistered->RegisterDeviceId(pRegistered->pUserData, m_nDeviceId, GetRegistrationWord());
    m_bDeviceIdRegistered = true;
}

void COvxDeviceServerR0::Unregister()
{
    WithdrawDeviceId();
    CNqlWorkerPortR0::Unregister();
}

void COvxDeviceServerR0::WithdrawDeviceId()
{
    const NqlRouterCallbacks* pTable = m_pRouterTable;
    // The exchange lets one caller at most withdraw the id, whether Unregister or the destructor
    // comes first.
    if (m_bDeviceIdRegistered.exchange(false) && pTable && pTable->UnregisterDeviceId)
        pTable->UnregisterDeviceId(pTable->pUserData, m_nDeviceId);
}

CInterfacePtr<IObjectServer> COvxDeviceServerR0::FindObjectServer() const
{
    const ObjectServerService* pService = m_pRouterService;
    // The version is checked before pRoot is read. Each failure gives an empty pointer, which
    // StartUp turns into NO_RT_SYSTEM.
    if (!pService || pService->nVersion < OBJECT_SERVER_SERVICE_VERSION || !pService->pRoot)
        return {};
    return QueryAs<IObjectServer>(pService->pRoot);
}

void COvxDeviceServerR0::StartUp(uint32_t, int32_t* pResult)
{
    const CInterfacePtr<IObjectServer> objectServer = FindObjectServer();
    // Only its root operations are used.
    CInterfacePtr<IFrameworkRoot> rtSystem;
    if (objectServer)
    {
        void* pAnswer = nullptr;
        if (Succeeded(objectServer->GetObjectById(OBJID_RT_SYSTEM, &IRtSystemUsage::IID, &pAnswer)))
            rtSystem.Attach(static_cast<IFrameworkRoot*>(pAnswer));
    }
    // Reached with an empty pointer both when there is no object server and when the lookup
    // failed.
    if (!rtSystem)
    {
        *pResult = NO_RT_SYSTEM;
        return;
    }

    SetModuleUsage(rtSystem.Get());
    // Locks built from now on follow it; those built before keep their kind.
    RunAsDevice = ReadSystemSetting(u"RunAsDevice") != 0;
    // The exchange runs on ALLOCATOR_PORT alone, so on another port the flag stays false and
    // ShutDown counts nothing down. A second StartUp finds it true and does not count again.
    if (Port().GetPort() == ALLOCATOR_PORT && !std::exchange(m_bInstanceCounted, true))
    {
        CInterfaceHolderT<INqlRouter> router{OBJID_NQL_ROUTER};
        router.Fetch(objectServer.Get());
        CountInstanceUp(router.Get());
    }
    *pResult = STARTED;
    CreateNotificationTaskLists(0, 1);
}

void COvxDeviceServerR0::GetVersion(uint32_t, uint32_t, uint8_t pVersion[4])
{
    std::copy(MODULE_VERSION.begin(), MODULE_VERSION.end(), pVersion);
}

int32_t COvxDeviceServerR0::ShutDown(uint32_t, uint32_t)
{
    // The worker stops first, so that it is not running while StopServices clears the notification
    // task lists.
    StopWorkerThread();
    const int32_t nResult = StopServices();
    if (std::exchange(m_bInstanceCounted, false))
        CountInstanceDown();
    return nResult;
}

int32_t COvxDeviceServerR0::StopServices()
{
    ClearNotificationTaskLists();
    SetModuleUsage(nullptr);
    return 0;
}

uint8_t* COvxDeviceServerR0::GetDeviceVersion(uint8_t pOut[4])
{
    ByteWriter(MutableBytes(pOut, 4)).U8(m_version.nMajor).U8(m_version.nMinor).U16(m_version.nBuild);
    return pOut;
}

int32_t COvxDeviceServerR0::SetModuleUsage(const IFrameworkRoot* pRtSystem)
{
    const bool bCount = pRtSystem != nullptr;
    // Two StartUp calls followed by one ShutDown count up once and down once: the second StartUp
    // finds the flag already true and gets 1.
    if (m_bModuleUsageCounted == bCount)
        return 1;
    m_bModuleUsageCounted = bCount;
    return CountModuleUsage(pRtSystem);
}

// Before its port is registered and after it has left, the server reaches no router; the memory of the
// module, which others may use meanwhile, goes by the instance before it.
void* COvxDeviceServerR0::InstanceTable::RouterAllocPacket(uint32_t nSize, void* pPort)
{
    if (m_server.Port().HasRouter())
        return m_server.Port().RouterAllocPacket(nSize, pPort);
    // With neither a router nor an older instance the answer is null, which callers must expect.
    IModuleInstance* pOlder = FindOlderModuleInstance(*this);
    return pOlder ? pOlder->RouterAllocPacket(nSize, pPort) : nullptr;
}

uintptr_t COvxDeviceServerR0::InstanceTable::ForwardRouterCallB(uintptr_t a, uintptr_t b)
{
    return m_server.Port().ForwardRouterCallB(a, b);
}

void COvxDeviceServerR0::InstanceTable::RouterFreePacket(void* pBlock, void* pPort)
{
    if (m_server.Port().HasRouter())
        m_server.Port().RouterFreePacket(pBlock, pPort);
    else if (IModuleInstance* pOlder = FindOlderModuleInstance(*this))
        pOlder->RouterFreePacket(pBlock, pPort);
}

uintptr_t COvxDeviceServerR0::InstanceTable::ForwardRouterCallC(uintptr_t a, uintptr_t)
{
    // Only the first argument reaches the port; the second is ignored.
    return m_server.Port().CallRouterService(a);
}

uintptr_t COvxDeviceServerR0::InstanceTable::ForwardRouterCallA(uintptr_t a, uintptr_t b)
{
    return m_server.Port().ForwardRouterCallA(a, b);
}

TimeFile100ns COvxDeviceServerR0::InstanceTable::GetCurrentTime()
{
    // The answer stays 0 while no real-time system is held.
    TimeFile100ns time = 0;
    if (m_server.m_rtSystem)
        m_server.m_rtSystem->GetCurrentTime(&time);
    return time;
}

} // namespace km
