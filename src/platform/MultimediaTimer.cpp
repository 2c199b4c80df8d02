#include "platform/MultimediaTimer.h"

#include <algorithm>

namespace km::platform
{

MultimediaTimer::~MultimediaTimer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bEnding = true;
        m_changed.notify_one();
    }
    if (m_thread)
        m_thread->Wait(WAIT_FOREVER);
}

bool MultimediaTimer::Arm(uint32_t nDelayMs, bool bPeriodic) noexcept
try
{
    const std::lock_guard lock(m_mutex);
    if (!m_thread)
        m_thread = Thread::Start([](void* pThis) { static_cast<MultimediaTimer*>(pThis)->Run(); }, this);
    if (!m_thread)
        return false;

    const Clock::duration delay = std::chrono::milliseconds(std::max<uint32_t>(nDelayMs, 1));
    m_due.emplace(Clock::now() + delay, bPeriodic ? delay : Clock::duration::zero());
    m_changed.notify_one();
    return true;
}
catch (const std::bad_alloc&)
{
    return false;
}

void MultimediaTimer::Kill()
{
    const std::lock_guard lock(m_mutex);
    m_due.clear();
}

void MultimediaTimer::Run()
{
    SetOwnThreadPriority(m_nPriority);

    std::unique_lock lock(m_mutex);
    while (!m_bEnding)
    {
        if (m_due.empty())
        {
            m_changed.wait(lock);
            continue;
        }

        const auto [due, period] = *m_due.begin();
        const Clock::time_point now = Clock::now();
        if (now < due)
        {
            m_changed.wait_until(lock, due);
            continue;
        }

        m_event.Set();
        auto shot = m_due.extract(m_due.begin());
        if (period != Clock::duration::zero())
        {
            shot.key() = due + ((now - due) / period + 1) * period;
            m_due.insert(std::move(shot));
        }
    }
}

} // namespace km::platform
