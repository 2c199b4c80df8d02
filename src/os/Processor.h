#pragma once

#include "platform/Break.h"

#include <bit>
#include <cstdint>

namespace km
{

/// Finds the lowest set bit. False for 0, which leaves the index as it was.
constexpr bool BitScanForward(uint32_t& nIndex, uint32_t nValue)
{
    if (nValue != 0)
        nIndex = uint32_t(std::countr_zero(nValue));
    return nValue != 0;
}

/// Finds the highest set bit. False for 0, with index 0.
constexpr bool BitScanReverse(uint32_t& nIndex, uint32_t nValue)
{
    nIndex = uint32_t(std::bit_width(nValue >> 1));
    return nValue != 0;
}

constexpr bool OsCycleCounterPresent()
{
    return true;
}

/// Starts the performance monitor with its cycle counter and event counter 0, and tells whether it could.
bool OsEnableCycleCounter();

/// The count wraps at 32 bits. The first call tries to enable the counter, once for all threads.
void OsReadCycleCounter(uint32_t& nOut);
void OsReadMainId(uint32_t& nOut);

/// The cycle counter of cores whose performance monitor is in coprocessor 14.
void OsCp14ReadC1C0(uint32_t& nOut);
void OsCp14ReadC1C1(uint32_t& nOut);

/// The control registers of those cores.
void OsCp14WriteC6C0(uint32_t nValue);
void OsCp14WriteC0C0(uint32_t nValue);
void OsCp14WriteC0C1(uint32_t nValue);
void OsCp14WriteC4C1(uint32_t nValue);

using platform::OsBreakHook;

/// Access one word as the manager of domains 0 to 3. The page protection of the process still holds.
void OsWriteProtectedWord(uint32_t* pAddress, uint32_t nValue);
void OsReadProtectedWord(const uint32_t* pAddress, uint32_t& nOut);

/// Makes code that was written to the cache line of this address fit to run.
void OsSyncCacheLine(void* pAddress);

} // namespace km
