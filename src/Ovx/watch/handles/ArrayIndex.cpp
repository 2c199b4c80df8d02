#include "Ovx/watch/handles/ArrayIndex.h"

#include <algorithm>
#include <charconv>

namespace km
{
namespace
{

constexpr std::string_view HEX_PREFIX = "16#";

/// The characters that the number takes; empty when there is none.
template <class Number>
std::string_view ReadNumber(std::string_view text, Number& nValue, int nBase)
{
    const auto [pEnd, error] = std::from_chars(text.data(), text.data() + text.size(), nValue, nBase);
    return text.substr(0, error == std::errc() ? size_t(pEnd - text.data()) : 0);
}

} // namespace

bool ParseIecIndex(std::string_view& cursor, int32_t& nValue)
{
    const std::string_view number = ReadNumber(cursor, nValue, 10);
    if (number.empty() || number.starts_with("-0") || (number.size() > 1 && number[0] == '0'))
        return false;
    cursor.remove_prefix(number.size());
    return true;
}

bool ParseIndexText(std::string_view& cursor, int32_t& nValue, uint32_t& nForm)
{
    if (!cursor.starts_with(HEX_PREFIX))
    {
        const size_t nLength = ReadNumber(cursor, nValue, 10).size();
        cursor.remove_prefix(nLength);
        nForm = 0;
        return nLength != 0;
    }

    uint32_t nBits = 0;
    const std::string_view digits = ReadNumber(cursor.substr(HEX_PREFIX.size()), nBits, 16);
    if (digits.empty())
        return false;
    nValue = int32_t(nBits);
    nForm = 1 + uint32_t(std::min(digits.find_first_not_of('0'), digits.size() - 1));
    cursor.remove_prefix(HEX_PREFIX.size() + digits.size());
    return true;
}

uint32_t FormatIndexText(std::span<char> text, int32_t nValue, uint32_t nForm)
{
    char digits[sizeof("-2147483648")];
    const bool bHex = nForm != 0;
    const int64_t nShown = bHex ? int64_t(uint32_t(nValue)) : nValue;
    char* const pDigitsEnd = std::to_chars(digits, std::end(digits), nShown, bHex ? 16 : 10).ptr;
    const std::string_view prefix = bHex ? HEX_PREFIX : "";
    const uint32_t nZeros = bHex ? nForm - 1 : 0;
    const uint64_t nLength = uint64_t(nZeros) + prefix.size() + size_t(pDigitsEnd - digits) + 2;
    if (nLength >= text.size())
        return 0;

    char* pOut = text.data();
    *pOut++ = '{';
    pOut = std::ranges::copy(prefix, pOut).out;
    pOut = std::fill_n(pOut, nZeros, '0');
    pOut = std::copy(digits, pDigitsEnd, pOut);
    std::ranges::copy("}", pOut);
    return uint32_t(nLength);
}

bool IndexToOffset(std::span<const ArrayDimension> dimensions, std::span<const uint32_t> indices,
                   uint32_t& nStride, uint32_t& nOffset)
{
    if (indices.size() > dimensions.size())
        return false;
    for (size_t i = indices.size(); i-- > 0;)
    {
        const uint64_t nMoved = nOffset + uint64_t(nStride) * indices[i];
        const uint64_t nWidened = uint64_t(nStride) * dimensions[i].elements;
        if (indices[i] >= dimensions[i].elements || nMoved > UINT32_MAX || nWidened > UINT32_MAX)
            return false;
        nOffset = uint32_t(nMoved);
        nStride = uint32_t(nWidened);
    }
    return true;
}

bool OffsetToIndex(uint32_t nOffset, uint32_t nSize, std::span<const ArrayDimension> dimensions,
                   std::span<int32_t> indices)
{
    if (indices.size() < dimensions.size())
        return false;
    for (size_t i = 0; i < dimensions.size(); ++i)
    {
        const ArrayDimension dimension = dimensions[i];
        nSize = dimension.elements != 0 ? nSize / dimension.elements : 0;
        if (nSize == 0 || nOffset / nSize >= dimension.elements)
            return false;
        indices[i] = int32_t(nOffset / nSize + uint32_t(dimension.lBound));
        nOffset %= nSize;
    }
    return true;
}

} // namespace km
