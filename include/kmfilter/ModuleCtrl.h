#pragma once

#include "kmfilter/Com.h"
#include "kmfilter/Router.h"

namespace km
{

constexpr GUID CLSID_ModuleCtrl{0xF634CCE5, 0xF3B1, 0x47A9, {0x81, 0x51, 0xD2, 0xB0, 0x04, 0xA4, 0xB8, 0xF3}};

/// The identity of the control object.
struct IModuleCtrlBase : IUnknown
{
    static constexpr GUID IID{0x54EDF0AC, 0xACDE, 0x4456, {0x92, 0x0E, 0xA2, 0x6D, 0x15, 0xA8, 0x50, 0x3A}};

protected:
    ~IModuleCtrlBase() = default;
};

/// How the runtime drives a module, from one thread: connect, attach, use its classes, detach, disconnect.
struct IModuleCtrl : IUnknown
{
    static constexpr GUID IID{0xDD2974A6, 0xA124, 0x4507, {0x85, 0x90, 0x8B, 0x2B, 0x50, 0x24, 0x8E, 0x63}};

    virtual HRESULT Connect(const NqlRouterCallbacks* pContext) = 0;
    virtual HRESULT Disconnect() = 0;
    /// `S_FALSE` when the real-time system object is not to be had.
    virtual HRESULT Attach(uint32_t nWord) = 0;
    virtual HRESULT Detach() = 0;
    virtual HRESULT Reserved5() = 0;
    virtual HRESULT Reserved6(uint32_t nWord) = 0;
    virtual HRESULT Reserved7(uint32_t nWordA, uint32_t nWordB) = 0;

protected:
    ~IModuleCtrl() = default;
};

struct IModuleCtrlVersion : IUnknown
{
    static constexpr GUID IID{0xDD2973A6, 0xA124, 0x4507, {0x85, 0x90, 0x8B, 0x2B, 0x50, 0x24, 0x8E, 0x63}};

    virtual HRESULT GetVersion(uint32_t nWord, uint8_t pVersion[4]) = 0;

protected:
    ~IModuleCtrlVersion() = default;
};

/// All that the library exports.
extern "C"
{
    /// Creates a control object and hands out its first reference.
    HRESULT DllGetKmCtrl(IModuleCtrl** ppCtrl);
    HRESULT DllGetClassObject(const GUID* pClassId, const GUID* pIid, void** ppOut);
    /// `S_OK` when nobody holds a control object or the class object, or has locked the server.
    HRESULT DllCanUnloadNow();
    HRESULT DllRegisterServer();
    HRESULT DllUnregisterServer();
}

} // namespace km
