#pragma once

#include "kmfilter/Guid.h"
#include "kmfilter/Nql.h"
#include "os/Lock.h"
#include "os/Memory.h"

#include <array>
#include <optional>

namespace km
{

inline uint32_t HashKey(uint32_t nKey)
{
    return nKey;
}

inline uint32_t HashKey(const NqlAddr& addr)
{
    const auto words = std::bit_cast<std::array<uint32_t, 2>>(addr);
    return words[0] ^ words[1];
}

inline uint32_t HashKey(const GUID& guid)
{
    const auto words = std::bit_cast<std::array<uint32_t, 4>>(guid);
    return words[0] ^ words[1] ^ words[2] ^ words[3];
}

/// A bucket by the third byte of a key of at least three bytes, for a map whose keys spread there. The maps
/// here bucket by `HashKey`. `nBucketCount` is not 0.
inline uint32_t ByteKeyBucket(const uint8_t* pKey, uint32_t nBucketCount)
{
    return pKey[2] % nBucketCount;
}

/// Where an iteration stands. A fresh one starts at the beginning.
struct MapCursor
{
    const void* pToken = nullptr;
};

/// A hash map that any thread may use, on nodes and buckets that a derived class provides (see Maps.h).
/// Values are copied and moved under the lock but never end there, so they may hold references.
template <class Key, class Value>
class CLockedMap : public OsAllocated
{
public:
    struct Entry
    {
        Key key;
        Value value;
    };

    uint32_t GetCount() const
    {
        const std::lock_guard guard(m_lock);
        return m_nCount;
    }

    /// False when the key is new and no node is free. `pReplaced` receives the value that the key had, if
    /// any.
    [[nodiscard]] bool Set(const Key& key, Value value, std::optional<Value>* pReplaced = nullptr)
    {
        std::optional<Value> replaced;
        const bool bStored = Store(key, value, replaced);
        if (pReplaced)
            *pReplaced = std::move(replaced);
        return bStored;
    }

    std::optional<Value> Find(const Key& key) const
    {
        const std::lock_guard guard(m_lock);
        const Node* pNode = FindNode(key);
        return pNode ? std::optional<Value>(pNode->entry.value) : std::nullopt;
    }

    /// Hands the value out; nothing when the key is absent.
    std::optional<Value> Remove(const Key& key)
    {
        const std::lock_guard guard(m_lock);
        Node* pNode = FindNode(key);
        if (!pNode)
            return std::nullopt;
        Node** ppLink = &m_buckets[BucketOf(key)];
        while (*ppLink != pNode)
            ppLink = &(*ppLink)->pNext;
        if (pNode == m_pUpcoming)
            m_pUpcoming = After(*pNode);
        *ppLink = pNode->pNext;
        pNode->pNext = std::exchange(m_pFree, pNode);
        --m_nCount;
        return std::exchange(pNode->entry.value, Value{});
    }

    /// A copy of the next entry, bucket by bucket and the newest of each first. Removing entries meanwhile
    /// skips and repeats no other; one that is added may be missed. There is one iteration at a time:
    /// starting another ends the first.
    std::optional<Entry> GetNext(MapCursor& cursor)
    {
        const std::lock_guard guard(m_lock);
        const Node* pNode = nullptr;
        if (!cursor.pToken)
            pNode = FirstFrom(0);
        else if (cursor.pToken == m_pToken)
            pNode = m_pUpcoming;
        cursor.pToken = m_pToken = pNode;
        m_pUpcoming = pNode ? After(*pNode) : nullptr;
        return pNode ? std::optional<Entry>(pNode->entry) : std::nullopt;
    }

protected:
    struct Node
    {
        Node* pNext = nullptr;
        Entry entry{};
    };

    CLockedMap() = default;
    ~CLockedMap() = default;

    /// For the constructor. Without buckets the map stays empty.
    void UseBuckets(std::span<Node*> buckets) { m_buckets = buckets; }

    /// With the lock held, or in the constructor.
    void AddFreeNodes(std::span<Node> nodes)
    {
        for (Node& node : nodes)
            node.pNext = std::exchange(m_pFree, &node);
    }

    /// Takes `value` only when it succeeds.
    bool Store(const Key& key, Value& value, std::optional<Value>& replaced)
    {
        const std::lock_guard guard(m_lock);
        if (Node* pNode = FindNode(key))
        {
            replaced = std::exchange(pNode->entry.value, std::move(value));
            return true;
        }
        if (!m_pFree || m_buckets.empty())
            return false;
        Node* pNode = std::exchange(m_pFree, m_pFree->pNext);
        pNode->entry = {key, std::move(value)};
        pNode->pNext = std::exchange(m_buckets[BucketOf(key)], pNode);
        ++m_nCount;
        return true;
    }

    mutable CModeLock m_lock;

private:
    size_t BucketOf(const Key& key) const { return HashKey(key) % m_buckets.size(); }

    Node* FindNode(const Key& key) const
    {
        Node* pNode = m_buckets.empty() ? nullptr : m_buckets[BucketOf(key)];
        while (pNode && pNode->entry.key != key)
            pNode = pNode->pNext;
        return pNode;
    }

    const Node* FirstFrom(size_t nBucket) const
    {
        for (const Node* pHead : m_buckets.subspan(nBucket))
            if (pHead)
                return pHead;
        return nullptr;
    }

    const Node* After(const Node& node) const
    {
        return node.pNext ? node.pNext : FirstFrom(BucketOf(node.entry.key) + 1);
    }

    std::span<Node*> m_buckets;
    Node* m_pFree = nullptr;
    uint32_t m_nCount = 0;
    const Node* m_pToken = nullptr;    ///< What the running iteration gave last; only ever compared.
    const Node* m_pUpcoming = nullptr; ///< What it gives next.
};

} // namespace km
