#include "platform/Com.h"

namespace km::platform
{
namespace
{

std::atomic<int32_t> g_nLocks;
constinit std::span<ComClassObject> g_objectMap;

} // namespace

int32_t GetComLockCount()
{
    return g_nLocks;
}

ComModuleLock::ComModuleLock()
{
    ++g_nLocks;
}

ComModuleLock::~ComModuleLock()
{
    --g_nLocks;
}

HRESULT ComClassObject::QueryInterface(const GUID* pIid, void** ppOut)
{
    if (!BeginQuery(pIid, ppOut))
        return E_POINTER;
    if (*pIid != IUnknown::IID && *pIid != IClassFactory::IID)
        return E_NOINTERFACE;
    AddRef();
    *ppOut = static_cast<IClassFactory*>(this);
    return S_OK;
}

uint32_t ComClassObject::AddRef()
{
    ++g_nLocks;
    return ++m_nReferences;
}

uint32_t ComClassObject::Release()
{
    const uint32_t nLeft = --m_nReferences;
    --g_nLocks;
    return nLeft;
}

HRESULT ComClassObject::CreateInstance(IUnknown* pOuter, const GUID* pIid, void** ppOut)
{
    if (!BeginQuery(pIid, ppOut))
        return E_POINTER;
    return pOuter ? CLASS_E_NOAGGREGATION : m_create(pIid, ppOut);
}

HRESULT ComClassObject::LockServer(int32_t bLock)
{
    g_nLocks += bLock ? 1 : -1;
    return S_OK;
}

void InitComModule(std::span<ComClassObject> objectMap)
{
    g_objectMap = objectMap;
}

void TerminateComModule()
{
    g_objectMap = {};
}

HRESULT GetComClassObject(const GUID* pClassId, const GUID* pIid, void** ppOut)
{
    if (!BeginQuery(pIid, ppOut) || !pClassId)
        return E_POINTER;
    for (ComClassObject& classObject : g_objectMap)
    {
        if (classObject.GetClassId() == *pClassId)
            return classObject.QueryInterface(pIid, ppOut);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT RegisterComServer()
{
    return E_RESOURCE_NOT_FOUND;
}

HRESULT UnregisterComServer()
{
    return E_RESOURCE_NOT_FOUND;
}

} // namespace km::platform
