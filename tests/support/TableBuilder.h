#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The bytes of a symbol download, written field by field. Nothing here comes from the code under test.
namespace km::table
{

constexpr uint32_t POINTER_SIZE = sizeof(void*);
constexpr uint32_t OTHER_TYPE = 65;

using RawGuid = std::array<uint8_t, 16>;

/// Little-endian bytes: `Blob().U32(7).Text("x")`.
struct Blob : std::vector<uint8_t>
{
    using vector::vector;

    Blob& Number(uint64_t nValue, size_t nSize)
    {
        for (size_t i = 0; i < nSize; ++i, nValue >>= 8)
            push_back(uint8_t(nValue));
        return *this;
    }

    Blob& U8(uint64_t nValue) { return Number(nValue, 1); }
    Blob& U16(uint64_t nValue) { return Number(nValue, 2); }
    Blob& U32(uint64_t nValue) { return Number(nValue, 4); }
    Blob& Zeros(size_t nSize) { return Number(0, nSize); }
    /// With its NUL.
    Blob& Text(const std::string& text) { return Append(text).U8(0); }

    template <class Range>
    Blob& Append(const Range& bytes)
    {
        for (const auto byte : bytes)
            push_back(uint8_t(byte));
        return *this;
    }

    template <class Entry>
    Blob& Entries(const std::vector<Entry>& entries)
    {
        for (const Entry& entry : entries)
            Append(entry.Encode());
        return *this;
    }

    /// A list behind its count, or nothing for an empty one.
    template <class Entry>
    Blob& Block(const std::vector<Entry>& entries)
    {
        return entries.empty() ? *this : U16(entries.size()).Entries(entries);
    }

    /// These bytes behind the length of the whole.
    Blob AsEntry() const { return Blob().U32(size() + 4).Append(*this); }
};

struct Attribute
{
    std::string name;
    std::string value;

    Blob Encode() const { return Blob().U8(name.size()).U8(value.size()).Text(name).Text(value); }
};

struct Dimension
{
    int32_t nLower;
    uint32_t nCount; ///< 0 for a dynamic one.

    Blob Encode() const { return Blob().U32(uint32_t(nLower)).U32(nCount); }
};

struct EnumValue
{
    std::string name;
    uint64_t nValue;
};

struct Parameter
{
    std::string name;
    std::string type;
    uint32_t nSize = 0; ///< Also its alignment.
    uint32_t nFlags = 0x1;
    uint16_t nLengthIs = 0;
    uint32_t nCode = OTHER_TYPE;

    Blob Encode() const
    {
        Blob out;
        out.U32(nSize).U32(nSize).U32(nCode).U32(nFlags).Zeros(20);
        out.U16(nLengthIs).U16(name.size()).U16(type.size()).U16(0);
        return out.Text(name).Text(type).Text("").AsEntry();
    }
};

struct Method
{
    std::string name{};
    uint32_t nSlot = 0;
    std::string returnType{};
    uint32_t nReturnSize = 0; ///< Also its alignment.
    std::vector<Parameter> parameters{};
    uint32_t nFlags = 0x1;
    uint32_t nReturnCode = OTHER_TYPE;

    Blob Encode() const
    {
        Blob out;
        out.U32(1).U32(nSlot).U32(nReturnSize).U32(nReturnSize).Zeros(20).U32(nReturnCode).U32(nFlags);
        out.U16(name.size()).U16(returnType.size()).U16(0).U16(parameters.size());
        return out.Text(name).Text(returnType).Text("").Entries(parameters).AsEntry();
    }
};

/// A type or a member. The flags of the optional parts are added for those that it has.
struct Type
{
    std::string name{};
    std::string base{};
    uint32_t nSize = 0;
    uint32_t nOffset = 0;
    uint32_t nFlags = 0x1;
    uint32_t nCode = OTHER_TYPE;
    std::vector<Dimension> dimensions{};
    std::vector<Type> members{};
    std::vector<Method> methods{};
    std::vector<Attribute> attributes{};
    std::vector<EnumValue> enumValues{};
    std::vector<uint8_t> copyMask{};
    std::optional<RawGuid> guid{};
    std::string comment{};
    uint16_t nSelector = 0;

    Blob Encode() const
    {
        Blob out;
        out.U32(1).U16(0).U16(nSelector).U32(0).U32(nSize).U32(nOffset).U32(nCode);
        out.U32(nFlags | (guid ? 0x80 : 0) | (copyMask.empty() ? 0 : 0x200) | (methods.empty() ? 0 : 0x800) |
                (attributes.empty() ? 0 : 0x1000) | (enumValues.empty() ? 0 : 0x2000));
        out.U16(name.size()).U16(base.size()).U16(comment.size()).U16(dimensions.size()).U16(members.size());
        out.Text(name).Text(base).Text(comment).Entries(dimensions).Entries(members);
        if (guid)
            out.Append(*guid);
        out.Append(copyMask).Block(methods).Block(attributes);
        if (!enumValues.empty())
            out.U16(enumValues.size());
        for (const EnumValue& value : enumValues)
            out.U8(value.name.size()).Text(value.name).Number(value.nValue, nSize);
        return out.AsEntry();
    }
};

struct Symbol
{
    std::string name{};
    std::string type{};
    uint32_t nGroup = 0;
    uint32_t nOffset = 0;
    uint32_t nSize = 0;
    uint16_t nFlags = 0;
    uint32_t nCode = OTHER_TYPE;
    std::vector<Attribute> attributes{};
    std::optional<RawGuid> guid{};
    std::string comment{};

    Blob Encode() const
    {
        Blob out;
        out.U32(nGroup).U32(nOffset).U32(nSize).U32(nCode);
        out.U16(nFlags | (guid ? 0x8 : 0) | (attributes.empty() ? 0 : 0x1000)).U16(0);
        out.U16(name.size()).U16(type.size()).U16(comment.size()).Text(name).Text(type).Text(comment);
        if (guid)
            out.Append(*guid);
        return out.Block(attributes).AsEntry();
    }
};

inline Type Elementary(std::string name, uint32_t nSize, uint32_t nCode)
{
    return {.name = name, .nSize = nSize, .nCode = nCode};
}

inline Type Member(std::string name, std::string type, uint32_t nOffset, uint32_t nSize, uint32_t nFlags = 0)
{
    return {name, type, nSize, nOffset, nFlags | 0x2};
}

inline Type Struct(std::string name, uint32_t nSize, std::vector<Type> members,
                   std::vector<Method> methods = {})
{
    return {.name = name, .nSize = nSize, .members = members, .methods = methods};
}

/// `nSize` is that of the whole array.
inline Type Array(std::string name, std::string element, uint32_t nSize, std::vector<Dimension> dimensions,
                  uint32_t nFlags = 0)
{
    return {name, element, nSize, 0, nFlags | 0x1, OTHER_TYPE, dimensions};
}

inline Type PointerTo(const std::string& target)
{
    return {"POINTER TO " + target, target, POINTER_SIZE};
}

inline Type ReferenceTo(const std::string& target)
{
    return {"REFERENCE TO " + target, target, POINTER_SIZE};
}

struct Table
{
    std::vector<Symbol> symbols{};
    std::vector<Type> types{};
    uint32_t nCapacity = 256;
    uint32_t nFlags = 0;

    Blob SymbolBytes() const { return Blob().Entries(symbols); }
    Blob TypeBytes() const { return Blob().Entries(types); }

    /// For index group 0xF00D.
    Blob Download() const { return Counts().U32(nFlags).Append(SymbolBytes()).Append(TypeBytes()); }

    /// For index group 0xF01C.
    Blob DownloadV3(uint32_t nStoredWord = 0, const RawGuid& guid = {}) const
    {
        Blob out;
        out.U8(3).U8(0).U16(64).Append(Counts()).U32(nStoredWord).U32(nFlags).Zeros(16).Append(guid);
        return out.Append(SymbolBytes()).Append(TypeBytes());
    }

    Blob Counts() const
    {
        Blob out;
        out.U32(symbols.size()).U32(SymbolBytes().size()).U32(types.size()).U32(TypeBytes().size());
        return out.U32(nCapacity);
    }
};

} // namespace km::table
