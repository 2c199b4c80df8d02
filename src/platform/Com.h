#pragma once

#include "kmfilter/Com.h"

#include <atomic>
#include <span>

namespace km::platform
{

/// What registration answers for a module that carries no registry script.
constexpr HRESULT E_RESOURCE_NOT_FOUND = HRESULT(0x80070715);

/// Clears the answer of a query for an interface. False when a pointer is missing.
inline bool BeginQuery(const GUID* pIid, void** ppOut)
{
    if (ppOut)
        *ppOut = nullptr;
    return pIid && ppOut;
}

/// How many reasons there are to keep the module loaded. Any thread may ask, lock and unlock.
int32_t GetComLockCount();

/// Keeps the module loaded while it lives. Every COM object has one as a member.
class ComModuleLock
{
public:
    ComModuleLock();
    ~ComModuleLock();
    ComModuleLock(const ComModuleLock&) = delete;
    ComModuleLock& operator=(const ComModuleLock&) = delete;
};

/// An entry of the object map, and the class object of its class. It lives as long as the module, which
/// each reference to it keeps loaded. No class can be aggregated.
class ComClassObject final : public IClassFactory
{
public:
    /// Creates an object and hands out its first reference. Failure leaves no object.
    using Creator = HRESULT (*)(const GUID* pIid, void** ppOut);

    constexpr ComClassObject(const GUID& classId, Creator create) : m_classId(classId), m_create(create) {}

    const GUID& GetClassId() const { return m_classId; }

    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT CreateInstance(IUnknown* pOuter, const GUID* pIid, void** ppOut) override;
    HRESULT LockServer(int32_t bLock) override;

private:
    GUID m_classId;
    Creator m_create;
    std::atomic<uint32_t> m_nReferences = 0;
};

/// Serves the classes of the map, which stays the caller's, until `TerminateComModule`.
void InitComModule(std::span<ComClassObject> objectMap);
void TerminateComModule();

/// `CLASS_E_CLASSNOTAVAILABLE` for a class that is not in the object map.
HRESULT GetComClassObject(const GUID* pClassId, const GUID* pIid, void** ppOut);

/// Registration runs the registry scripts among a module's resources. A shared object has no resources,
/// so both change nothing and answer `E_RESOURCE_NOT_FOUND`.
HRESULT RegisterComServer();
HRESULT UnregisterComServer();

} // namespace km::platform
