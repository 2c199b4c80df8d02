#pragma once

#include "platform/Thread.h"

#include <chrono>
#include <map>

namespace km::platform
{

/// Sets an event at given times of the monotonic clock, with a resolution of one millisecond.
class MultimediaTimer
{
public:
    /// The event must outlive the timer, whose own thread runs at the given priority.
    MultimediaTimer(Event& event, int nPriority) : m_event(event), m_nPriority(nPriority) {}
    ~MultimediaTimer();

    /// Adds one shot, or a series that does not drift and leaves out the periods it has missed. False when
    /// the system has no thread or memory to give.
    bool Arm(uint32_t nDelayMs, bool bPeriodic) noexcept;

    /// Cancels all that is armed. The event is not set after this returns.
    void Kill();

private:
    using Clock = std::chrono::steady_clock;

    void Run();

    Event& m_event;
    const int m_nPriority;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::multimap<Clock::time_point, Clock::duration> m_due; ///< With the period, zero for one shot.
    bool m_bEnding = false;
    std::unique_ptr<Thread> m_thread;
};

} // namespace km::platform
