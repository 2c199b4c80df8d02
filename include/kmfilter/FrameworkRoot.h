#pragma once

#include "kmfilter/Guid.h"
#include "kmfilter/Results.h"

namespace km
{

/// Names a runtime object at the object server; 0 means none.
using ObjectId = uint32_t;

constexpr ObjectId OBJID_NQL_ROUTER = 0x01000000;
constexpr ObjectId OBJID_EVENT_LOGGER = 0x01000070;
constexpr ObjectId OBJID_RT_SYSTEM = 0x02000000;

/// Every framework interface begins with these three slots. An interface is a plain table of functions
/// in the order of their declaration, each taking the interface pointer first.
struct IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000001);

    /// Returns the new count.
    virtual uint32_t AddRef() = 0;
    /// Hands out an interface with a reference added, or null and `OvxError::NoInterface`.
    virtual HRESULT QueryInterface(const GUID* pIid, void** ppOut) = 0;
    /// Returns the new count.
    virtual uint32_t Release() = 0;

protected:
    ~IFrameworkRoot() = default;
};

} // namespace km
