#pragma once

#include "Ovx/LockedMap.h"

#include <algorithm>

namespace km
{

constexpr uint32_t MAP_BUCKET_COUNT = 97;

/// A map in module memory, keyed by a number, an `NqlAddr` or a `GUID`. It grows only when told to.
/// When its construction finds no memory, it refuses every key.
template <class Key, class Value>
class CLockedHashMap final : public CLockedMap<Key, Value>
{
public:
    explicit CLockedHashMap(uint32_t nNodes, uint32_t nBuckets = MAP_BUCKET_COUNT)
    {
        if (AddBlock(nNodes) && m_bucketStorage.Allocate(nBuckets))
            this->UseBuckets(m_bucketStorage);
    }

    ~CLockedHashMap()
    {
        // One by one: a long chain would otherwise end in as deep a recursion.
        while (m_pBlocks)
            m_pBlocks = std::move(m_pBlocks->pNext);
    }

    /// False when construction found no memory for the nodes or the buckets: such a map refuses every key.
    bool IsUsable() const { return !m_bucketStorage.empty(); }

    /// Adds `nNodes` nodes; for 0, five times as many as there are.
    [[nodiscard]] bool Grow(uint32_t nNodes = 0)
    {
        return AddBlock(nNodes ? nNodes : std::max<uint64_t>(GROWTH_FACTOR * m_nNodes, 1));
    }

    /// `Set`, with a `Grow` when no node is free.
    [[nodiscard]] bool SetGrowing(const Key& key, Value value, uint32_t nGrowBy = 0)
    {
        std::optional<Value> replaced;
        // Other threads may take the new nodes first.
        while (!this->Store(key, value, replaced))
            if (m_bucketStorage.empty() || !Grow(nGrowBy))
                return false;
        return true;
    }

private:
    using Node = typename CLockedMap<Key, Value>::Node;
    static constexpr uint64_t GROWTH_FACTOR = 5;

    struct Block : OsAllocated
    {
        std::unique_ptr<Block> pNext;
        OsArray<Node> nodes;
    };

    bool AddBlock(uint64_t nNodes)
    {
        std::unique_ptr<Block> pBlock(new Block);
        if (!pBlock || !pBlock->nodes.Allocate(nNodes))
            return false;
        const std::lock_guard guard(this->m_lock);
        this->AddFreeNodes(pBlock->nodes);
        m_nNodes += uint32_t(nNodes);
        pBlock->pNext = std::move(m_pBlocks);
        m_pBlocks = std::move(pBlock);
        return true;
    }

    OsArray<Node*> m_bucketStorage;
    std::unique_ptr<Block> m_pBlocks;
    std::atomic<uint32_t> m_nNodes = 0;
};

template <class Value>
using CLockedKeyMap = CLockedHashMap<uint32_t, Value>;

/// For a pointer or an interface holder.
template <class Pointer>
using CLockedPtrMap = CLockedKeyMap<Pointer>;

/// A server's own outstanding requests by invoke id. Allocates nothing.
template <class Value>
class CPendingRequestMap final : public CLockedMap<uint32_t, Value>
{
public:
    static constexpr size_t CAPACITY = 10;

    CPendingRequestMap()
    {
        this->UseBuckets(m_bucketStorage);
        this->AddFreeNodes(m_nodes);
    }

    /// False when the id is new and the map is full.
    [[nodiscard]] bool Insert(uint32_t nInvokeId, Value value)
    {
        return this->Set(nInvokeId, std::move(value));
    }

private:
    using Node = typename CLockedMap<uint32_t, Value>::Node;

    std::array<Node, CAPACITY> m_nodes{};
    std::array<Node*, MAP_BUCKET_COUNT> m_bucketStorage{};
};

} // namespace km
