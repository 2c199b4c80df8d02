#include "Ovx/watch/symbols/EntryCheck.h"

#include "Ovx/watch/symbols/SymbolTable.h"

#include <algorithm>

// Each `Take` function moves a reader past one thing and tells whether that was whole.

namespace km
{
namespace
{

template <class Take>
bool TakeEach(ByteReader& in, uint32_t nCount, Take take)
{
    for (uint32_t i = 0; i < nCount; ++i)
        if (!take(in))
            return false;
    return in.Ok();
}

/// A reader that is confined to the next entry, which begins with its length.
ByteReader EnterEntry(ByteReader& in)
{
    return ByteReader(in.Bytes(ByteReader(in).U32()));
}

bool TakeTexts(ByteReader& in, std::initializer_list<uint32_t> lengths)
{
    for (const uint32_t nLength : lengths)
    {
        in.Bytes(nLength);
        if (in.U8() != 0)
            return false;
    }
    return in.Ok();
}

bool TakeAttribute(ByteReader& in)
{
    const auto attribute = in.Read<DescriptorAttribute>();
    return TakeTexts(in, {attribute.nameLength, attribute.valueLength});
}

bool TakeEnumValue(ByteReader& in, uint32_t nValueSize)
{
    const bool bNamed = TakeTexts(in, {in.U8()});
    in.Bytes(nValueSize);
    return bNamed && in.Ok();
}

bool TakeParameter(ByteReader& parent)
{
    ByteReader in = EnterEntry(parent);
    const auto parameter = in.Read<ParameterDescriptor>();
    // The type name has no length of its own.
    return TakeTexts(in, {parameter.nameLength}) && TextOf(in.Rest()).find('\0') != std::string_view::npos;
}

bool TakeMethod(ByteReader& parent)
{
    ByteReader in = EnterEntry(parent);
    const auto method = in.Read<MethodDescriptor>();
    return TakeTexts(in, {method.nameLength, method.returnTypeLength, method.commentLength}) &&
           TakeEach(in, method.parameterCount, TakeParameter);
}

bool TakeSymbol(ByteReader& parent)
{
    ByteReader in = EnterEntry(parent);
    const auto symbol = in.Read<SymbolDescriptor>();
    if (!TakeTexts(in, {symbol.nameLength, symbol.typeNameLength, symbol.commentLength}))
        return false;
    if (symbol.Has(SymbolFlag::TypeGuid))
        in.Bytes(sizeof(GUID));
    return symbol.Has(SymbolFlag::Attributes) ? TakeEach(in, in.U16(), TakeAttribute) : in.Ok();
}

bool TakeOptionalParts(ByteReader& in, const TypeDescriptor& type)
{
    const auto takeBlock = [&](TypeFlag flag, auto take) {
        return !type.Has(flag) || TakeEach(in, in.U16(), take);
    };

    if (type.Has(TypeFlag::TypeGuid))
        in.Bytes(sizeof(GUID));
    if (type.Has(TypeFlag::CopyMask))
        in.Bytes(type.size);
    return in.Ok() && takeBlock(TypeFlag::Methods, TakeMethod) &&
           takeBlock(TypeFlag::Attributes, TakeAttribute) &&
           takeBlock(TypeFlag::EnumValues,
                     [&](ByteReader& values) { return TakeEnumValue(values, type.size); });
}

/// A property and a member that stands for its owner have no storage in the structure.
bool HasStorage(const TypeDescriptor& item)
{
    return !item.Has(TypeFlag::Property) && !item.Has(TypeFlag::OwnerRedirect);
}

/// A member's handle adds its offset to its structure's address, so its storage must end within the
/// structure.
bool LiesInside(const TypeDescriptor& item, const TypeDescriptor& owner)
{
    return !HasStorage(item) || BitsOf(item, uint64_t(item.offs) + item.size) <= BitsOf(owner, owner.size);
}

/// `pOwner` is null for a type, and the structure for a member. Each entry takes its bytes, so only the
/// nesting of members needs a bound.
bool TakeType(ByteReader& parent, TypeWalk& walk, const TypeDescriptor* pOwner)
{
    ByteReader in = EnterEntry(parent);
    const auto type = in.Read<TypeDescriptor>();
    const TypeWalk::Level level(walk);
    if (!level || (pOwner && !LiesInside(type, *pOwner)) ||
        !TakeTexts(in, {type.nameLength, type.typeNameLength, type.commentLength}))
        return false;
    in.Bytes(type.arrayDimensions * sizeof(ArrayDimension));
    return TakeEach(in, type.subItemCount, [&](ByteReader& items) { return TakeType(items, walk, &type); }) &&
           TakeOptionalParts(in, type);
}

template <class Take>
EntryCheck CheckEntries(Bytes entries, uint32_t nCount, Take take)
{
    ByteReader in(entries);
    if (!TakeEach(in, nCount, take))
        return EntryCheck::Broken;
    return in.Rest().empty() ? EntryCheck::Whole : EntryCheck::BytesLeft;
}

/// Whether values of the type that `typeName` names, one per element of `dimensions`, fit in `nRoomBits`. A
/// path goes on into a type that has members or elements by that type's own layout; one that has none ends
/// the path with the place's own size, as does a type that the table does not know.
bool Holds(const SymbolTable& table, uint64_t nRoomBits, std::span<const ArrayDimension> dimensions,
           std::string_view typeName, const TypeDescriptor* pSelf)
{
    const TypeElement* pFound = typeName.empty() ? nullptr : table.LookupDataType(typeName, true);
    const TypeDescriptor* pType = pFound ? pFound->pEntry : nullptr;
    // A dynamic dimension has as many elements as memory holds.
    if (!pType || pType == pSelf || (pType->subItemCount == 0 && pType->arrayDimensions == 0) ||
        std::ranges::any_of(dimensions, [](const ArrayDimension& d) { return d.elements == 0; }))
        return true;

    uint64_t nNeeded = BitsOf(*pType, pType->size);
    for (const ArrayDimension& dimension : dimensions)
    {
        if (nNeeded != 0 && dimension.elements > nRoomBits / nNeeded)
            return false;
        nNeeded *= dimension.elements;
    }
    return nNeeded <= nRoomBits;
}

bool Holds(const SymbolTable& table, const TypeDescriptor& place)
{
    return Holds(table, BitsOf(place, place.size), place.Dimensions(), place.TypeName(), &place);
}

bool HoldsItsParts(const SymbolTable& table, const TypeDescriptor& type)
{
    if (type.arrayDimensions != 0 && !Holds(table, type))
        return false;
    for (const TypeDescriptor& item : type.SubItems())
        if (HasStorage(item) && !Holds(table, item))
            return false;
    return true;
}

} // namespace

bool CheckPlacedTypes(const SymbolTable& table)
{
    return std::ranges::all_of(table.Types(),
                               [&](const TypeElement& type) { return HoldsItsParts(table, *type.pEntry); });
}

EntryCheck CheckSymbolEntries(Bytes entries, uint32_t nCount)
{
    return CheckEntries(entries, nCount, TakeSymbol);
}

EntryCheck CheckTypeEntries(Bytes entries, uint32_t nCount)
{
    return CheckEntries(entries, nCount, [](ByteReader& in) {
        TypeWalk walk;
        return TakeType(in, walk, nullptr);
    });
}

} // namespace km
