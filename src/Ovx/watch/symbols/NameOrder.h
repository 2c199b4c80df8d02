#pragma once

#include "Ovx/watch/symbols/NameText.h"
#include "os/Memory.h"

#include <algorithm>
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

/// The folded bytes of a name from `nFrom` on, eight of them, the first the highest and 0 behind the name's
/// end: two keys that differ are in the names' order.
inline uint64_t NameKey(std::string_view name, size_t nFrom)
{
    uint64_t nKey = 0;
    for (size_t i = nFrom; i < nFrom + sizeof nKey; ++i)
        nKey = nKey << 8 | (i < name.size() ? static_cast<unsigned char>(platform::FoldAscii(name[i])) : 0U);
    return nKey;
}

/// As `SortByName`, but quicker for a large index in no order: the names lie all over the table, so most
/// comparisons are made on keys of the bytes behind the part that all names share, kept beside the elements
/// in scratch memory. Without that memory it sorts as `SortByName` does.
template <class Element, class Memory>
void SortByName(std::span<Element> index, Memory memory)
{
    if (std::is_sorted(index.begin(), index.end(), PrecedesByName<Element>))
        return;
    struct Keyed
    {
        uint64_t nKey;
        Element element;
    };
    OsArray<Keyed, Memory> keyed;
    if (!keyed.Allocate(index.size(), memory))
        return std::sort(index.begin(), index.end(), PrecedesByName<Element>);

    const std::string_view first = EntryOf(index.front())->Name();
    size_t nShared = first.size();
    for (const Element& element : index)
    {
        const std::string_view name = EntryOf(element)->Name().substr(0, nShared);
        nShared =
            size_t(std::ranges::mismatch(name, first, {}, platform::FoldAscii, platform::FoldAscii).in1 -
                   name.begin());
    }
    for (size_t i = 0; i < index.size(); ++i)
        keyed[i] = {NameKey(EntryOf(index[i])->Name(), nShared), index[i]};
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.nKey != b.nKey ? a.nKey < b.nKey : PrecedesByName(a.element, b.element);
    });
    for (size_t i = 0; i < index.size(); ++i)
        index[i] = keyed[i].element;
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
