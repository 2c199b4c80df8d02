#pragma once

#include "kmfilter/RtSystem.h"

namespace km
{

/// What the runtime that hosts a watch server offers to it.
struct IHostInterface : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000066);

    /// May change the time with which a cycle's samples are stamped for a client of this level.
    virtual HRESULT AdjustTime(uint32_t nClientLevel, TimeFile100ns* pTime) = 0;
    /// Hands out, with one reference, the object that owns an index group from 0x100000 on, as that type.
    virtual HRESULT GetObjectByIndexGroup(uint32_t nIndexGroup, const GUID* pType,
                                          IFrameworkRoot** ppObject) = 0;

protected:
    ~IHostInterface() = default;
};

} // namespace km
