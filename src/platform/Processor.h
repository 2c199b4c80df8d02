#pragma once

#include <cstdint>
#include <optional>

// A process may not touch the processor's privileged registers, so these are simulated: one set for all
// threads. Only the enabling of the cycle counter tries an ARMv7 core's own registers.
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

/// Sets the enable bit of the performance monitor's control and the count-enable bits `nCounters`, and
/// gives the main id. On an ARMv7 core these go to the core itself, which in user mode refuses them unless
/// the system has opened its monitor: the refusal is caught, and gives nothing. Elsewhere the simulated
/// registers take them. Any thread may call; a SIGILL that is not the refusal goes on to the handler that
/// was there before.
std::optional<uint32_t> EnableCycleCounter(uint32_t nCounters);

/// Makes code that was written to the cache line of this address fit to run.
void SyncCacheLine(void* pAddress);

/// The sets of vector instructions on doubles that the module's code is built for, narrowest first.
enum class VectorInstructions
{
    None,   ///< No such set: an ARMv7 core's NEON computes no doubles.
    Sse2,   ///< Two doubles at a time; every x86-64 processor has them.
    Avx2,   ///< Four.
    Avx512f ///< Eight.
};

/// The widest of those sets that this processor runs. Any thread may call.
VectorInstructions WidestVectorInstructions();

} // namespace km::platform
