#pragma once

#include "framework/ModuleFactory.h"
#include "kmfilter/ModuleCtrl.h"
#include "platform/Com.h"

#include <concepts>

namespace km
{

/// Creates the module's control object for the exports. Each module defines it, by calling
/// `CModuleCtrlObject<its factory>::Create`.
HRESULT CreateModuleCtrlObject(const GUID* pIid, void** ppOut);

/// The one object that the runtime gets from the library itself. It owns the module's class factory, hands
/// the runtime's control calls on to it, and keeps the library loaded until its last `Release`.
template <std::derived_from<CModuleFactoryBase> Factory>
class CModuleCtrlObject final : public IModuleCtrlBase,
                                public IModuleCtrl,
                                public IModuleCtrlVersion,
                                public OsAllocated
{
public:
    /// Hands out the first reference to a new object. Failure leaves no object.
    static HRESULT Create(const GUID* pIid, void** ppOut)
    {
        if (!platform::BeginQuery(pIid, ppOut))
            return E_POINTER;
        auto* pObject = new CModuleCtrlObject;
        if (!pObject)
            return E_OUTOFMEMORY;
        const HRESULT hr = pObject->QueryInterface(pIid, ppOut);
        if (Failed(hr))
            delete pObject;
        return hr;
    }

    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override
    {
        if (!platform::BeginQuery(pIid, ppOut))
            return E_POINTER;
        if (*pIid == IModuleCtrlBase::IID || *pIid == IUnknown::IID)
            *ppOut = static_cast<IModuleCtrlBase*>(this);
        else if (*pIid == IModuleCtrl::IID)
            *ppOut = static_cast<IModuleCtrl*>(this);
        else if (*pIid == IModuleCtrlVersion::IID)
            *ppOut = static_cast<IModuleCtrlVersion*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    uint32_t AddRef() override { return ++m_nReferences; }

    uint32_t Release() override
    {
        const uint32_t nLeft = --m_nReferences;
        if (nLeft == 0)
            delete this;
        return nLeft;
    }

    HRESULT Connect(const NqlRouterCallbacks* pContext) override
    {
        m_factory.Connect(pContext);
        return S_OK;
    }

    HRESULT Disconnect() override
    {
        m_factory.Disconnect();
        return S_OK;
    }

    HRESULT Attach(uint32_t nWord) override
    {
        int32_t nResult = Factory::ATTACH_OK;
        m_factory.Attach(nWord, nResult);
        return nResult == Factory::ATTACH_OK ? S_OK : S_FALSE;
    }

    HRESULT Detach() override
    {
        m_factory.Detach(0, 0);
        return S_OK;
    }

    HRESULT Reserved5() override { return S_OK; }
    HRESULT Reserved6(uint32_t) override { return S_OK; }
    HRESULT Reserved7(uint32_t, uint32_t) override { return E_NOTIMPL; }

    HRESULT GetVersion(uint32_t nWord, uint8_t pVersion[4]) override
    {
        if (!pVersion)
            return E_POINTER;
        m_factory.GetVersion(nWord, pVersion);
        return S_OK;
    }

private:
    CModuleCtrlObject() = default;
    ~CModuleCtrlObject() = default;

    platform::ComModuleLock m_lock; ///< First, so that it outlasts the factory.
    Factory m_factory;
    std::atomic<uint32_t> m_nReferences = 0;
};

} // namespace km
