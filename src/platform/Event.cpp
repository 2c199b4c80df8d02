#include "platform/Event.h"

#include <atomic>
#include <chrono>
#include <map>
#include <string>

namespace km::platform
{
namespace
{

std::atomic<WaitClock> g_waitClock = nullptr;

} // namespace

void SetWaitClock(WaitClock clock)
{
    g_waitClock = clock;
}

std::shared_ptr<Event> Event::Open(std::string_view name, ResetMode mode) noexcept
try
{
    if (name.empty())
        return std::make_shared<Event>(mode);

    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<Event>> named;

    const std::lock_guard lock(mutex);
    std::erase_if(named, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<Event>& known = named[std::string(name)];
    std::shared_ptr<Event> event = known.lock();
    if (!event)
        known = event = std::make_shared<Event>(mode);
    return event;
}
catch (const std::bad_alloc&)
{
    return nullptr;
}

void Event::Set()
{
    // Notifying under the lock lets a released waiter destroy the event at once.
    const std::lock_guard lock(m_mutex);
    m_bSignalled = true;
    m_changed.notify_all();
}

void Event::Reset()
{
    const std::lock_guard lock(m_mutex);
    m_bSignalled = false;
}

WaitResult Event::Wait(uint32_t nMilliseconds)
{
    std::unique_lock lock(m_mutex);
    const auto signalled = [this] { return m_bSignalled; };
    const WaitClock clock = g_waitClock;
    if (nMilliseconds == WAIT_FOREVER)
    {
        m_changed.wait(lock, signalled);
    }
    else if (!clock)
    {
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(nMilliseconds), signalled))
            return WaitResult::TimedOut;
    }
    else
    {
        const uint64_t nDeadline = clock() + nMilliseconds;
        while (!m_changed.wait_for(lock, std::chrono::milliseconds(1), signalled))
        {
            if (clock() >= nDeadline)
                return WaitResult::TimedOut;
        }
    }

    if (m_mode == ResetMode::Auto)
        m_bSignalled = false;
    return WaitResult::Signalled;
}

} // namespace km::platform
