#pragma once

#include "kmfilter/RtSystem.h"

#include <array>

namespace km
{

constexpr std::array<uint8_t, 4> MODULE_VERSION{3, 1, 5, 0};

/// What stands for the module towards the runtime: its class factory, or a device server. Through it,
/// code that knows neither reaches the router, the execution context and the clock.
struct IModuleInstance
{
    virtual void* RouterAllocPacket(uint32_t nSize, void* pPort) = 0;
    virtual uintptr_t ForwardRouterCallB(uintptr_t a, uintptr_t b) = 0;
    virtual void RouterFreePacket(void* pBlock, void* pPort) = 0;
    virtual uintptr_t ForwardRouterCallC(uintptr_t a, uintptr_t b) = 0;
    virtual uintptr_t ForwardRouterCallA(uintptr_t a, uintptr_t b) = 0;
    virtual int32_t QueryExecContext() = 0;
    virtual TimeFile100ns GetCurrentTime() = 0;

protected:
    ~IModuleInstance() = default;
};

/// Makes an instance the module instance for as long as the entry lives: the newest entry's instance is the
/// module instance. An entry that goes leaves the others as they stand, so when the newest goes, the newest
/// of those that still live takes its place, and the module instance is never one that is gone. Entries are
/// made and ended in the runtime's control thread; the accessors below may run in any.
class ModuleInstanceEntry
{
public:
    explicit ModuleInstanceEntry(IModuleInstance& instance);
    ~ModuleInstanceEntry();
    ModuleInstanceEntry(const ModuleInstanceEntry&) = delete;
    ModuleInstanceEntry& operator=(const ModuleInstanceEntry&) = delete;

private:
    friend IModuleInstance* FindOlderModuleInstance(const IModuleInstance& instance);

    IModuleInstance& m_instance;
    ModuleInstanceEntry* m_pOlder = nullptr;
    ModuleInstanceEntry* m_pNewer = nullptr;
};

/// The instance of the newest entry older than `instance`'s that still lives, or null: where an instance that
/// cannot reach the router yet, or any longer, sends the memory road.
IModuleInstance* FindOlderModuleInstance(const IModuleInstance& instance);

/// Router packet memory; null while there is no instance or it is not connected. The memory is the
/// router's, which every instance of the module reaches, so a block may go back through another instance
/// than the one through which it came.
[[nodiscard]] void* ModuleAlloc(uint32_t nSize);
void ModuleFree(void* pBlock);

/// `EXEC_CONTEXT_ORDINARY` while there is no instance or it is not attached.
int32_t ModuleQueryExecContext();

/// 0 while there is no instance or it is not attached.
TimeFile100ns ModuleGetCurrentTime();

uintptr_t ModuleForwardRouterCallB(uintptr_t nWord);
uintptr_t ModuleForwardRouterCallC(uintptr_t nWord);

/// Counts one user of the real-time system more for an object, one less for null. Returns the new count.
int32_t CountModuleUsage(const IFrameworkRoot* pRtSystem);

} // namespace km
