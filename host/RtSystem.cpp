#include "host/RtSystem.h"

#include <chrono>

namespace km::host
{
namespace
{

thread_local int t_nRealTimeScopes = 0;

TimeFile100ns RealTime()
{
    using Ticks = std::chrono::duration<uint64_t, std::ratio<1, 10'000'000>>;
    constexpr TimeFile100ns UNIX_EPOCH = 116'444'736'000'000'000;

    const auto sinceUnixEpoch = std::chrono::system_clock::now().time_since_epoch();
    return UNIX_EPOCH + std::chrono::duration_cast<Ticks>(sinceUnixEpoch).count();
}

} // namespace

HRESULT RtSystem::QueryDeferPackets(int32_t* pDefer)
{
    *pDefer = m_bDeferPackets;
    return S_OK;
}

HRESULT RtSystem::QueryExecContext(int32_t* pContext)
{
    *pContext = t_nRealTimeScopes > 0 ? EXEC_CONTEXT_REAL_TIME : EXEC_CONTEXT_ORDINARY;
    return S_OK;
}

HRESULT RtSystem::GetCurrentTime(TimeFile100ns* pTime)
{
    const TimeFile100ns stepped = m_steppedTime;
    *pTime = stepped != 0 ? stepped : RealTime();
    return S_OK;
}

HRESULT RtSystem::QueryInterface(const GUID* pIid, void** ppOut)
{
    if (!pIid || !ppOut || *pIid != IRtSystemUsage::IID)
        return Counted::QueryInterface(pIid, ppOut);
    AddRef();
    *ppOut = Root();
    return S_OK;
}

RealTimeScope::RealTimeScope()
{
    ++t_nRealTimeScopes;
}

RealTimeScope::~RealTimeScope()
{
    --t_nRealTimeScopes;
}

} // namespace km::host
