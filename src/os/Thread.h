#pragma once

#include "os/Event.h"
#include "os/ModuleInstance.h"
#include "platform/Thread.h"

#include <utility>

namespace km
{

/// The handle of a thread, or of none. Destruction closes it without waiting for the thread.
class OsThread
{
public:
    OsThread() = default;
    explicit OsThread(std::unique_ptr<platform::Thread> thread) : m_thread(std::move(thread)) {}

    explicit operator bool() const { return m_thread != nullptr; }
    bool IsCurrent() const { return m_thread && m_thread->IsCurrent(); }
    WaitResult Wait(uint32_t nMs) { return m_thread ? m_thread->Wait(nMs) : WaitResult::Failed; }

private:
    std::unique_ptr<platform::Thread> m_thread;
};

/// The thread runs at once. Failure gives an empty handle.
inline OsThread OsCreateThread(void (*pStart)(void*), void* pParameter)
{
    return OsThread(platform::Thread::Start(pStart, pParameter));
}

inline void OsCloseHandle(OsThread& thread)
{
    thread = {};
}

/// Waits for the thread to end. Fails at once for an empty handle and for the calling thread's own.
inline WaitResult OsWaitForObject(OsThread& thread, uint32_t nMs)
{
    return thread.Wait(nMs);
}

/// From 0, the most urgent, to 255. A priority that the system refuses is not an error.
inline void OsSetOwnThreadPriority(int nPriority)
{
    platform::SetOwnThreadPriority(nPriority);
}

/// Where a platform prepares a new worker thread. This one needs nothing.
inline uint32_t OsThreadStartHook()
{
    return 0;
}

inline bool OsIsRealTimeContext()
{
    return ModuleQueryExecContext() == EXEC_CONTEXT_REAL_TIME;
}

inline uint32_t OsGetLastError()
{
    return platform::LastError();
}

inline platform::SystemInfo OsGetSystemInfo()
{
    return platform::GetSystemInfo();
}

} // namespace km
