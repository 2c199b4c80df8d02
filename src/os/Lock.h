#pragma once

#include "platform/Interrupts.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace km
{

/// A lock that the thread which holds it may take again. `std::lock_guard` enters and leaves it.
using CCriticalSection = std::recursive_mutex;

/// Set by a device server's start-up: locks made from then on mask interrupts.
inline std::atomic<bool> RunAsDevice = false;

/// Both tell whether interrupts were masked before.
inline bool DisableInterrupts()
{
    return platform::SetInterruptsMasked(true);
}

inline bool EnableInterrupts()
{
    return platform::SetInterruptsMasked(false);
}

inline bool OsInterruptsMasked()
{
    return platform::InterruptsMasked();
}

inline bool OsInterruptsEnabled()
{
    return !OsInterruptsMasked();
}

/// Masks interrupts, and tells whether they were enabled before.
inline bool OsDisableInterruptsSaved()
{
    return !DisableInterrupts();
}

/// Unmasks interrupts whatever they were before, so unlike the pair below this does not nest.
inline void OsRestoreInterrupts(bool /*bWereEnabled*/)
{
    EnableInterrupts();
}

inline void OsLockInterrupts(bool& bWereEnabled)
{
    bWereEnabled = OsDisableInterruptsSaved();
}

inline void OsUnlockInterrupts(bool bWereEnabled)
{
    if (bWereEnabled)
        EnableInterrupts();
}

inline void OsSetInterrupts(bool bEnable)
{
    platform::SetInterruptsMasked(!bEnable);
}

/// A lock that its owner may take again. Outside `Create` and `Close`, locking does nothing.
class COsMutex
{
public:
    /// Keeps a mutex that exists already.
    void Create()
    {
        if (!m_mutex)
            m_mutex.emplace();
    }

    /// Nobody may hold it or wait for it.
    void Close() { m_mutex.reset(); }

    /// Tells whether the caller owns it now.
    bool Lock()
    {
        if (m_mutex)
            m_mutex->lock();
        return m_mutex.has_value();
    }

    void Unlock()
    {
        if (m_mutex)
            m_mutex->unlock();
    }

private:
    std::optional<CCriticalSection> m_mutex;
};

/// A critical section, or masked interrupts when `RunAsDevice` was set at its construction. Unlocking then
/// unmasks them whatever they were before, so what runs under it is short, does not wait, and takes no
/// other lock.
class CModeLock
{
public:
    void lock()
    {
        if (m_bMasksInterrupts)
            DisableInterrupts();
        else
            m_section.lock();
    }

    void unlock()
    {
        if (m_bMasksInterrupts)
            EnableInterrupts();
        else
            m_section.unlock();
    }

private:
    const bool m_bMasksInterrupts = RunAsDevice;
    CCriticalSection m_section;
};

} // namespace km
