/*
 * Gives access to the processor's cycle counters, identification and control registers, and to
 * single words guarded by memory domains. Most routines pass straight through to one register.
 * Protected words are reached through `ManagerAccess`, which widens domain access for its lifetime
 * and then restores the former value.
 */
#include "os/Processor.h"

#include "platform/Interrupts.h"
#include "platform/Processor.h"

#include <atomic>

namespace km
{
namespace
{

using platform::CpuRegister;
using platform::ReadCpuRegister;
using platform::WriteCpuRegister;

constexpr uint32_t CYCLE_COUNTER_AND_EVENT_COUNTER_0 = 0x80000001;
// Each domain has two bits and 0b11 means manager, so four domains fill the low eight bits.
// Domains 4 to 15 get 0, which is no access, while this value is in force.
constexpr uint32_t MANAGER_OF_DOMAINS_0_TO_3 = 0xFF;

std::atomic<uint32_t> g_nMainId;
std::atomic<bool> g_bCycleCounterTried;

/// Grants manager access while it lives. Interrupts are masked, or two threads could restore each other's
/// value.
class ManagerAccess
{
public:
    ManagerAccess() { WriteCpuRegister(CpuRegister::DomainAccess, MANAGER_OF_DOMAINS_0_TO_3); }
    ManagerAccess(const ManagerAccess&) = delete;
    ManagerAccess& operator=(const ManagerAccess&) = delete;
    ~ManagerAccess()
    {
        // Access is restored before interrupts are, so no other thread can run on this core with
        // the widened rights.
        WriteCpuRegister(CpuRegister::DomainAccess, m_nFormerAccess);
        platform::SetInterruptsMasked(m_bWasMasked);
    }

private:
    // Members are initialised in the order of their declaration, so masking comes before the read
    // below, and the constructor's body writes the new value last. Swapping the two members would
    // let a thread switch fall between masking and saving.
    bool m_bWasMasked = platform::SetInterruptsMasked(true);
    uint32_t m_nFormerAccess = ReadCpuRegister(CpuRegister::DomainAccess);
};

} // namespace

bool OsEnableCycleCounter()
{
    const std::optional<uint32_t> mainId = platform::EnableCycleCounter(CYCLE_COUNTER_AND_EVENT_COUNTER_0);
    if (mainId)
        g_nMainId = *mainId;
    return mainId.has_value();
}

void OsReadCycleCounter(uint32_t& nOut)
{
    // Once is enough: a core that refused the accesses refuses them again.
    if (!g_bCycleCounterTried.exchange(true))
        OsEnableCycleCounter();
    nOut = ReadCpuRegister(CpuRegister::CycleCount);
}

void OsReadMainId(uint32_t& nOut)
{
    nOut = ReadCpuRegister(CpuRegister::MainId);
}

// Reads the same register as `OsReadCycleCounter`, but does not try to enable the counter first.
void OsCp14ReadC1C0(uint32_t& nOut)
{
    nOut = ReadCpuRegister(CpuRegister::CycleCount);
}

void OsCp14ReadC1C1(uint32_t& nOut)
{
    nOut = ReadCpuRegister(CpuRegister::CycleCount);
}

void OsCp14WriteC6C0(uint32_t nValue)
{
    WriteCpuRegister(CpuRegister::Cp14C6C0, nValue);
}

void OsCp14WriteC0C0(uint32_t nValue)
{
    WriteCpuRegister(CpuRegister::Cp14C0C0, nValue);
}

void OsCp14WriteC0C1(uint32_t nValue)
{
    WriteCpuRegister(CpuRegister::Cp14C0C1, nValue);
}

void OsCp14WriteC4C1(uint32_t nValue)
{
    WriteCpuRegister(CpuRegister::Cp14C4C1, nValue);
}

void OsWriteProtectedWord(uint32_t* pAddress, uint32_t nValue)
{
    // Has to be a named object: an unnamed temporary would end with this statement, before the
    // word is accessed.
    const ManagerAccess access;
    *static_cast<volatile uint32_t*>(pAddress) = nValue;
}

void OsReadProtectedWord(const uint32_t* pAddress, uint32_t& nOut)
{
    const ManagerAccess access;
    nOut = *static_cast<const volatile uint32_t*>(pAddress);
}

void OsSyncCacheLine(void* pAddress)
{
    platform::SyncCacheLine(pAddress);
}

} // namespace km
