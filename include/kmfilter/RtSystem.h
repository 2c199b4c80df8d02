#pragma once

#include "kmfilter/FrameworkRoot.h"

namespace km
{

/// 100-ns units since 1601-01-01 00:00:00.
using TimeFile100ns = uint64_t;

constexpr int32_t EXEC_CONTEXT_REAL_TIME = 0;
constexpr int32_t EXEC_CONTEXT_ORDINARY = 1;

/// The real-time system object, `OBJID_RT_SYSTEM`.
struct IRtSystem : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x02000010);

    /// Non-zero: a task server sets the packet that it has just received aside for its next cycle.
    virtual HRESULT QueryDeferPackets(int32_t* pDefer) = 0;
    /// The calling thread's context; `EXEC_CONTEXT_REAL_TIME` in a real-time task.
    virtual HRESULT QueryExecContext(int32_t* pContext) = 0;
    virtual HRESULT GetCurrentTime(TimeFile100ns* pTime) = 0;

protected:
    ~IRtSystem() = default;
};

/// The real-time system as a device server holds it while it counts as one of the module's users. It has
/// the root operations only.
struct IRtSystemUsage : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x02000102);

protected:
    ~IRtSystemUsage() = default;
};

} // namespace km
