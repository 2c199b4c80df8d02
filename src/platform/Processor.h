#pragma once

#include <cstdint>

// A process may not touch the processor's privileged registers, so these are simulated: one set for all
// threads.
namespace km::platform
{

enum class CpuRegister
{
    MainId, ///< Reads as an ARMv7 core's. Read-only.
    MonitorControl,
    CountEnableSet, ///< A write sets bits and clears none.
    CycleCount,     ///< Counts like a 1 GHz core's, and wraps. Read-only.
    DomainAccess,
    Cp14C0C0,
    Cp14C0C1,
    Cp14C4C1,
    Cp14C6C0,
    Count,
};

uint32_t ReadCpuRegister(CpuRegister id);
void WriteCpuRegister(CpuRegister id, uint32_t nValue);

/// Makes code that was written to the cache line of this address fit to run.
void SyncCacheLine(void* pAddress);

} // namespace km::platform
