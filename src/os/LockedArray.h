#pragma once

#include "os/Lock.h"
#include "os/Memory.h"
#include "os/ModuleInstance.h"

#include <algorithm>

namespace km
{

/// A growable array in the router's packet memory, so it cannot grow while the module is not connected.
/// An operation that fails, for want of memory or for an index or count outside the array, changes nothing.
///
/// The lock covers the change of storage and single stores, so `SetAt` may run beside a growth. The owner
/// serialises all else, reading included. Spare room holds `T{}`; growth moves the elements.
template <class T>
class CLockedArray
{
public:
    static constexpr int32_t KEEP_GROW_BY = -1;

    int32_t GetSize() const { return m_nSize; }
    int32_t GetCount() const { return m_nSize; }
    int32_t GetCapacity() const { return int32_t(m_items.size()); }

    T* begin() { return m_items.data(); }
    const T* begin() const { return m_items.data(); }
    T* end() { return begin() + GetSize(); }
    const T* end() const { return begin() + GetSize(); }
    /// Unchecked.
    T& operator[](int32_t nIndex) { return begin()[nIndex]; }
    const T& operator[](int32_t nIndex) const { return begin()[nIndex]; }

    /// `T{}` for an index outside the array.
    T GetAt(int32_t nIndex) const { return Holds(nIndex) ? (*this)[nIndex] : T{}; }

    /// New elements are `T{}`; size 0 gives the storage back. `nGrowBy` is the least that a growth adds
    /// from now on, 0 for an eighth of the size.
    [[nodiscard]] bool SetSize(int64_t nSize, int32_t nGrowBy = KEEP_GROW_BY)
    {
        if (nSize < 0 || nSize > INT32_MAX)
            return false;
        if (nGrowBy >= 0)
            m_nGrowBy = nGrowBy;
        if (nSize > GetCapacity() && !Grow(nSize))
            return false;
        Resize(int32_t(nSize));
        return nSize > 0 || FreeExtra();
    }

    bool SetAt(int32_t nIndex, T item)
    {
        const std::lock_guard guard(m_lock);
        if (!Holds(nIndex))
            return false;
        std::swap((*this)[nIndex], item); // The old element ends outside the lock.
        return true;
    }

    [[nodiscard]] bool SetAtGrow(int32_t nIndex, T item)
    {
        return (nIndex < GetSize() || SetSize(int64_t(nIndex) + 1)) && SetAt(nIndex, std::move(item));
    }

    /// Inserts `nCount` copies. An index beyond the end leaves a gap of `T{}`.
    [[nodiscard]] bool InsertAt(int32_t nIndex, T item, int32_t nCount = 1)
    {
        if (!OpenGap(nIndex, nCount))
            return false;
        for (int32_t i = 0; i < nCount; ++i)
            SetAt(nIndex + i, item);
        return true;
    }

    [[nodiscard]] bool InsertArray(int32_t nIndex, const CLockedArray& other)
    {
        const int32_t nCount = other.GetSize();
        if (nCount > 0 && !OpenGap(nIndex, nCount))
            return false;
        // In an array that is inserted into itself, the gap has pushed the later elements up.
        for (int32_t i = 0; i < nCount; ++i)
            SetAt(nIndex + i, other[&other == this && i >= nIndex ? i + nCount : i]);
        return true;
    }

    /// The index of the first new element, or -1.
    [[nodiscard]] int32_t Append(const CLockedArray& other)
    {
        const int32_t nFirst = GetSize();
        return InsertArray(nFirst, other) ? nFirst : -1;
    }

    [[nodiscard]] bool Copy(const CLockedArray& other)
    {
        if (!SetSize(other.GetSize()))
            return false;
        for (int32_t i = 0; i < GetSize(); ++i)
            SetAt(i, other[i]);
        return true;
    }

    /// Keeps the capacity.
    bool RemoveAt(int32_t nIndex, int32_t nCount = 1)
    {
        if (nIndex < 0 || nCount < 0 || nCount > GetSize() - nIndex)
            return false;
        std::rotate(begin() + nIndex, begin() + nIndex + nCount, end());
        Resize(GetSize() - nCount);
        return true;
    }

    /// Gives the spare room back.
    bool FreeExtra() { return GetSize() == GetCapacity() || Reallocate(GetSize()); }

private:
    static constexpr int32_t GROWTH_DIVISOR = 8;
    static constexpr int32_t MIN_GROWTH = 4;
    static constexpr int32_t MAX_GROWTH = 1024;

    struct PacketMemory
    {
        static void* Allocate(uint32_t nSize) { return ModuleAlloc(nSize); }
        static void Free(void* pBlock) { ModuleFree(pBlock); }
    };

    bool Holds(int32_t nIndex) const { return nIndex >= 0 && nIndex < GetSize(); }

    /// Within the capacity.
    void Resize(int32_t nSize)
    {
        const int32_t nOldSize = m_nSize.exchange(nSize);
        for (int32_t i = nSize; i < nOldSize; ++i)
            (*this)[i] = T{};
    }

    bool Grow(int64_t nSize)
    {
        if (m_items.empty())
            return Reallocate(nSize);
        const int64_t nStep =
            m_nGrowBy ? m_nGrowBy : std::clamp(GetSize() / GROWTH_DIVISOR, MIN_GROWTH, MAX_GROWTH);
        const int64_t nCapacity = std::max(nSize, std::min<int64_t>(GetCapacity() + nStep, INT32_MAX));
        // Packets come and go, so a shortage may be over at once.
        if (Reallocate(nCapacity))
            return true;
        return Reallocate(nCapacity);
    }

    bool Reallocate(int64_t nCapacity)
    {
        OsArray<T, PacketMemory> items;
        if (!items.Allocate(uint64_t(nCapacity)))
            return false;
        const std::lock_guard guard(m_lock);
        std::move(begin(), end(), items.begin());
        std::swap(m_items, items); // The old block is freed outside the lock.
        return true;
    }

    bool OpenGap(int32_t nIndex, int32_t nCount)
    {
        const int32_t nOldSize = GetSize();
        if (nIndex < 0 || nCount < 0 || !SetSize(int64_t(std::max(nIndex, nOldSize)) + nCount))
            return false;
        if (nIndex < nOldSize)
            std::rotate(begin() + nIndex, begin() + nOldSize, end());
        return true;
    }

    OsArray<T, PacketMemory> m_items;
    std::atomic<int32_t> m_nSize = 0;
    int32_t m_nGrowBy = 0;
    CModeLock m_lock;
};

/// Does not own what its elements point to.
template <class T = void>
using CLockedPtrArray = CLockedArray<T*>;

/// Holds its entries by value.
template <class Entry>
using CLockedEntryArray = CLockedArray<Entry>;

} // namespace km
