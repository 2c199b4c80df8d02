/*
 * Builds a symbol entry from loose values: `TakeFrom` fills in what a type can supply and leaves
 * address, names and persistence to the caller, then `Length` gives the size of the buffer that
 * `Write` fills. The draft must stay unchanged between those two calls.
 */
#include "Ovx/watch/symbols/SymbolDraft.h"

namespace km
{

void SymbolDraft::TakeFrom(const TypeDescriptor& type)
{
    dataType = type.dataType;
    comment = type.Comment();
    // A type without a GUID also clears one taken over earlier.
    typeGuid = type.Has(TypeFlag::TypeGuid) ? std::optional(GetTypeGuid(type)) : std::nullopt;
    attributes = GetTypeAttributes(type);
}

uint32_t SymbolDraft::Length() const
{
    const size_t nTexts = name.size() + typeName.size() + comment.size() + 3;
    // The attributes are preceded by a 16-bit count, which is left out together with them when
    // there are none.
    const size_t nAttributes = attributes.empty() ? 0 : sizeof(uint16_t) + attributes.AsBytes().size();
    return uint32_t(sizeof(SymbolDescriptor) + nTexts + (typeGuid ? sizeof(GUID) : 0) + nAttributes);
}

void SymbolDraft::Write(MutableBytes entry) const
{
    const auto flagIf = [](bool bSet, SymbolFlag flag) { return bSet ? uint16_t(flag) : 0; };
    // The GUID and attribute flags are derived from the draft's contents, so they match what is
    // written below.
    const auto nFlags = uint16_t(flagIf(bPersistent, SymbolFlag::Persistent) |
                                 flagIf(typeGuid.has_value(), SymbolFlag::TypeGuid) |
                                 flagIf(!attributes.empty(), SymbolFlag::Attributes));

    ByteWriter out(entry);
    out.Write(SymbolDescriptor{Length(), address.nIndexGroup, address.nIndexOffset, address.nSize, dataType,
                               nFlags, 0, uint16_t(name.size()), uint16_t(typeName.size()),
                               uint16_t(comment.size())});
    out.Text(name).Text(typeName).Text(comment);
    if (typeGuid)
        out.Write(*typeGuid);
    if (!attributes.empty())
        out.U16(uint16_t(attributes.size())).Bytes(attributes.AsBytes());
}

} // namespace km
