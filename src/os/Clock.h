#pragma once

#include "os/Time.h"

namespace km
{

void OsSleep(uint32_t nMilliseconds);

/// Rounds up to whole milliseconds.
void OsSleepMicroseconds(uint32_t nMicroseconds);

/// Spins without yielding.
void OsBusyWaitMicroseconds(uint32_t nMicroseconds);

/// Milliseconds of a monotonic clock. Both wrap after 49.7 days.
uint32_t OsGetTickCount();
uint64_t OsGetTickCount100ns();

/// A monotonic count and, when asked, its steps per second.
void OsQueryPerformanceCounter(uint64_t& nCount, uint64_t* pFrequency = nullptr);

/// UTC, in whole milliseconds.
TimeFile100ns OsGetSystemTimeFile100ns();

/// Whether more than the interval has passed. False when `nNow` lies before `nStart`.
constexpr bool OsTimeElapsed(uint64_t nStart, uint64_t nNow, uint32_t nInterval)
{
    return int64_t(nNow - nStart) > int64_t(nInterval);
}

} // namespace km
