#include "Ovx/watch/handles/ArrayIndex.h"
#include "Ovx/watch/handles/PathParser.h"
#include "Ovx/watch/handles/RecordAddress.h"
#include "Ovx/watch/symbols/IecTypes.h"

#include <algorithm>

namespace km
{
namespace
{

/// Each index takes two characters of a path, so no real array comes near this.
constexpr size_t MAX_INDICES = 64;
constexpr size_t MAX_FLATTENED_DIMENSIONS = 4;
constexpr size_t MAX_DYNAMIC_DIMENSIONS = std::tuple_size_v<decltype(DynamicSymbolRecord::dynamicIndices)>;
/// Stands for an index below its lower bound, and lies outside every dimension.
constexpr uint32_t NO_ELEMENT = UINT32_MAX;

bool Skip(std::string_view& rest, char expected)
{
    const bool bThere = rest.starts_with(expected);
    rest.remove_prefix(bThere);
    return bThere;
}

bool ReadIndex(std::string_view& rest, const ArrayDimension& dimension, uint32_t& nIndex)
{
    int32_t nValue = 0;
    if (!ParseIecIndex(rest, nValue))
        return false;
    nIndex = nValue < dimension.lBound ? NO_ELEMENT : uint32_t(nValue) - uint32_t(dimension.lBound);
    return true;
}

/// The type of what is left of an array of arrays after its first indices; empty when it is no such array.
std::string_view SubArrayName(const TypeDescriptor& array, size_t nIndices)
{
    constexpr std::string_view OF = "OF ";
    const std::string_view name = array.Name();
    size_t nPlace = 0;
    for (size_t i = 0; i < nIndices; ++i)
    {
        nPlace = name.find_first_of("[,", nPlace);
        if (nPlace++ == name.npos)
            return {};
    }
    nPlace = name.find("OF ARRAY", nPlace);
    return nPlace != name.npos ? name.substr(nPlace + OF.size()) : "";
}

/// Takes one pair of brackets, and answers how many indices it held; 0 when it is malformed.
size_t ReadIndices(std::string_view& rest, const TypeDescriptor& array, std::span<uint32_t> indices)
{
    const std::span<const ArrayDimension> dimensions = array.Dimensions();
    rest.remove_prefix(1);
    size_t nCount = 0;
    do
    {
        if (nCount == std::min(dimensions.size(), indices.size()) ||
            !ReadIndex(rest, dimensions[nCount], indices[nCount]))
            return 0;
        ++nCount;
    } while (Skip(rest, ','));

    if (!Skip(rest, ']'))
        return 0;
    return nCount == dimensions.size() || (rest.empty() && !SubArrayName(array, nCount).empty()) ? nCount : 0;
}

/// Takes "[t]", with any text behind the letter.
bool SkipTimeIndex(std::string_view& rest, const TypeDescriptor& array)
{
    const size_t nEnd = rest.find(']');
    if (array.arrayDimensions != 1 || !(rest.starts_with("[t") || rest.starts_with("[T")) ||
        nEnd == rest.npos)
        return false;
    rest.remove_prefix(nEnd + 1);
    return true;
}

/// An element of an array of bits is served as one bit, or as the bytes that it fills from a byte on. No
/// read or write could serve another one whole without touching a neighbour's bits.
bool IsServedWhole(uint32_t nBits, uint32_t nGroup, uint32_t nOffset)
{
    return nBits == 1 || (nBits % 8 == 0 && !IsBitAddress(nGroup, nOffset));
}

bool HasDynamicIndices(const DynamicSymbolRecord* pRecord)
{
    while (pRecord && pRecord->nDynamicIndices == 0)
        pRecord = pRecord->pNext;
    return pRecord != nullptr;
}

} // namespace

/// The dimensions of a dynamic array and of the dynamic arrays in it, the dynamic ones first.
struct PathParser::DynamicShape
{
    std::array<ArrayDimension, MAX_FLATTENED_DIMENSIONS> dimensions{};
    size_t nDimensions = 0;
    size_t nDynamic = 0;
    std::string_view elementName;
    uint32_t nRowSize = 0; ///< The bytes of one step of the last dynamic index.
};

size_t PathParser::SelectElement(std::string_view& rest, const TypeDescriptor& array, uint32_t& nSize,
                                 uint32_t& nOffset)
{
    std::array<uint32_t, MAX_INDICES> indices;
    const size_t nCount = ReadIndices(rest, array, indices);
    const bool bSelected = nCount != 0 && SelectFixed(array.Dimensions().first(nCount),
                                                      {indices.data(), nCount}, nSize, nOffset);
    return bSelected ? nCount : 0;
}

bool PathParser::SelectFixed(std::span<const ArrayDimension> dimensions, std::span<const uint32_t> indices,
                             uint32_t& nSize, uint32_t& nOffset)
{
    for (const ArrayDimension& dimension : dimensions)
        nSize /= dimension.elements != 0 ? dimension.elements : 1;
    uint32_t nStride = nSize;
    if (m_server.IndexToOffset(dimensions, indices, nStride, nOffset))
        return nSize != 0;
    Fail(OvxError::InvalidArrayIndex, "invalid array index!");
    return false;
}

Chain PathParser::ParseArray(ParseStep step, const TypeDescriptor& array)
{
    step.typeName = array.TypeName();
    if (SkipTimeIndex(step.rest, array))
        return ParseTimeIndex(step, array);

    uint32_t nSize = array.size;
    uint32_t nOffset = 0;
    const size_t nCount = SelectElement(step.rest, array, nSize, nOffset);
    if (nCount == 0)
        return {};
    if (nCount < array.arrayDimensions)
        step.typeName = SubArrayName(array, nCount);

    const bool bInBits = array.Has(TypeFlag::Bits);
    const bool bAtBit = IsBitAddress(step.nIndexGroup, step.nIndexOffset);
    if (bInBits && step.rest.empty() && !IsServedWhole(nSize, step.nIndexGroup, step.nIndexOffset))
        return {};
    if (bInBits && !bAtBit)
    {
        if (nSize % 8 == 0)
            nOffset /= 8;
        else if (!MapToBitAddress(step.nIndexGroup, step.nIndexOffset))
            return Fail(OvxError::InvalidIndexGroup, "invalid index!");
    }
    if (!AdvanceAddress(step.nIndexGroup, step.nIndexOffset, nOffset))
        return Fail(OvxError::InvalidArrayIndex, "invalid array index!");
    return ParseElement(step, array, BytesOfSize(array, nSize));
}

Chain PathParser::ParseTimeIndex(ParseStep step, const TypeDescriptor& array)
{
    const uint32_t nCount = array.Dimensions()[0].elements;
    const uint32_t nUnits = nCount != 0 ? array.size / nCount : 0;
    const bool bInBits = array.Has(TypeFlag::Bits);
    if (bInBits && step.rest.empty() && !IsServedWhole(nUnits, step.nIndexGroup, step.nIndexOffset))
        return {};
    const uint32_t nSize = BytesOfSize(array, nUnits);
    step.nFlags = 0;
    Chain chain = nSize != 0 ? ParseElement(step, array, nSize) : Chain();
    if (chain)
    {
        chain->nTimeElementCount = nCount;
        chain->nTimeElementSize = nSize;
        // The first of the bits, also where the table has no type for one.
        chain->bBitAddress |= bInBits && nUnits == 1 && step.rest.empty();
    }
    return chain;
}

Chain PathParser::ParseElement(const ParseStep& step, const TypeDescriptor& array, uint32_t nSize)
{
    if (!step.rest.empty())
        return ParseRest(step);
    const TypeDescriptor* pType = m_context.block.FindDataTypeInBlock(step.typeName);
    Chain chain = NewRecord(step, nSize, pType ? pType : &array, "no more handles!");
    if (chain)
        chain->bBitAddress = IsBitAddress(step.nIndexGroup, step.nIndexOffset);
    return chain;
}

bool PathParser::Flatten(const TypeDescriptor& array, DynamicShape& shape)
{
    const auto refuse = [&](const char* pComplaint) {
        Fail(OvxError::InvalidArrayIndex, pComplaint);
        return false;
    };

    const TypeDescriptor* pLevel = &array;
    do
    {
        for (const ArrayDimension& dimension : pLevel->Dimensions())
        {
            if (shape.nDimensions == shape.dimensions.size())
                return refuse("array dimensions to high!");
            const bool bDynamic = shape.nDimensions == 0 || dimension.elements == 0;
            if (bDynamic && shape.nDynamic != shape.nDimensions)
                return refuse("invalid array index!");
            shape.nDynamic += bDynamic;
            shape.dimensions[shape.nDimensions++] = dimension;
        }
        shape.elementName = pLevel->TypeName();
        pLevel = shape.elementName.starts_with(POINTER_PREFIX) ? nullptr : FindType(shape.elementName);
    } while (shape.nDynamic == shape.nDimensions && pLevel && pLevel->arrayDimensions > 0 &&
             pLevel->Dimensions()[0].elements == 0);
    if (shape.nDynamic > MAX_DYNAMIC_DIMENSIONS)
        return refuse("anysize array to much dimensions!");

    const TypeDescriptor* pElement = m_context.block.FindDataTypeInBlock(shape.elementName);
    uint64_t nRowSize = pElement ? BytesOfSize(*pElement, pElement->size) : GetIecTypeSize(shape.elementName);
    for (size_t i = shape.nDynamic; i < shape.nDimensions && nRowSize <= UINT32_MAX; ++i)
        nRowSize *= shape.dimensions[i].elements;
    shape.nRowSize = uint32_t(nRowSize);
    return nRowSize != 0 && nRowSize <= UINT32_MAX;
}

Chain PathParser::ParseDynamicArray(ParseStep step, const TypeDescriptor& array)
{
    DynamicShape shape;
    if (!Flatten(array, shape))
        return {};

    // With no count to spread over a cycle, a time index stays on the first element.
    std::array<uint32_t, MAX_FLATTENED_DIMENSIONS> indices{};
    size_t nCount = SkipTimeIndex(step.rest, array) ? 1 : ReadIndices(step.rest, array, indices);
    if (nCount == 0)
        return {};
    for (; nCount < shape.nDimensions && !step.rest.empty(); ++nCount)
    {
        Skip(step.rest, '[');
        if (!ReadIndex(step.rest, shape.dimensions[nCount], indices[nCount]) ||
            !(Skip(step.rest, ']') || Skip(step.rest, ',')))
            return {};
    }
    if (std::ranges::count(indices, NO_ELEMENT) != 0)
        return Fail(OvxError::InvalidArrayIndex, "invalid array index!");

    uint32_t nSize = shape.nRowSize;
    const size_t nFixed = nCount - std::min(nCount, shape.nDynamic);
    if (!SelectFixed(std::span(shape.dimensions).subspan(shape.nDynamic, nFixed),
                     std::span(indices).subspan(shape.nDynamic, nFixed), nSize, step.nIndexOffset))
        return {};

    step.nFlags &= ~uint32_t(TypeFlag::DynamicArray);
    step.typeName = nCount == shape.nDimensions      ? shape.elementName
                    : nCount < array.arrayDimensions ? SubArrayName(array, nCount)
                                                     : array.TypeName();
    Chain chain = ParseElement(step, array, nSize);
    if (!chain)
        return {};
    if (HasDynamicIndices(chain.get()))
        return Fail(OvxError::OutOfRange, "double anysize array detected!");
    for (size_t i = 0; i < shape.nDynamic; ++i)
        chain->dynamicIndices[i] = i < nCount ? indices[i] : DynamicSymbolRecord::WHOLE_DIMENSION;
    chain->nDynamicIndices = uint32_t(shape.nDynamic);
    chain->nElementSize = shape.nRowSize;
    return chain;
}

} // namespace km
