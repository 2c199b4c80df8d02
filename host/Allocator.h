#pragma once

#include "kmfilter/Allocator.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace km::host
{

/// The runtime's memory: blocks and packets. It knows what is alive and can be told to fail. It is as
/// unkind as the real one may be: blocks are dirty and aligned to no more than 8 bytes. Freeing what it
/// does not know ends the process.
class Allocator final : public IRtAllocator, public IRtReallocator
{
public:
    void* Allocate(uint32_t nSize, uint32_t nWordA, uint32_t nWordB) override;
    void* AllocatePacket(uint32_t nSize, void* pOwner) override;
    void* Reallocate(void* pBlock, uint32_t nSize, uint32_t nWordA, uint32_t nWordB) override;
    void Free(void* pBlock) override;
    /// The number of live blocks and packets, whatever the word.
    int32_t Query(uint32_t nWord) override;

    size_t LiveBlocks() const;
    /// The live blocks, not packets, that were granted from request number `nRequest` on (see `Requests`).
    size_t LiveBlocksSince(uint64_t nRequest) const;
    size_t LivePackets() const;
    /// The size asked for, when `pBlock` is a live block or packet.
    std::optional<uint32_t> SizeOf(const void* pBlock) const;
    /// Requests so far, for blocks and packets, granted or not.
    uint64_t Requests() const;

    /// Refuses the request that follows the next `nGranted`, and no other.
    void FailOnce(uint64_t nGranted = 0);
    /// Refuses every request after the next `nGranted`.
    void FailFrom(uint64_t nGranted = 0);
    void StopFailing();
    /// Refuses every request above this size; 256 MiB at first, as befits a controller.
    void SetLargestBlock(uint32_t nSize);

private:
    struct Live
    {
        uint32_t nSize;
        bool bPacket;
        uint64_t nRequest = 0;
    };

    void* Take(Live block);
    void Refuse(uint64_t nGranted, uint64_t nRefused);

    void Unused0() override {}
    void Unused1() override {}
    void Unused2() override {}
    void Unused3() override {}
    void Unused4() override {}

    mutable std::mutex m_mutex;
    std::unordered_map<const void*, Live> m_live;
    size_t m_nPackets = 0;
    uint64_t m_nRequests = 0;
    uint64_t m_nFirstRefused = 0;
    uint64_t m_nRefused = 0;
    uint32_t m_nLargestBlock = 256 << 20;
};

} // namespace km::host
