#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace km::platform
{

inline uint64_t MonotonicNanoseconds()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

inline uint64_t MillisecondsSince1970()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

/// 0 gives up the rest of the time slice.
inline void Sleep(uint32_t nMilliseconds)
{
    if (nMilliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
}

} // namespace km::platform
