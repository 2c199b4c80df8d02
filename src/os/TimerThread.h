#pragma once

#include "os/Lock.h"
#include "os/Memory.h"
#include "os/Thread.h"
#include "platform/MultimediaTimer.h"

namespace km
{

enum class TimerKind : uint32_t
{
    OneShot = 16,
    Periodic = 17,
};

/// Runs `OnTimer` in a thread of its own each time a timer fires. Derive from one of the two classes below,
/// override `OnTimer`, and create the object as an `OsTimer<Derived>`.
class COsTimerThread : public OsAllocated
{
public:
    virtual ~COsTimerThread() = default;
    virtual void OnTimer() {}

    /// No new cycle begins after this. Waits up to two seconds for one in progress, unless called from it.
    virtual void Stop();
    virtual void Start();

    /// Arms the next shot of a running timer.
    virtual void Rearm(uintptr_t, uintptr_t);
    virtual void Arm();

    /// False also when the system had no thread or timer to give.
    bool IsRunning() const { return m_bRunning; }
    uint64_t GetCycleCount() const { return m_nCycles; }

protected:
    COsTimerThread(uint32_t nPeriodMs, bool bStart, TimerKind kind);

private:
    template <class>
    friend class OsTimer;

    static constexpr int PRIORITY = 63;

    /// Keeps every timer class abstract until `OsTimer` completes it.
    virtual void CreateAsOsTimer() = 0;

    void BeginThread();
    void EndThread();
    void Run();

    std::atomic<uint64_t> m_nCycles = 0;
    const uint32_t m_nPeriodMs;
    const TimerKind m_kind;
    CCriticalSection m_lock;
    std::atomic<bool> m_bRunning;
    bool m_bBuilt = false;
    bool m_bEnding = false;
    OsThread m_thread;
    platform::Event m_idle{platform::ResetMode::Manual}; ///< Signalled between cycles.
    platform::Event m_fired{platform::ResetMode::Auto};
    platform::MultimediaTimer m_timer{m_fired, PRIORITY};
};

class COsPeriodicTimer : public COsTimerThread
{
public:
    COsPeriodicTimer(uint32_t nPeriodMs, bool bStart) : COsTimerThread(nPeriodMs, bStart, TimerKind::Periodic)
    {
    }

    void Rearm(uintptr_t, uintptr_t) override {}
};

/// Fires once after its construction, and once more for each `Rearm`.
class COsOneShotTimer : public COsTimerThread
{
public:
    explicit COsOneShotTimer(uint32_t nPeriodMs) : COsTimerThread(nPeriodMs, true, TimerKind::OneShot) {}
};

/// A timer whose thread begins after the last constructor and ends before the first destructor, so that
/// `OnTimer` only ever sees a whole object. Destruction waits for a cycle in progress, however long, and
/// so must not happen in `OnTimer`.
template <class Timer>
class OsTimer final : public Timer
{
public:
    template <class... Args>
    explicit OsTimer(Args&&... args) : Timer(std::forward<Args>(args)...)
    {
        COsTimerThread::BeginThread();
    }

    ~OsTimer() override { COsTimerThread::EndThread(); }

private:
    void CreateAsOsTimer() override {}
};

} // namespace km
