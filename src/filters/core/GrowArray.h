#pragma once

#include "kmfilter/FilterResults.h"
#include "os/Memory.h"

#include <algorithm>
#include <functional>

namespace km
{

/// The one exception of this module. It must not pass the module's border.
struct CNoMemoryException
{
    HRESULT hr = FLT_EXC_NO_MEMORY;
};

/// A growable array in module memory. When storage cannot be had, an operation throws `CNoMemoryException`
/// and leaves the array as it was. Appending doubles the capacity; all else allocates exactly.
template <class T>
class CGrowArray
{
public:
    CGrowArray() = default;
    CGrowArray(uint64_t nCount, const T& value) : CGrowArray() { resize(nCount, value); }
    CGrowArray(CGrowArray&& other) noexcept { swap(other); }
    ~CGrowArray() { clear(); }

    CGrowArray(const CGrowArray& other) : CGrowArray()
    {
        reserve(other.m_nCapacity);
        append(other);
    }

    CGrowArray& operator=(const CGrowArray& other)
    {
        if (this != &other)
            assign(other);
        return *this;
    }

    CGrowArray& operator=(CGrowArray&& other) noexcept
    {
        CGrowArray(std::move(other)).swap(*this);
        return *this;
    }

    /// Also releases the storage.
    void clear()
    {
        Truncate(0);
        OsMemFree(std::exchange(m_pData, nullptr));
        m_nCapacity = 0;
    }

    void reserve(uint64_t nCapacity)
    {
        static_assert(alignof(T) <= OS_MEM_ALIGNMENT);
        constexpr uint64_t ITEM_SIZE = sizeof(T); // NOLINT(bugprone-sizeof-expression): T may be a pointer

        if (nCapacity <= m_nCapacity)
            return;
        T* pData = nCapacity <= UINT32_MAX ? static_cast<T*>(OsMemAllocate(nCapacity * ITEM_SIZE)) : nullptr;
        if (!pData)
            throw CNoMemoryException();
        std::uninitialized_move(begin(), end(), pData);
        std::destroy(begin(), end());
        OsMemFree(std::exchange(m_pData, pData));
        m_nCapacity = uint32_t(nCapacity);
    }

    void assign(uint64_t nCount, T value)
    {
        Replace(nCount, [&](CGrowArray& array) { array.resize(nCount, value); });
    }

    /// Does nothing for a range of the array's own elements.
    void assign(std::span<const T> items)
    {
        if (!Holds(items.data()))
            Replace(items.size(), [&](CGrowArray& array) { array.append(items); });
    }

    void resize(uint64_t nCount, T value)
    {
        ResizeWith(nCount, [&](T* pPlace) { std::construct_at(pPlace, value); });
    }

    /// New elements are value-initialised.
    void resize(uint64_t nCount)
    {
        ResizeWith(nCount, [](T* pPlace) { std::construct_at(pPlace); });
    }

    void push_back(T value) { resize(uint64_t(m_nCount) + 1, std::move(value)); }
    void append(std::span<const T> items) { insert(m_nCount, items); }

    /// The range must lie outside the array.
    void insert(size_t nPosition, std::span<const T> items)
    {
        const T* pNext = items.data();
        ResizeWith(uint64_t(m_nCount) + items.size(),
                   [&](T* pPlace) { std::construct_at(pPlace, *pNext++); });
        std::rotate(begin() + nPosition, end() - items.size(), end());
    }

    T* data() { return m_pData; }
    const T* data() const { return m_pData; }
    size_t size() const { return m_nCount; }
    size_t capacity() const { return m_nCapacity; }
    bool empty() const { return m_nCount == 0; }
    T* begin() { return m_pData; }
    const T* begin() const { return m_pData; }
    T* end() { return m_pData + m_nCount; }
    const T* end() const { return m_pData + m_nCount; }
    T& operator[](size_t i) { return m_pData[i]; }
    const T& operator[](size_t i) const { return m_pData[i]; }

    void swap(CGrowArray& other) noexcept
    {
        std::swap(m_pData, other.m_pData);
        std::swap(m_nCount, other.m_nCount);
        std::swap(m_nCapacity, other.m_nCapacity);
    }

private:
    bool Holds(const T* p) const { return std::less_equal()(begin(), p) && std::less()(p, end()); }

    void Truncate(uint32_t nCount)
    {
        std::destroy(begin() + nCount, end());
        m_nCount = nCount;
    }

    /// Elements that allocate when they are copied are built aside, so that a failure spares the old ones.
    template <class Fill>
    void Replace(uint64_t nCount, Fill fill)
    {
        CGrowArray aside;
        CGrowArray& target = std::is_nothrow_copy_constructible_v<T> ? *this : aside;
        target.reserve(nCount);
        target.Truncate(0);
        fill(target);
        swap(target);
    }

    template <class Construct>
    void ResizeWith(uint64_t nCount, Construct construct)
    {
        if (nCount > m_nCapacity)
            reserve(std::max(nCount, 2 * uint64_t(m_nCapacity)));
        if (nCount < m_nCount)
            Truncate(uint32_t(nCount));
        const uint32_t nKept = m_nCount;
        try
        {
            for (; m_nCount < nCount; ++m_nCount)
                construct(end());
        }
        catch (const CNoMemoryException&)
        {
            Truncate(nKept);
            throw;
        }
    }

    T* m_pData = nullptr;
    uint32_t m_nCount = 0;
    uint32_t m_nCapacity = 0;
};

} // namespace km
