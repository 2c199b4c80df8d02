#include "os/TimerThread.h"

namespace km
{

COsTimerThread::COsTimerThread(uint32_t nPeriodMs, bool bStart, TimerKind kind)
    : m_nPeriodMs(nPeriodMs), m_kind(kind), m_bRunning(bStart)
{
    m_idle.Set();
}

void COsTimerThread::Start()
{
    const std::lock_guard lock(m_lock);
    if (!m_bRunning.exchange(true) && m_bBuilt)
        Arm();
}

void COsTimerThread::Stop()
{
    constexpr uint32_t STOP_WAIT_MS = 2000;

    {
        const std::lock_guard lock(m_lock);
        if (!m_bRunning.exchange(false))
            return;
        m_timer.Kill();
        m_fired.Reset();
    }
    if (!m_thread.IsCurrent())
        m_idle.Wait(STOP_WAIT_MS);
}

void COsTimerThread::Rearm(uintptr_t, uintptr_t)
{
    const std::lock_guard lock(m_lock);
    if (m_bRunning)
        Arm();
}

void COsTimerThread::Arm()
{
    const std::lock_guard lock(m_lock);
    if (m_bBuilt && !(m_thread && m_timer.Arm(m_nPeriodMs, m_kind == TimerKind::Periodic)))
        m_bRunning = false;
}

void COsTimerThread::BeginThread()
{
    const std::lock_guard lock(m_lock);
    m_thread = OsCreateThread([](void* pThis) { static_cast<COsTimerThread*>(pThis)->Run(); }, this);
    m_bBuilt = true;
    if (m_bRunning)
        Arm();
}

void COsTimerThread::EndThread()
{
    {
        const std::lock_guard lock(m_lock);
        m_bEnding = true;
        m_bRunning = false;
        m_timer.Kill();
        m_fired.Set();
    }
    OsWaitForObject(m_thread, WAIT_FOREVER);
}

void COsTimerThread::Run()
{
    OsSetOwnThreadPriority(PRIORITY);

    std::unique_lock lock(m_lock);
    while (!m_bEnding)
    {
        lock.unlock();
        m_fired.Wait(WAIT_FOREVER);
        lock.lock();
        if (!m_bRunning)
            continue;

        m_idle.Reset();
        lock.unlock();
        OnTimer();
        ++m_nCycles;
        m_idle.Set();
        lock.lock();
    }
}

} // namespace km
