#pragma once

#include "host/Counted.h"
#include "kmfilter/RtSystem.h"

#include <atomic>

namespace km::host
{

/// The real-time system object: the clock, and what kind of thread is asking.
class RtSystem final : public Counted<IRtSystem>
{
public:
    HRESULT QueryDeferPackets(int32_t* pDefer) override;
    HRESULT QueryExecContext(int32_t* pContext) override;
    HRESULT GetCurrentTime(TimeFile100ns* pTime) override;
    /// Also answers `IRtSystemUsage`, whose operations are the root ones.
    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override;

    /// Stops the clock at a time other than 0; from then on only `Step` moves it. It is real until then.
    void SetTime(TimeFile100ns time) { m_steppedTime = time; }
    void Step(uint64_t n100ns) { m_steppedTime += n100ns; }

    void SetDeferPackets(bool bDefer) { m_bDeferPackets = bDefer; }

private:
    std::atomic<TimeFile100ns> m_steppedTime = 0;
    std::atomic<bool> m_bDeferPackets = false;
};

/// While it lives, the thread that made it counts as a real-time task.
class RealTimeScope
{
public:
    RealTimeScope();
    RealTimeScope(const RealTimeScope&) = delete;
    RealTimeScope& operator=(const RealTimeScope&) = delete;
    ~RealTimeScope();
};

} // namespace km::host
