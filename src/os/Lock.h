#pragma once

#include "platform/Interrupts.h"

#include <atomic>
#include <mutex>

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
