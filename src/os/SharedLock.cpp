#include "os/SharedLock.h"

#include <utility>

namespace km
{

void COsSharedLock::EnterShared()
{
    const std::lock_guard gate(m_gate);
    const std::lock_guard lock(m_countLock);
    ++m_nUsers;
}

void COsSharedLock::LeaveShared()
{
    const std::lock_guard lock(m_countLock);
    if (--m_nUsers == 0 && std::exchange(m_bOwnerWaits, false))
        m_lastUserLeft.Set();
}

void COsSharedLock::EnterExclusive()
{
    m_gate.lock();
    {
        const std::lock_guard lock(m_countLock);
        if (m_nUsers <= 0)
            return;
        m_bOwnerWaits = true;
    }
    m_lastUserLeft.Wait(platform::WAIT_FOREVER);
}

} // namespace km
