// The library's entry points. Only the library is built with this file, so that a program can link the
// rest of the framework.

#include "framework/ModuleCtrlObject.h"
#include "os/ModuleImage.h"

#define KM_EXPORT extern "C" [[gnu::visibility("default")]]

namespace km
{
namespace
{

enum class LoaderReason
{
    ProcessDetach = 0,
    ProcessAttach = 1,
};

constinit platform::ComClassObject g_objectMap[] = {{CLSID_ModuleCtrl, CreateModuleCtrlObject}};

void DllMain(ModuleHandle hInstance, LoaderReason reason)
{
    switch (reason)
    {
    case LoaderReason::ProcessAttach:
        SetModuleInstanceHandle(hInstance);
        platform::InitComModule(g_objectMap);
        break;
    case LoaderReason::ProcessDetach:
        platform::TerminateComModule();
        break;
    }
}

// The loader may run this before other files' static initialisers, so `DllMain` touches only state that
// needs none.
[[gnu::constructor]] void OnLoad()
{
    DllMain(platform::GetOwnModule(), LoaderReason::ProcessAttach);
}

[[gnu::destructor]] void OnUnload()
{
    DllMain(GetModuleInstanceHandle(), LoaderReason::ProcessDetach);
}

} // namespace

KM_EXPORT HRESULT DllGetKmCtrl(IModuleCtrl** ppCtrl)
{
    if (!ppCtrl)
        return E_POINTER;
    void* pCtrl = nullptr;
    const HRESULT hr = CreateModuleCtrlObject(&IModuleCtrl::IID, &pCtrl);
    *ppCtrl = static_cast<IModuleCtrl*>(pCtrl);
    return hr;
}

KM_EXPORT HRESULT DllGetClassObject(const GUID* pClassId, const GUID* pIid, void** ppOut)
{
    return platform::GetComClassObject(pClassId, pIid, ppOut);
}

KM_EXPORT HRESULT DllCanUnloadNow()
{
    return platform::GetComLockCount() == 0 ? S_OK : S_FALSE;
}

KM_EXPORT HRESULT DllRegisterServer()
{
    return platform::RegisterComServer();
}

KM_EXPORT HRESULT DllUnregisterServer()
{
    // What was never registered is as good as unregistered.
    platform::UnregisterComServer();
    return S_OK;
}

} // namespace km
