#pragma once

#include "os/Lock.h"
#include "os/Memory.h"

#include <array>
#include <optional>

namespace km
{

/// A bounded queue that any thread may fill or drain. It does not own what its items point to.
template <class T, size_t CAPACITY, class Lock>
class CRing : public OsAllocated
{
public:
    /// False when the ring is full.
    [[nodiscard]] bool Push(T item)
    {
        const std::lock_guard guard(m_lock);
        if (m_nCount == CAPACITY)
            return false;
        m_slots[(m_nFirst + m_nCount++) % CAPACITY] = item;
        return true;
    }

    /// The oldest item.
    std::optional<T> Pop()
    {
        const std::lock_guard guard(m_lock);
        if (m_nCount == 0)
            return std::nullopt;
        --m_nCount;
        return m_slots[std::exchange(m_nFirst, (m_nFirst + 1) % CAPACITY)];
    }

    size_t Count()
    {
        const std::lock_guard guard(m_lock);
        return m_nCount;
    }

private:
    Lock m_lock;
    std::array<T, CAPACITY> m_slots{};
    size_t m_nFirst = 0;
    size_t m_nCount = 0;
};

template <class T>
using CLockedRingQueue = CRing<T*, 100, CModeLock>;

} // namespace km
