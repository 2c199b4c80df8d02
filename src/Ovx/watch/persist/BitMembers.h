#pragma once

#include "Ovx/watch/symbols/Descriptors.h"

#include <span>
#include <string_view>

namespace km
{

/// The array whose elements are the bits of a bit member of more than one bit, one bit each: the member
/// itself when it has dimensions, else `pType`, the type it is of. Only such bits have paths of their own,
/// and so a place to be saved and restored one by one. Null for any other member.
const TypeDescriptor* BitElementsOf(const TypeDescriptor& member, const TypeDescriptor* pType);

/// The name of element `nElement` of an array, the last dimension counting fastest: "[", the indices from
/// their lower bounds, separated by commas, "]". Written into `room`; empty when it does not fit.
std::string_view ElementName(std::span<char> room, std::span<const ArrayDimension> dimensions,
                             uint64_t nElement);

} // namespace km
