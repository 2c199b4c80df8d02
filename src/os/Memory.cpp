/*
 * Routes memory requests either to the platform's heap or to an allocator that the runtime offers
 * through its router. Blocks meant for `OsMemFree` carry a header naming their origin, so freeing
 * and resizing follow the block rather than the routing in force. The routing is a pair of global
 * pointers, set when the instance count rises from 0 and cleared when it falls back to 0. Other
 * threads may allocate meanwhile, so the pointers are atomic and the order of their stores
 * matters.
 */
#include "os/Memory.h"

#include "os/Event.h"
#include "os/InterfaceHolder.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace km
{
namespace
{

std::atomic<IRtAllocator*> g_pAllocator;
std::atomic<IRtReallocator*> g_pReallocator;
int32_t g_nInstances;
std::atomic<int32_t> g_nRetryEvents;

/// Stands in front of every block, because the routing may change while the block lives.
struct alignas(OS_MEM_ALIGNMENT) BlockHeader
{
    IRtAllocator* pOrigin; ///< Null for the platform's heap.
};

// Keeps the 32-bit sum of size and header from wrapping: with the 8-byte header, a request for
// 4294967287 bytes becomes 4294967295, and one byte more is refused.
constexpr uint64_t MAX_BLOCK_SIZE = UINT32_MAX - sizeof(BlockHeader);

BlockHeader* HeaderOf(void* pBlock)
{
    return static_cast<BlockHeader*>(pBlock) - 1;
}

void* BehindHeader(void* pRaw, IRtAllocator* pOrigin)
{
    return pRaw ? new (pRaw) BlockHeader{pOrigin} + 1 : nullptr;
}

void* AllocateRaw(IRtAllocator* pOrigin, uint32_t nSize, uint32_t nWordA, uint32_t nWordB)
{
    return pOrigin ? pOrigin->Allocate(nSize, nWordA, nWordB) : std::malloc(nSize);
}

void* AllocateFrom(IRtAllocator* pOrigin, uint64_t nSize, uint32_t nWordA = 0, uint32_t nWordB = 0)
{
    if (nSize > MAX_BLOCK_SIZE)
        return nullptr;
    return BehindHeader(AllocateRaw(pOrigin, uint32_t(nSize + sizeof(BlockHeader)), nWordA, nWordB), pOrigin);
}

} // namespace

void* OsMemAllocate(uint64_t nSize, uint32_t nWordA, uint32_t nWordB) noexcept
{
    return AllocateFrom(g_pAllocator, nSize, nWordA, nWordB);
}

void OsMemFree(void* pBlock) noexcept
{
    if (!pBlock)
        return;
    BlockHeader* pHeader = HeaderOf(pBlock);
    if (pHeader->pOrigin)
        pHeader->pOrigin->Free(pHeader);
    else
        std::free(pHeader);
}

void* OsMemReallocate(void* pBlock, uint64_t nSize, uint32_t nWordA, uint32_t nWordB) noexcept
{
    if (nSize > MAX_BLOCK_SIZE)
        return nullptr;
    const auto nRawSize = uint32_t(nSize + sizeof(BlockHeader));
    BlockHeader* pHeader = pBlock ? HeaderOf(pBlock) : nullptr;
    // A null block has no origin yet, so the current routing picks one, and `realloc` of null then
    // acts as `malloc`.
    IRtAllocator* pOrigin = pHeader ? pHeader->pOrigin : g_pAllocator.load();
    if (!pOrigin)
        return BehindHeader(std::realloc(pHeader, nRawSize), nullptr);

    // The reallocator knows only the blocks of the allocator that was fetched with it.
    IRtReallocator* pReallocator = g_pReallocator;
    // Because the allocator is read again after the reallocator, a block whose allocator was
    // withdrawn in between is refused too.
    if (!pReallocator || pOrigin != g_pAllocator)
        return nullptr;
    return BehindHeader(pReallocator->Reallocate(pHeader, nRawSize, nWordA, nWordB), pOrigin);
}

void* OsMemAllocateForRuntime(uint32_t nSize) noexcept
{
    return AllocateRaw(g_pAllocator, nSize, 0, 0);
}

void* OsMemAllocateMultiTry(uint32_t nSize, uint32_t nWaitMs, uint32_t nTries) noexcept
{
    if (nSize == 0)
        return nullptr;
    void* pBlock = AllocateFrom(nullptr, nSize);
    if (pBlock)
        return pBlock;

    char name[64];
    std::snprintf(name, sizeof name, "%s%s_EVENT_%d", EVENT_NAME_PREFIX, "OsMemAllocateMultiTry",
                  ++g_nRetryEvents);
    // Nothing here sets this event, so waiting on it serves as a delay. With `nTries` at 3 there
    // are up to four attempts, the first made above without a wait.
    COsEvent retry(name);
    for (uint32_t i = 0; i < nTries && !pBlock; ++i)
    {
        retry.Wait(nWaitMs);
        pBlock = AllocateFrom(nullptr, nSize);
    }
    return pBlock;
}

int32_t OsMemQuery(uint32_t nWord)
{
    IRtAllocator* pAllocator = g_pAllocator;
    return pAllocator ? pAllocator->Query(nWord) : -1;
}

IRtAllocator* GetRuntimeAllocator()
{
    return g_pAllocator;
}

void CountInstanceUp(IFrameworkRoot* pRouter)
{
    if (++g_nInstances != 1)
        return;

    IRtAllocator* pAllocator = nullptr;
    IRtReallocator* pReallocator = nullptr;
    // `IAllocatorSource2` is asked first because it also yields a reallocator; with
    // `IAllocatorSource` alone, blocks of that allocator cannot be resized.
    if (const auto source2 = QueryAs<IAllocatorSource2>(pRouter))
    {
        source2->GetAllocator(&pAllocator);
        source2->GetReallocator(&pReallocator);
    }
    else if (const auto source = QueryAs<IAllocatorSource>(pRouter))
    {
        source->GetAllocator(&pAllocator);
    }
    // Stored before the allocator, so a thread that sees the new allocator finds its reallocator
    // in place.
    g_pReallocator = pReallocator;
    g_pAllocator = pAllocator;
}

void CountInstanceDown()
{
    if (--g_nInstances != 0)
        return;
    // Live blocks still go back to this allocator through their headers, so it has to outlive
    // them.
    g_pAllocator = nullptr;
    g_pReallocator = nullptr;
}

} // namespace km
