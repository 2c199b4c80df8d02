#include "Ovx/watch/symbols/TypeDescriptionKinds.h"

#include <cstdio>

namespace km
{
namespace
{

struct ArrayCode
{
    uint8_t nElement;
    uint8_t nArray;
};

constexpr ArrayCode ARRAY_CODES[] = {{1, 3},   {2, 9},   {3, 8},   {4, 4},  {5, 11},  {6, 10},
                                     {7, 5},   {8, 13},  {9, 12},  {10, 6}, {11, 15}, {12, 14},
                                     {13, 23}, {14, 24}, {16, 32}, {48, 33}};

GUID SyntheticArrayGuid(uint8_t nArrayCode, uint32_t nCount)
{
    GUID guid = SyntheticTypeGuid(0);
    guid.Data4[3] = nArrayCode;
    for (uint32_t i = 7, nRest = nCount - 1; i > 3; --i, nRest >>= 8)
        guid.Data4[i] = uint8_t(nRest);
    return guid;
}

uint32_t SumOfSizes(std::span<const CMemberDescription> members)
{
    uint32_t nSize = 0;
    for (const CMemberDescription& member : members)
        nSize += member.Size();
    return nSize;
}

uint32_t ArraySize(uint32_t nElementSize, std::span<const ArrayDimension> dimensions)
{
    for (const ArrayDimension& dimension : dimensions)
        nElementSize *= dimension.elements;
    return nElementSize;
}

} // namespace

CElementaryTypeDescription::CElementaryTypeDescription(const char* pName, uint32_t nSize,
                                                       DataTypeCode dataType, uint8_t nGuidCode,
                                                       const GUID& guid, uint32_t nFlags,
                                                       const char* pComment)
    : CDataTypeDescription(pName, "", nSize, dataType, nGuidCode ? SyntheticTypeGuid(nGuidCode) : guid,
                           nFlags, pComment)
{
}

BasedDescription::BasedDescription(const char* pName, const CDataTypeDescription& element, uint32_t nSize,
                                   const GUID& guid, uint32_t nFlags, const char* pComment)
    : CDataTypeDescription(pName, element.Name().data(), nSize, element.DataType(), guid, nFlags, pComment),
      m_element(element)
{
}

CDataItemDescription::CDataItemDescription(const char* pName, const CDataTypeDescription& element,
                                           uint32_t nFlags, const char* pComment,
                                           DescriptionAttributes attributes, DescriptionEnumItems enumItems)
    : BasedDescription(pName, element, element.Size(), element.Guid(), nFlags, pComment)
{
    m_nFlags = uint32_t(TypeFlag::DataType) | uint32_t(TypeFlag::DataItem);
    CDataTypeDescription::SetAttributes(attributes);
    CDataTypeDescription::SetEnumItems(enumItems);
}

CMemberDescription::CMemberDescription(const char* pName, const CDataTypeDescription& element,
                                       uint32_t nOffset, uint32_t nFlags, const char* pComment,
                                       DescriptionAttributes attributes, DescriptionEnumItems enumItems)
    : CDataItemDescription(pName, element, nFlags, pComment, attributes, enumItems)
{
    m_nOffset = nOffset;
}

CStructDescription::CStructDescription(const char* pName, const GUID& guid,
                                       std::span<const CMemberDescription> members, uint32_t nSize,
                                       uint32_t nFlags, const char* pComment,
                                       DescriptionAttributes attributes)
    : CDataTypeDescription(pName, "", nSize ? nSize : SumOfSizes(members), DataTypeCode::Other, guid, nFlags,
                           pComment),
      m_members(members)
{
    CDataTypeDescription::SetAttributes(attributes);
}

uint32_t CStructDescription::GetEntrySize() const
{
    uint32_t nSize = CDataTypeDescription::GetEntrySize();
    for (const CMemberDescription& member : m_members)
        nSize += member.GetEntrySize();
    return nSize;
}

void CStructDescription::CollectReferencedTypes(TypeCollection& types, bool bSkipElementary) const
{
    for (const CMemberDescription& member : m_members)
        member.CollectReferencedTypes(types, bSkipElementary);
}

void CStructDescription::AppendTypeGuid(TypeDescriptor& entry, ByteWriter& out) const
{
    entry.subItemCount = uint16_t(m_members.size());
    for (const CMemberDescription& member : m_members)
        member.WriteEntry(out.Reserve(member.GetEntrySize()));
    CDataTypeDescription::AppendTypeGuid(entry, out);
}

template <size_t RANK>
ArrayDescriptionOf<RANK>::ArrayDescriptionOf(const char* pName, const CDataTypeDescription& element,
                                             const std::array<ArrayDimension, RANK>& dimensions,
                                             const GUID& guid, uint32_t nFlags, const char* pComment)
    : BasedDescription(pName, element, ArraySize(element.Size(), dimensions), guid, nFlags, pComment),
      m_dimensions(dimensions)
{
    if (pName)
        return;
    char prefix[RANK * sizeof("ARRAY [-2147483648..-2147483649] OF ")];
    size_t nLength = 0;
    for (size_t i = 0; i < RANK; ++i)
    {
        const long long nLower = dimensions[i].lBound;
        nLength += std::snprintf(prefix + nLength, sizeof(prefix) - nLength, "%s%lld..%lld%s",
                                 i == 0 ? "ARRAY [" : "", nLower, nLower + dimensions[i].elements - 1,
                                 i + 1 == RANK ? "] OF " : ", ");
    }
    GenerateName(prefix);
}

template <size_t RANK>
uint32_t ArrayDescriptionOf<RANK>::GetEntrySize() const
{
    return CDataTypeDescription::GetEntrySize() + uint32_t(sizeof(m_dimensions));
}

template <size_t RANK>
void ArrayDescriptionOf<RANK>::AppendTypeGuid(TypeDescriptor& entry, ByteWriter& out) const
{
    entry.arrayDimensions = RANK;
    out.Write(m_dimensions);
    CDataTypeDescription::AppendTypeGuid(entry, out);
}

template class ArrayDescriptionOf<1>;
template class ArrayDescriptionOf<2>;

CArrayDescription::CArrayDescription(const char* pName, const CDataTypeDescription& element, uint32_t nCount,
                                     int32_t nLowerBound, const GUID& guid, uint32_t nFlags,
                                     const char* pComment)
    : ArrayDescriptionOf(pName, element, {{{nLowerBound, nCount}}}, guid, nFlags, pComment)
{
    CArrayDescription::DeriveArrayGuid();
}

void CArrayDescription::DeriveArrayGuid()
{
    // The whole GUID is compared: that of an array ends in a count, which is no element code.
    for (const ArrayCode& code : ARRAY_CODES)
    {
        if (Guid() == GUID{} && m_element.Guid() == SyntheticTypeGuid(code.nElement))
            SetGuid(SyntheticArrayGuid(code.nArray, m_dimensions[0].elements));
    }
}

CArray2Description::CArray2Description(const char* pName, const CDataTypeDescription& element,
                                       uint32_t nCount1, int32_t nLowerBound1, uint32_t nCount2,
                                       int32_t nLowerBound2, const GUID& guid, uint32_t nFlags,
                                       const char* pComment)
    : ArrayDescriptionOf(pName, element, {{{nLowerBound1, nCount1}, {nLowerBound2, nCount2}}}, guid, nFlags,
                         pComment)
{
}

} // namespace km
