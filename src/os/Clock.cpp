#include "os/Clock.h"

#include "platform/Clock.h"

namespace km
{
namespace
{

constexpr uint64_t US_PER_MS = 1000;
constexpr uint64_t NS_PER_US = 1000;
constexpr uint64_t NS_PER_MS = US_PER_MS * NS_PER_US;
constexpr uint64_t FILE_UNITS_PER_MS = NS_PER_MS / NS_PER_FILE_UNIT;

} // namespace

void OsSleep(uint32_t nMilliseconds)
{
    platform::Sleep(nMilliseconds);
}

void OsSleepMicroseconds(uint32_t nMicroseconds)
{
    OsSleep(uint32_t((nMicroseconds + US_PER_MS - 1) / US_PER_MS));
}

void OsBusyWaitMicroseconds(uint32_t nMicroseconds)
{
    const uint64_t nEnd = platform::MonotonicNanoseconds() + nMicroseconds * NS_PER_US;
    while (platform::MonotonicNanoseconds() < nEnd)
    {
    }
}

uint32_t OsGetTickCount()
{
    return uint32_t(platform::MonotonicNanoseconds() / NS_PER_MS);
}

uint64_t OsGetTickCount100ns()
{
    return OsGetTickCount() * FILE_UNITS_PER_MS;
}

void OsQueryPerformanceCounter(uint64_t& nCount, uint64_t* pFrequency)
{
    if (pFrequency)
        *pFrequency = NS_PER_SECOND;
    nCount = platform::MonotonicNanoseconds();
}

TimeFile100ns OsGetSystemTimeFile100ns()
{
    return FILE_TIME_OF_1970 + platform::MillisecondsSince1970() * FILE_UNITS_PER_MS;
}

} // namespace km
