#include "Ovx/watch/symbols/EntryCheck.h"

#include "Ovx/watch/symbols/SymbolServer.h"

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

bool TakeType(ByteReader& parent, uint32_t nDepth)
{
    ByteReader in = EnterEntry(parent);
    const auto type = in.Read<TypeDescriptor>();
    if (nDepth >= MAX_WALK_DEPTH ||
        !TakeTexts(in, {type.nameLength, type.typeNameLength, type.commentLength}))
        return false;
    in.Bytes(type.arrayDimensions * sizeof(ArrayDimension));
    return TakeEach(in, type.subItemCount, [&](ByteReader& items) { return TakeType(items, nDepth + 1); }) &&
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

} // namespace

EntryCheck CheckSymbolEntries(Bytes entries, uint32_t nCount)
{
    return CheckEntries(entries, nCount, TakeSymbol);
}

EntryCheck CheckTypeEntries(Bytes entries, uint32_t nCount)
{
    return CheckEntries(entries, nCount, [](ByteReader& in) { return TakeType(in, 0); });
}

} // namespace km
