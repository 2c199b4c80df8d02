#pragma once

#include "Ovx/watch/symbols/NameText.h"
#include "os/Memory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

// An index holds pointers to entries, or elements with such a pointer in `pEntry`.

namespace km
{

template <class Element>
auto* EntryOf(const Element& element)
{
    if constexpr (std::is_pointer_v<Element>)
        return element;
    else
        return element.pEntry;
}

/// Name order; entries of one name keep the order in which they lie.
template <class Element>
bool PrecedesByName(const Element& a, const Element& b)
{
    const int nOrder = CompareNames(EntryOf(a)->Name(), EntryOf(b)->Name());
    return nOrder != 0 ? nOrder < 0 : EntryOf(a) < EntryOf(b);
}

template <class Element>
void SortByName(std::span<Element> index)
{
    // Most downloads come in order.
    if (!std::is_sorted(index.begin(), index.end(), PrecedesByName<Element>))
        std::sort(index.begin(), index.end(), PrecedesByName<Element>);
}

/// The bytes of a word in the other order.
constexpr uint64_t ByteSwap(uint64_t nWord)
{
    return __builtin_bswap64(nWord);
}

/// The folded bytes of a name from `nFrom` on, eight of them, the first the highest and 0 behind the name's
/// end: two keys that differ are in the names' order.
inline uint64_t NameKey(std::string_view name, size_t nFrom)
{
    if constexpr (std::endian::native == std::endian::little)
    {
        if (name.size() >= nFrom + sizeof(uint64_t))
        {
            uint64_t nWord = 0;
            std::memcpy(&nWord, name.data() + nFrom, sizeof nWord);
            return ByteSwap(platform::FoldAsciiWord(nWord));
        }
    }
    uint64_t nKey = 0;
    for (size_t i = nFrom; i < nFrom + sizeof nKey; ++i)
        nKey = nKey << 8 | (i < name.size() ? static_cast<unsigned char>(platform::FoldAscii(name[i])) : 0U);
    return nKey;
}

/// How many bytes all names of the index begin with, case folded.
template <class Element>
size_t SharedLength(std::span<Element> index)
{
    if (index.empty())
        return 0;
    const std::string_view first = EntryOf(index.front())->Name();
    size_t nShared = first.size();
    for (const Element& element : index)
        nShared = platform::LengthAlikeIgnoringAsciiCase(EntryOf(element)->Name(), first.substr(0, nShared));
    return nShared;
}

/// An entry of an index with the key of its name.
template <class Element>
struct KeyedEntry
{
    uint64_t nKey;
    decltype(Element::pEntry) pEntry;
};

namespace detail
{

/// Moves each keyed entry into the bucket of its key's byte `nByte`, the buckets in the order of their
/// bytes, and answers where each bucket ends.
template <class Element>
std::array<uint32_t, 256> SpreadByByte(std::span<KeyedEntry<Element>> keyed, int nByte)
{
    const auto byteOf = [nByte](const KeyedEntry<Element>& entry) {
        return size_t(entry.nKey >> 8 * nByte & 0xFF);
    };
    std::array<uint32_t, 256> ends{};
    for (const KeyedEntry<Element>& entry : keyed)
        ++ends[byteOf(entry)];
    std::array<uint32_t, 256> next{};
    uint32_t nEnd = 0;
    for (size_t b = 0; b < ends.size(); ++b)
    {
        next[b] = nEnd;
        ends[b] = nEnd += ends[b];
    }
    // Each entry is swapped straight into the next free place of its bucket.
    for (size_t b = 0; b < ends.size(); ++b)
        while (next[b] < ends[b])
        {
            const size_t nBucket = byteOf(keyed[next[b]]);
            if (nBucket == b)
                ++next[b];
            else
                std::swap(keyed[next[b]], keyed[next[nBucket]++]);
        }
    return ends;
}

/// Keys, then names, then the places of the entries: the order of an index.
template <class Element>
void SortKeyed(std::span<KeyedEntry<Element>> keyed, int nByte)
{
    // Fewer than this are sorted quicker by comparison.
    constexpr size_t FEW = 32;
    if (keyed.size() <= FEW || nByte < 0 || uint64_t(keyed.size()) > UINT32_MAX)
    {
        std::sort(keyed.begin(), keyed.end(), [](const KeyedEntry<Element>& a, const KeyedEntry<Element>& b) {
            return a.nKey != b.nKey ? a.nKey < b.nKey : PrecedesByName(a.pEntry, b.pEntry);
        });
        return;
    }
    // A comparison sort would guess wrong at every other step over keys in no order: sort by their bytes,
    // the highest first.
    uint32_t nStart = 0;
    for (const uint32_t nEnd : SpreadByByte(keyed, nByte))
    {
        // Most buckets are empty once the keys are few.
        if (nEnd - nStart > 1)
            SortKeyed(keyed.subspan(nStart, nEnd - nStart), nByte - 1);
        nStart = nEnd;
    }
}

} // namespace detail

/// Sorts `keyed`, which holds the entries of `index` with their keys, and puts the entries into the index in
/// its new order. The elements must hold nothing but their entries yet.
template <class Element>
void SortKeyedIndex(std::span<Element> index, std::span<KeyedEntry<Element>> keyed)
{
    detail::SortKeyed(keyed, sizeof(uint64_t) - 1);
    for (size_t i = 0; i < index.size(); ++i)
    {
        index[i] = {};
        index[i].pEntry = keyed[i].pEntry;
    }
}

/// Sorts a new index in no order by name, quicker than `SortByName` for a large one: the names lie all over
/// the table, so the entries are sorted by keys of the bytes behind the `nShared` that all names share, kept
/// beside them in `keyed`, which is as long as the index and holds them in their new order afterwards. The
/// elements must hold nothing but their entries yet.
template <class Element>
void SortByKeys(std::span<Element> index, size_t nShared, std::span<KeyedEntry<Element>> keyed)
{
    for (size_t i = 0; i < index.size(); ++i)
        keyed[i] = {NameKey(index[i].pEntry->Name(), nShared), index[i].pEntry};
    SortKeyedIndex(index, keyed);
}

/// As `SortByName`, but with `SortByKeys` where there is scratch memory for the keys.
template <class Element, class Memory>
void SortByName(std::span<Element> index, Memory memory)
{
    if (std::is_sorted(index.begin(), index.end(), PrecedesByName<Element>))
        return;
    OsArray<KeyedEntry<Element>, Memory> keyed;
    if (keyed.Allocate(index.size(), memory))
        SortByKeys(index, SharedLength(index), std::span(keyed));
    else
        std::sort(index.begin(), index.end(), PrecedesByName<Element>);
}

/// The first element of that name in a sorted index, or null.
template <class Element>
Element* FindByName(std::span<Element> index, std::string_view name)
{
    const auto found = std::partition_point(index.begin(), index.end(), [&](const Element& element) {
        return CompareNames(EntryOf(element)->Name(), name) < 0;
    });
    return found != index.end() && IsSameName(EntryOf(*found)->Name(), name) ? &*found : nullptr;
}

} // namespace km
