/*
 * Keeps the living module instances in a doubly linked chain and forwards free functions to the
 * newest one. Entries link themselves in when constructed and unlink when destroyed, both under
 * the lock, and then publish the newest instance in an atomic pointer. The forwarding functions
 * read just that pointer, without the lock, and fall back to a neutral value when it is null.
 */
#include "os/ModuleInstance.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace km
{
namespace
{

/// Guards the chain of entries. The accessors read only the newest entry's instance.
std::mutex g_entriesLock;
ModuleInstanceEntry* g_pNewestEntry = nullptr;
std::atomic<IModuleInstance*> g_pInstance;
std::atomic<int32_t> g_nUsage;

} // namespace

ModuleInstanceEntry::ModuleInstanceEntry(IModuleInstance& instance) : m_instance(instance)
{
    const std::lock_guard guard(g_entriesLock);
    m_pOlder = std::exchange(g_pNewestEntry, this);
    if (m_pOlder)
        m_pOlder->m_pNewer = this;
    g_pInstance = &m_instance;
}

// Entries may go in any order. With A, B and C made in turn, ending B links C to A and C stays
// published; ending C next publishes A.
ModuleInstanceEntry::~ModuleInstanceEntry()
{
    const std::lock_guard guard(g_entriesLock);
    (m_pNewer ? m_pNewer->m_pOlder : g_pNewestEntry) = m_pOlder;
    if (m_pOlder)
        m_pOlder->m_pNewer = m_pNewer;
    g_pInstance = g_pNewestEntry ? &g_pNewestEntry->m_instance : nullptr;
}

// Null means either that the instance has no entry or that its entry is the oldest.
IModuleInstance* FindOlderModuleInstance(const IModuleInstance& instance)
{
    const std::lock_guard guard(g_entriesLock);
    for (ModuleInstanceEntry* pEntry = g_pNewestEntry; pEntry; pEntry = pEntry->m_pOlder)
    {
        if (&pEntry->m_instance == &instance)
            return pEntry->m_pOlder ? &pEntry->m_pOlder->m_instance : nullptr;
    }
    return nullptr;
}

void* ModuleAlloc(uint32_t nSize)
{
    // Loaded once into a local, so the null test and the call use the same instance even if
    // another is published in between.
    IModuleInstance* pInstance = g_pInstance;
    return pInstance ? pInstance->RouterAllocPacket(nSize, nullptr) : nullptr;
}

void ModuleFree(void* pBlock)
{
    IModuleInstance* pInstance = g_pInstance;
    if (pInstance && pBlock)
        pInstance->RouterFreePacket(pBlock, nullptr);
}

int32_t ModuleQueryExecContext()
{
    IModuleInstance* pInstance = g_pInstance;
    return pInstance ? pInstance->QueryExecContext() : EXEC_CONTEXT_ORDINARY;
}

TimeFile100ns ModuleGetCurrentTime()
{
    IModuleInstance* pInstance = g_pInstance;
    return pInstance ? pInstance->GetCurrentTime() : 0;
}

uintptr_t ModuleForwardRouterCallB(uintptr_t nWord)
{
    IModuleInstance* pInstance = g_pInstance;
    return pInstance ? pInstance->ForwardRouterCallB(nWord, 0) : 0;
}

uintptr_t ModuleForwardRouterCallC(uintptr_t nWord)
{
    IModuleInstance* pInstance = g_pInstance;
    return pInstance ? pInstance->ForwardRouterCallC(nWord, 0) : 0;
}

int32_t CountModuleUsage(const IFrameworkRoot* pRtSystem)
{
    return pRtSystem ? ++g_nUsage : --g_nUsage;
}

} // namespace km
