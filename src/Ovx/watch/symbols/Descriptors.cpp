#include "Ovx/watch/symbols/Descriptors.h"

namespace km
{
namespace
{

/// What follows the last text of an entry, and its NUL.
const uint8_t* Behind(std::string_view text)
{
    return BytesOfText(text).data() + text.size() + 1;
}

template <class Entry>
const uint8_t* Behind(const EntryList<Entry>& entries)
{
    const Bytes bytes = entries.AsBytes();
    return bytes.data() + bytes.size();
}

/// The entries of a block that begins with their count.
template <class Entry>
EntryList<Entry> CountedList(const uint8_t* pBlock)
{
    return pBlock ? EntryList<Entry>(pBlock + sizeof(uint16_t), Load<uint16_t>(pBlock)) : EntryList<Entry>();
}

/// Where the optional part that a flag announces begins; null when it is absent. The parts lie in the order
/// of their flags.
const uint8_t* FindPart(const TypeDescriptor& type, TypeFlag part)
{
    if (!type.Has(part))
        return nullptr;
    const auto liesInFront = [&](TypeFlag other) { return other < part && type.Has(other); };

    const uint8_t* pPlace = Behind(type.SubItems());
    if (liesInFront(TypeFlag::TypeGuid))
        pPlace += sizeof(GUID);
    if (liesInFront(TypeFlag::CopyMask))
        pPlace += type.size;
    if (liesInFront(TypeFlag::Methods))
        pPlace = Behind(CountedList<MethodDescriptor>(pPlace));
    if (liesInFront(TypeFlag::Attributes))
        pPlace = Behind(CountedList<DescriptorAttribute>(pPlace));
    return pPlace;
}

} // namespace

EntryList<ParameterDescriptor> MethodDescriptor::Parameters() const
{
    return {Behind(TextBehind(this, nameLength + returnTypeLength + 2, commentLength)), parameterCount};
}

std::span<const ArrayDimension> TypeDescriptor::Dimensions() const
{
    return {reinterpret_cast<const ArrayDimension*>(Behind(Comment())), size_t(arrayDimensions)};
}

EntryList<TypeDescriptor> TypeDescriptor::SubItems() const
{
    return {Behind(Comment()) + Dimensions().size_bytes(), subItemCount};
}

std::optional<EnumValueList::Value> EnumValueList::At(uint32_t nIndex) const
{
    const uint8_t* pPlace = m_pFirst;
    for (uint32_t i = 0; i < m_nCount; ++i)
    {
        const std::string_view name = TextOf({pPlace + 1, size_t(*pPlace)});
        if (i == nIndex)
            return Value{name, {Behind(name), m_nValueSize}};
        pPlace = Behind(name) + m_nValueSize;
    }
    return std::nullopt;
}

GUID GetSymbolTypeGuid(const SymbolDescriptor& symbol)
{
    return symbol.Has(SymbolFlag::TypeGuid) ? Load<GUID>(Behind(symbol.Comment())) : GUID{};
}

void SetSymbolTypeGuid(SymbolDescriptor& symbol, const GUID& guid)
{
    if (symbol.Has(SymbolFlag::TypeGuid))
        Store(const_cast<uint8_t*>(Behind(symbol.Comment())), guid);
}

EntryList<DescriptorAttribute> GetSymbolAttributes(const SymbolDescriptor& symbol)
{
    if (!symbol.Has(SymbolFlag::Attributes))
        return {};
    const size_t nGuidSize = symbol.Has(SymbolFlag::TypeGuid) ? sizeof(GUID) : 0;
    return CountedList<DescriptorAttribute>(Behind(symbol.Comment()) + nGuidSize);
}

GUID GetTypeGuid(const TypeDescriptor& type)
{
    const uint8_t* pGuid = FindPart(type, TypeFlag::TypeGuid);
    return pGuid ? Load<GUID>(pGuid) : GUID{};
}

void SetTypeGuid(TypeDescriptor& type, const GUID& guid)
{
    if (const uint8_t* pGuid = FindPart(type, TypeFlag::TypeGuid))
        Store(const_cast<uint8_t*>(pGuid), guid);
}

Bytes GetTypeCopyMask(const TypeDescriptor& type)
{
    const uint8_t* pMask = FindPart(type, TypeFlag::CopyMask);
    return pMask ? Bytes(pMask, size_t(type.size)) : Bytes();
}

EntryList<MethodDescriptor> GetTypeMethods(const TypeDescriptor& type)
{
    return CountedList<MethodDescriptor>(FindPart(type, TypeFlag::Methods));
}

EntryList<DescriptorAttribute> GetTypeAttributes(const TypeDescriptor& type)
{
    return CountedList<DescriptorAttribute>(FindPart(type, TypeFlag::Attributes));
}

EnumValueList GetTypeEnumValues(const TypeDescriptor& type)
{
    const uint8_t* pBlock = FindPart(type, TypeFlag::EnumValues);
    return pBlock ? EnumValueList(pBlock + sizeof(uint16_t), Load<uint16_t>(pBlock), type.size)
                  : EnumValueList();
}

} // namespace km
