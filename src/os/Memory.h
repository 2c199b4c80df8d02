#pragma once

#include "kmfilter/Allocator.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <utility>

namespace km
{

/// No block is aligned more strictly than this.
constexpr size_t OS_MEM_ALIGNMENT = 8;

/// A block from the runtime's allocator while a module instance is connected, else from the platform's
/// heap. Null when there is no memory or the size does not fit 32 bits. The two words are the runtime's.
[[nodiscard]] void* OsMemAllocate(uint64_t nSize, uint32_t nWordA = 0, uint32_t nWordB = 0) noexcept;

/// Gives a block back to where it came from, whatever the routing is by now. Null is ignored.
void OsMemFree(void* pBlock) noexcept;

/// Resizes a block where it came from. Null, as from a runtime without a reallocator, leaves it valid.
[[nodiscard]] void* OsMemReallocate(void* pBlock, uint64_t nSize, uint32_t nWordA = 0,
                                    uint32_t nWordB = 0) noexcept;

/// A plain block of the allocator in force, for the runtime to own and free. Not for `OsMemFree`.
[[nodiscard]] void* OsMemAllocateForRuntime(uint32_t nSize) noexcept;

/// A block for `OsMemFree` from the platform's heap. When there is none, waits `nWaitMs` and tries
/// again, up to `nTries` times. Null for size 0.
[[nodiscard]] void* OsMemAllocateMultiTry(uint32_t nSize, uint32_t nWaitMs, uint32_t nTries) noexcept;

/// The runtime allocator's answer to the word; -1 without one.
int32_t OsMemQuery(uint32_t nWord);

/// Null while the platform's heap is in use.
IRtAllocator* GetRuntimeAllocator();

/// Counts a connected module instance. The first one routes all allocation to the allocator that its
/// router offers, if any. Called from the runtime's control thread only, like `CountInstanceDown`.
void CountInstanceUp(IFrameworkRoot* pRouter);

/// The last instance to go routes allocation back to the platform's heap.
void CountInstanceDown();

/// The base of every class that is created with `new`, which then gives null when there is no memory.
struct OsAllocated
{
    static void* operator new(size_t nSize) noexcept { return OsMemAllocate(nSize); }
    static void* operator new(size_t nSize, uint32_t nWordA, uint32_t nWordB) noexcept
    {
        return OsMemAllocate(nSize, nWordA, nWordB);
    }
    static void* operator new(size_t, std::align_val_t) = delete;
    static void operator delete(void* pBlock) noexcept { OsMemFree(pBlock); }
};

/// Where an `OsArray` gets its storage unless it is told otherwise.
struct ModuleMemory
{
    static void* Allocate(uint32_t nSize) { return OsMemAllocate(nSize); }
    static void Free(void* pBlock) { OsMemFree(pBlock); }
};

/// Owns an array of fixed size.
template <class T, class Memory = ModuleMemory>
class OsArray
{
public:
    OsArray() = default;
    OsArray(OsArray&& other) noexcept : m_items(std::exchange(other.m_items, {})), m_memory(other.m_memory) {}
    ~OsArray() { Free(); }

    OsArray& operator=(OsArray&& other) noexcept
    {
        OsArray taken(std::move(other));
        std::swap(m_items, taken.m_items);
        std::swap(m_memory, taken.m_memory);
        return *this;
    }

    /// Replaces the array by `nCount` value-initialised items. Failure leaves it empty.
    [[nodiscard]] bool Allocate(uint64_t nCount, Memory memory = {})
    {
        static_assert(alignof(T) <= OS_MEM_ALIGNMENT);
        constexpr uint64_t ITEM_SIZE = sizeof(T); // NOLINT(bugprone-sizeof-expression): T may be a pointer

        Free();
        if (nCount == 0)
            return true;
        if (nCount > UINT32_MAX / ITEM_SIZE)
            return false;
        m_memory = memory;
        T* pItems = static_cast<T*>(m_memory.Allocate(uint32_t(nCount * ITEM_SIZE)));
        if (!pItems)
            return false;
        m_items = {pItems, size_t(nCount)};
        std::uninitialized_value_construct(m_items.begin(), m_items.end());
        return true;
    }

    void Free()
    {
        const std::span<T> items = std::exchange(m_items, {});
        std::destroy(items.begin(), items.end());
        if (!items.empty())
            m_memory.Free(items.data());
    }

    T* data() { return m_items.data(); }
    const T* data() const { return m_items.data(); }
    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    T* begin() { return data(); }
    const T* begin() const { return data(); }
    T* end() { return data() + size(); }
    const T* end() const { return data() + size(); }
    T& operator[](size_t i) { return m_items[i]; }
    const T& operator[](size_t i) const { return m_items[i]; }

private:
    std::span<T> m_items;
    [[no_unique_address]] Memory m_memory{};
};

/// An owned, NUL-terminated text in module memory; its `data()` is null when there is none.
using HeapString = OsArray<char>;

/// Failure leaves no text.
inline bool AllocHeapString(HeapString& string, std::string_view text)
{
    HeapString copy;
    const bool bAllocated = copy.Allocate(uint64_t(text.size()) + 1);
    if (bAllocated)
        text.copy(copy.data(), text.size());
    string = std::move(copy);
    return bAllocated;
}

inline bool AllocEmptyHeapString(HeapString& string)
{
    return AllocHeapString(string, "");
}

inline void FreeHeapString(HeapString& string)
{
    string.Free();
}

} // namespace km
