#pragma once

#include "Ovx/watch/symbols/NameText.h"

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

/// Entries of one name keep the order in which they lie.
template <class Element>
void SortByName(std::span<Element> index)
{
    const auto precedes = [](const Element& a, const Element& b) {
        const int nOrder = CompareNames(EntryOf(a)->Name(), EntryOf(b)->Name());
        return nOrder != 0 ? nOrder < 0 : EntryOf(a) < EntryOf(b);
    };
    // Most downloads come in order.
    if (!std::is_sorted(index.begin(), index.end(), precedes))
        std::sort(index.begin(), index.end(), precedes);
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
