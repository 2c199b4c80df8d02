/*
 * Serves blocks from malloc and records each live one in a map with its size, request number and
 * packet flag, so that leaks can be counted and a free of an unknown block aborts. Both allocation
 * entries and Reallocate end in Take, which numbers the requests and applies the refusals that
 * Refuse and SetLargestBlock set up. One mutex guards the map, the counters and these limits.
 */
#include "host/Allocator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace km::host
{
namespace
{

/// Moves a block off the heap's 16-byte alignment.
constexpr size_t SKEW = 8;
constexpr int DIRT = 0xCD;

[[noreturn]] void DieOfUnknownBlock(const void* pBlock)
{
    std::fprintf(stderr, "The runtime's allocator was handed %p, which is not one of its live blocks.\n",
                 pBlock);
    std::abort();
}

} // namespace

void* Allocator::Allocate(uint32_t nSize, uint32_t, uint32_t)
{
    return Take({nSize, false});
}

void* Allocator::AllocatePacket(uint32_t nSize, void*)
{
    return Take({nSize, true});
}

void* Allocator::Take(Live block)
{
    const std::lock_guard lock(m_mutex);
    const uint64_t nRequest = m_nRequests++;
    // With 10 requests made, FailOnce(2) grants numbers 10 and 11 and refuses 12. Subtracting,
    // instead of adding the count to the start, keeps UINT64_MAX from overflowing.
    const bool bRefused = nRequest >= m_nFirstRefused && nRequest - m_nFirstRefused < m_nRefused;
    if (bRefused || block.nSize > m_nLargestBlock)
        return nullptr;

    auto* pRaw = static_cast<std::byte*>(std::malloc(SKEW + block.nSize));
    if (!pRaw)
        return nullptr;
    void* pBlock = std::memset(pRaw + SKEW, DIRT, block.nSize);
    block.nRequest = nRequest;
    // The key is the skewed address that the caller holds, so Free must step back by SKEW to reach
    // malloc's own.
    m_live.emplace(pBlock, block);
    m_nPackets += block.bPacket;
    return pBlock;
}

// A null block makes this a plain allocation. If the new block is refused, the old one stays live
// and unchanged.
void* Allocator::Reallocate(void* pBlock, uint32_t nSize, uint32_t nWordA, uint32_t nWordB)
{
    const std::optional<uint32_t> nOldSize = SizeOf(pBlock);
    if (pBlock && !nOldSize)
        DieOfUnknownBlock(pBlock);

    void* pNew = Allocate(nSize, nWordA, nWordB);
    if (pNew && nOldSize)
    {
        std::memcpy(pNew, pBlock, std::min(nSize, *nOldSize));
        Free(pBlock);
    }
    return pNew;
}

void Allocator::Free(void* pBlock)
{
    if (!pBlock)
        return;
    const std::lock_guard lock(m_mutex);
    const auto found = m_live.find(pBlock);
    if (found == m_live.end())
        DieOfUnknownBlock(pBlock);
    m_nPackets -= found->second.bPacket;
    m_live.erase(found);
    std::free(static_cast<std::byte*>(pBlock) - SKEW);
}

int32_t Allocator::Query(uint32_t)
{
    const std::lock_guard lock(m_mutex);
    return int32_t(m_live.size());
}

size_t Allocator::LiveBlocks() const
{
    const std::lock_guard lock(m_mutex);
    return m_live.size() - m_nPackets;
}

// Pass an earlier value of Requests(), which is the number that the next request gets; packets are
// left out.
size_t Allocator::LiveBlocksSince(uint64_t nRequest) const
{
    const std::lock_guard lock(m_mutex);
    return size_t(std::ranges::count_if(m_live, [nRequest](const auto& entry) {
        return !entry.second.bPacket && entry.second.nRequest >= nRequest;
    }));
}

size_t Allocator::LivePackets() const
{
    const std::lock_guard lock(m_mutex);
    return m_nPackets;
}

std::optional<uint32_t> Allocator::SizeOf(const void* pBlock) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_live.find(pBlock);
    return found != m_live.end() ? std::optional(found->second.nSize) : std::nullopt;
}

uint64_t Allocator::Requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_nRequests;
}

void Allocator::FailOnce(uint64_t nGranted)
{
    Refuse(nGranted, 1);
}

void Allocator::FailFrom(uint64_t nGranted)
{
    Refuse(nGranted, UINT64_MAX);
}

void Allocator::StopFailing()
{
    // An empty window refuses nothing, but the limit on block size stays.
    Refuse(0, 0);
}

void Allocator::Refuse(uint64_t nGranted, uint64_t nRefused)
{
    const std::lock_guard lock(m_mutex);
    m_nFirstRefused = m_nRequests + nGranted;
    m_nRefused = nRefused;
}

void Allocator::SetLargestBlock(uint32_t nSize)
{
    const std::lock_guard lock(m_mutex);
    m_nLargestBlock = nSize;
}

} // namespace km::host
