#include "Ovx/watch/persist/BitMembers.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace km
{

const TypeDescriptor* BitElementsOf(const TypeDescriptor& member, const TypeDescriptor* pType)
{
    if (!member.Has(TypeFlag::Bits) || member.size < 2)
        return nullptr;
    const TypeDescriptor* pShape = member.arrayDimensions != 0 ? &member : pType;
    if (!pShape || pShape->arrayDimensions == 0)
        return nullptr;
    uint64_t nElements = 1;
    for (const ArrayDimension dimension : pShape->Dimensions())
    {
        nElements *= dimension.elements;
        if (nElements > member.size)
            return nullptr;
    }
    return nElements == member.size ? pShape : nullptr;
}

std::string_view ElementName(std::span<char> room, std::span<const ArrayDimension> dimensions,
                             uint64_t nElement)
{
    // Written from the end, so that the last index, which is taken from the element first, comes last.
    size_t nAt = room.size();
    const auto put = [&](std::string_view text) {
        if (text.size() > nAt)
            return false;
        nAt -= text.size();
        std::copy(text.begin(), text.end(), room.begin() + nAt);
        return true;
    };
    bool bFits = put("]");
    for (size_t k = dimensions.size(); k-- > 0 && bFits;)
    {
        // Entries lie unaligned: the dimension is read as a copy.
        const ArrayDimension dimension = dimensions[k];
        const uint32_t nCount = std::max<uint32_t>(dimension.elements, 1);
        std::array<char, 24> number{};
        const auto converted = std::to_chars(number.begin(), number.end(),
                                             int64_t(dimension.lBound) + int64_t(nElement % nCount));
        nElement /= nCount;
        bFits = put({number.data(), converted.ptr}) && put(k == 0 ? "[" : ",");
    }
    return bFits && !dimensions.empty() ? std::string_view(room.data() + nAt, room.size() - nAt)
                                        : std::string_view();
}

} // namespace km
