#pragma once

#include "kmfilter/FrameworkRoot.h"

namespace km
{

/// A module's classes, as it registers them with the object server.
struct IClassProvider : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000046);

    virtual HRESULT CreateInstance(const GUID* pClassId, const GUID* pIid, void** ppOut) = 0;
    /// Gives the class at `*pIndex` and raises the index; `S_FALSE` past the last class.
    virtual HRESULT GetNextClassId(uint32_t* pIndex, GUID* pClassId) = 0;
    /// The text belongs to the module.
    virtual HRESULT GetClassName(const GUID* pClassId, const char** ppName) = 0;

protected:
    ~IClassProvider() = default;
};

struct IClassCreator : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x0000004F);

    /// Creates only while the module has the runtime's allocator; `OvxError::NoMemory` otherwise.
    virtual HRESULT CreateInstanceChecked(const GUID* pClassId, const GUID* pIid, void** ppOut) = 0;

protected:
    ~IClassCreator() = default;
};

/// A module's items. What the words of a request mean is agreed between the runtime and that module.
struct IItemProvider : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000055);

    virtual HRESULT ItemRequest1(const GUID* pId, void* pX, void* pY, void* pZ) = 0;
    virtual HRESULT ItemRequestNone() = 0;
    virtual HRESULT ItemRequest3(const GUID* pId, void* pOut) = 0;

protected:
    ~IItemProvider() = default;
};

} // namespace km
