#pragma once

#include "kmfilter/Guid.h"
#include "kmfilter/Results.h"

namespace km
{

/// The root of the platform's COM interfaces. Its slot order is not that of `IFrameworkRoot`.
struct IUnknown
{
    static constexpr GUID IID{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    virtual HRESULT QueryInterface(const GUID* pIid, void** ppOut) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

/// The class object that `DllGetClassObject` hands out.
struct IClassFactory : IUnknown
{
    static constexpr GUID IID{1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    virtual HRESULT CreateInstance(IUnknown* pOuter, const GUID* pIid, void** ppOut) = 0;
    virtual HRESULT LockServer(int32_t bLock) = 0;

protected:
    ~IClassFactory() = default;
};

} // namespace km
