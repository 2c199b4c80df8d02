#include "os/ModuleInstance.h"

#include <atomic>

namespace km
{
namespace
{

std::atomic<IModuleInstance*> g_pInstance;
std::atomic<int32_t> g_nUsage;

} // namespace

void SetModuleInstance(IModuleInstance& instance)
{
    g_pInstance = &instance;
}

void ClearModuleInstance(IModuleInstance& instance)
{
    IModuleInstance* pExpected = &instance;
    g_pInstance.compare_exchange_strong(pExpected, nullptr);
}

void* ModuleAlloc(uint32_t nSize)
{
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
