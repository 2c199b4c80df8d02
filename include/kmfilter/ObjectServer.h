#pragma once

#include "kmfilter/ClassFactory.h"
#include "kmfilter/ModuleInfo.h"

#include <cstddef>

namespace km
{

/// The runtime's directory of classes and objects.
struct IObjectServer : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000030);

    virtual HRESULT RegisterClassProvider(const GUID* pClassId, IClassProvider* pProvider) = 0;
    virtual HRESULT RegisterObject(ObjectId id, IFrameworkRoot* pObject) = 0;
    /// Adds a reference. Fails when there is no such object or it lacks the interface.
    virtual HRESULT GetObjectById(ObjectId id, const GUID* pIid, void** ppOut) = 0;
    virtual HRESULT UnregisterClassProvider(const GUID* pClassId) = 0;
    virtual HRESULT UnregisterObject(ObjectId id) = 0;
    virtual HRESULT LogFormatted(uint32_t nLevel, const char* pFormat, ...) = 0;

protected:
    ~IObjectServer() = default;
};

/// Offered by the object server.
struct IItemRegistry : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000056);

    virtual HRESULT RegisterItem(const GUID* pId, IItemProvider* pProvider) = 0;
    virtual HRESULT UnregisterItem(const GUID* pId) = 0;

protected:
    ~IItemRegistry() = default;
};

/// Offered by the object server.
struct IModuleRegistry : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000061);

    virtual HRESULT RegisterModule(IModuleInfo* pModule) = 0;
    virtual HRESULT UnregisterModule(IModuleInfo* pModule) = 0;

protected:
    ~IModuleRegistry() = default;
};

/// The id under which `NqlRouterCallbacks::QueryService` gives an `ObjectServerService`.
constexpr uint32_t SERVICE_OBJECT_SERVER = 0xBF0B;
constexpr uint32_t OBJECT_SERVER_SERVICE_VERSION = 2;

struct ObjectServerService
{
    uintptr_t (*Service)(void* pUserData, uintptr_t nArgument);
    uint32_t nVersion;
    IFrameworkRoot* pRoot;
};
static_assert(sizeof(void*) != 4 ||
              (sizeof(ObjectServerService) == 12 && offsetof(ObjectServerService, pRoot) == 8));

} // namespace km
