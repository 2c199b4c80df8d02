#pragma once

#include "platform/Event.h"

#include <thread>

namespace km::platform
{

/// The handle of a thread. Destroying it lets the thread run on.
class Thread
{
public:
    /// Runs the routine at once. Null when the system has no thread or memory to give.
    static std::unique_ptr<Thread> Start(void (*pStart)(void*), void* pParameter) noexcept;

    ~Thread();

    /// After `Signalled` the thread has left the module's code for good. A thread that waits for itself
    /// fails.
    WaitResult Wait(uint32_t nMilliseconds);

    bool IsCurrent() const { return m_id == std::this_thread::get_id(); }

private:
    Thread(void (*pStart)(void*), void* pParameter);

    std::shared_ptr<Event> m_ended = std::make_shared<Event>(ResetMode::Manual);
    std::mutex m_joining;
    std::thread m_thread;
    const std::thread::id m_id = m_thread.get_id();
};

/// Priorities run from 0, the most urgent, to 255; 251 is ordinary. Where the system refuses one, the
/// thread keeps the priority it has.
void SetOwnThreadPriority(int nPriority);

/// The calling thread's last system error.
uint32_t LastError();

struct SystemInfo
{
    uint32_t nPageSize = 0;
    uint32_t nProcessors = 0;
};

SystemInfo GetSystemInfo();

} // namespace km::platform
