#pragma once

#include "os/Lock.h"
#include "platform/Event.h"

namespace km
{

/// Many users or one exclusive owner. While an owner waits, new users wait behind it, so a user must not
/// enter a second time. The owner may enter again, in either way.
class COsSharedLock
{
public:
    void EnterShared();
    void LeaveShared();
    void EnterExclusive();
    void LeaveExclusive() { m_gate.unlock(); }

private:
    platform::Event m_lastUserLeft{platform::ResetMode::Auto};
    CCriticalSection m_countLock;
    CCriticalSection m_gate;
    int32_t m_nUsers = 0;
    bool m_bOwnerWaits = false;
};

} // namespace km
