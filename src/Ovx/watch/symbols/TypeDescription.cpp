#include "Ovx/watch/symbols/TypeDescription.h"

#include "Ovx/watch/symbols/NameText.h"

namespace km
{
namespace
{

constexpr uint32_t ENTRY_VERSION = 1;
constexpr size_t FIRST_COLLECTION_SIZE = 32;
constexpr uint32_t OPTIONAL_PARTS = uint32_t(TypeFlag::TypeGuid) | uint32_t(TypeFlag::CopyMask) |
                                    uint32_t(TypeFlag::Methods) | uint32_t(TypeFlag::Attributes) |
                                    uint32_t(TypeFlag::EnumValues);

/// As much of a text as a length byte can count.
std::string_view ShortText(const char* pText)
{
    return TextOrEmpty(pText).substr(0, UINT8_MAX);
}

uint32_t GetEnumBlockSize(DescriptionEnumItems items, uint32_t nValueSize)
{
    size_t nSize = items.empty() ? 0 : sizeof(uint16_t);
    for (const DescriptionEnumItem& item : items)
        nSize += ShortText(item.pName).size() + 2 + nValueSize;
    return uint32_t(nSize);
}

void WriteEnumBlock(ByteWriter& out, DescriptionEnumItems items, uint32_t nValueSize)
{
    if (!items.empty())
        out.U16(uint16_t(items.size()));
    for (const DescriptionEnumItem& item : items)
    {
        const std::string_view name = ShortText(item.pName);
        out.U8(uint8_t(name.size())).Text(name);
        for (uint32_t i = 0, nRest = item.nValue; i < nValueSize; ++i, nRest >>= 8)
            out.U8(uint8_t(nRest));
    }
}

} // namespace

uint32_t GetAttributeBlockSize(DescriptionAttributes attributes)
{
    size_t nSize = attributes.empty() ? 0 : sizeof(uint16_t);
    for (const auto& [pName, pValue] : attributes)
        nSize += sizeof(DescriptorAttribute) + ShortText(pName).size() + ShortText(pValue).size() + 2;
    return uint32_t(nSize);
}

void WriteAttributeBlock(ByteWriter& out, DescriptionAttributes attributes)
{
    if (!attributes.empty())
        out.U16(uint16_t(attributes.size()));
    for (const DescriptionAttribute& attribute : attributes)
    {
        const std::string_view name = ShortText(attribute.pName);
        const std::string_view value = ShortText(attribute.pValue);
        out.U8(uint8_t(name.size())).U8(uint8_t(value.size())).Text(name).Text(value);
    }
}

void TypeCollection::Collect(const CDataTypeDescription& type, bool bSkipElementary)
{
    if (bSkipElementary && type.IsElementary())
        return;
    m_bComplete = m_bComplete && !type.HasLostName() && MakeRoom();
    if (!m_bComplete)
        return;

    auto* const pEnd = m_types.begin() + m_nCount;
    auto* const pPlace = std::partition_point(m_types.begin(), pEnd, [&](const CDataTypeDescription* pType) {
        return CompareNames(pType->Name(), type.Name()) < 0;
    });
    if (pPlace != pEnd && IsSameName((*pPlace)->Name(), type.Name()))
        return;
    std::copy_backward(pPlace, pEnd, pEnd + 1);
    *pPlace = &type;
    ++m_nCount;
    type.CollectReferencedTypes(*this, bSkipElementary);
}

bool TypeCollection::MakeRoom()
{
    if (m_nCount < m_types.size())
        return true;
    OsArray<const CDataTypeDescription*> larger;
    if (!larger.Allocate(std::max(2 * m_nCount, FIRST_COLLECTION_SIZE)))
        return false;
    std::copy(m_types.begin(), m_types.end(), larger.begin());
    m_types = std::move(larger);
    return true;
}

CDataTypeDescription::CDataTypeDescription(const char* pName, const char* pTypeName, uint32_t nSize,
                                           DataTypeCode dataType, const GUID& guid, uint32_t nFlags,
                                           const char* pComment)
    : m_nFlags((nFlags & ~OPTIONAL_PARTS) | uint32_t(TypeFlag::DataType)), m_name(TextOrEmpty(pName)),
      m_typeName(TextOrEmpty(pTypeName)), m_comment(TextOrEmpty(pComment)), m_nSize(nSize),
      m_dataType(dataType)
{
    SetGuid(guid);
}

void CDataTypeDescription::SetGuid(const GUID& guid)
{
    m_guid = guid;
    if (guid != GUID{})
        m_nFlags |= uint32_t(TypeFlag::TypeGuid);
}

void CDataTypeDescription::GenerateName(std::string_view prefix)
{
    const size_t nLength = prefix.size() + m_typeName.size();
    m_bLostName = !m_generatedName.Allocate(nLength + 1);
    if (m_bLostName)
        return;
    std::ranges::copy(m_typeName, std::ranges::copy(prefix, m_generatedName.begin()).out);
    m_name = {m_generatedName.data(), nLength};
}

uint32_t CDataTypeDescription::GetEntrySize() const
{
    const size_t nTexts = m_name.size() + m_typeName.size() + m_comment.size() + 3;
    return uint32_t(sizeof(TypeDescriptor) + nTexts + (Has(TypeFlag::TypeGuid) ? sizeof(GUID) : 0)) +
           GetAttributeBlockSize(m_attributes) + GetEnumBlockSize(m_enumItems, m_nSize);
}

uint32_t CDataTypeDescription::WriteEntry(MutableBytes destination) const
{
    TypeDescriptor entry{
        .entryLength = GetEntrySize(),
        .version = ENTRY_VERSION,
        .size = m_nSize,
        .offs = m_nOffset,
        .dataType = m_dataType,
        .flags = m_nFlags | (m_attributes.empty() ? 0 : uint32_t(TypeFlag::Attributes)) |
                 (m_enumItems.empty() ? 0 : uint32_t(TypeFlag::EnumValues)),
        .nameLength = uint16_t(m_name.size()),
        .typeNameLength = uint16_t(m_typeName.size()),
        .commentLength = uint16_t(m_comment.size()),
    };

    ByteWriter out(destination);
    ByteWriter fixedPart(out.Reserve(sizeof(entry)));
    out.Text(m_name).Text(m_typeName).Text(m_comment);
    AppendTypeGuid(entry, out);
    WriteAttributeBlock(out, m_attributes);
    WriteEnumBlock(out, m_enumItems, m_nSize);
    fixedPart.Write(entry);
    return entry.Length();
}

void CDataTypeDescription::AppendTypeGuid(TypeDescriptor& /*entry*/, ByteWriter& out) const
{
    if (Has(TypeFlag::TypeGuid))
        out.Write(m_guid);
}

} // namespace km
