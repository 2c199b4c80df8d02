#pragma once

#include "os/Lock.h"
#include "os/Memory.h"

#include <array>

namespace km
{

/// A hundred slots that any thread may claim for a value other than 0.
class CFixedSlotTable : public OsAllocated
{
public:
    static constexpr int32_t CAPACITY = 100;
    static constexpr int32_t NO_SLOT = -1;

    /// The lowest free slot; `NO_SLOT` when there is none or the value is 0.
    [[nodiscard]] int32_t Claim(int32_t nValue)
    {
        const std::lock_guard guard(m_lock);
        for (int32_t i = 0; nValue != 0 && i < CAPACITY; ++i)
        {
            if (Slot(i) == 0)
            {
                Slot(i) = nValue;
                return i;
            }
        }
        return NO_SLOT;
    }

    /// Moves the table's cursor on to the next used slot; `NO_SLOT` when none follows.
    int32_t NextUsedIndex()
    {
        const std::lock_guard guard(m_lock);
        return Advance();
    }

    /// Ignores a slot that is free or outside the table.
    void ReleaseSlot(int32_t nIndex)
    {
        const std::lock_guard guard(m_lock);
        if (nIndex >= 0 && nIndex < CAPACITY)
            Slot(nIndex) = 0;
    }

    /// Frees the lowest used slot, leaves the cursor there and gives its value; 0 when the table is empty.
    int32_t RemoveFirst()
    {
        const std::lock_guard guard(m_lock);
        m_nCursor = NO_SLOT;
        return Advance() == NO_SLOT ? 0 : std::exchange(Slot(m_nCursor), 0);
    }

    void Clear()
    {
        const std::lock_guard guard(m_lock);
        m_values = {};
        m_nCursor = NO_SLOT;
    }

private:
    int32_t& Slot(int32_t nIndex) { return m_values[size_t(nIndex)]; }

    int32_t Advance()
    {
        for (int32_t i = m_nCursor + 1; i < CAPACITY; ++i)
            if (Slot(i) != 0)
                return m_nCursor = i;
        return NO_SLOT;
    }

    CModeLock m_lock;
    std::array<int32_t, CAPACITY> m_values{};
    int32_t m_nCursor = NO_SLOT;
};

} // namespace km
