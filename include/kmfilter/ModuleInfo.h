#pragma once

#include "kmfilter/FrameworkRoot.h"

namespace km
{

/// How a loaded module describes itself to the runtime.
struct IModuleInfo : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000060);

    /// `OvxError::NotFound` for a module without a name, as do `GetName` and `GetImage`.
    virtual HRESULT CheckName() = 0;
    virtual HRESULT GetName(const char** ppName) = 0;
    /// `OvxError::InvalidParameter` when no module of that name is loaded.
    virtual HRESULT GetImage(const char** ppName, uintptr_t* pBase, uint32_t* pSize) = 0;
    /// The module's file, cut to fit and always terminated.
    virtual HRESULT GetPath(char* pBuffer, uint32_t nLength) = 0;

protected:
    ~IModuleInfo() = default;
};

struct IModuleInfoData : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000060, 1);

    virtual HRESULT GetData(uint32_t pWords[4]) = 0;

protected:
    ~IModuleInfoData() = default;
};

struct IModuleFlags : IFrameworkRoot
{
    static constexpr GUID IID{0x4CDC89D5, 0x3DB4, 0x4035, {0x80, 0x98, 0xA3, 0x1D, 0xD6, 0x12, 0x00, 0x75}};

    /// Whether every bit of the mask is set.
    virtual HRESULT TestFlags(uint32_t nMask, bool* pSet) = 0;

protected:
    ~IModuleFlags() = default;
};

} // namespace km
