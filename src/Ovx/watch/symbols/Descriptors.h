#pragma once

#include "Ovx/Bytes.h"
#include "kmfilter/Guid.h"

#include <optional>

// The entries of a symbol table, used where they lie. They are packed and of varying length, and their
// accessors trust them: entries from outside are checked first. Every text is followed by a NUL.

namespace km
{

enum class DataTypeCode : uint32_t
{
    None = 0,
    INT = 2,
    DINT = 3,
    REAL = 4,
    LREAL = 5,
    SINT = 16,
    USINT = 17,
    UINT = 18,
    UDINT = 19,
    LINT = 20,
    ULINT = 21,
    STRING = 30,
    WSTRING = 31,
    BOOL = 33,
    Other = 65,
};

enum class SymbolFlag : uint16_t
{
    Persistent = 0x1,
    Bit = 0x2, ///< The index offset addresses a single bit.
    Reference = 0x4,
    TypeGuid = 0x8,
    InterfacePointer = 0x10,
    ReadOnly = 0x20,
    HostObject = 0x40, ///< An object that the hosting runtime finds by the type GUID.
    DotSelectsMethods = 0x80,
    Attributes = 0x1000,
    NotRestoredFromMemory = 0x4000,
};

enum class TypeFlag : uint32_t
{
    DataType = 0x1,
    DataItem = 0x2,
    Reference = 0x4,
    DotSelectsMethods = 0x8,
    Bits = 0x20, ///< Size and offset count bits.
    Property = 0x40,
    TypeGuid = 0x80,
    Persistent = 0x100,
    CopyMask = 0x200,
    InterfacePointer = 0x400, ///< A member is one; a type contains some.
    Methods = 0x800,
    Attributes = 0x1000,
    EnumValues = 0x2000,
    OwnerRedirect = 0x20000,
    NotRestored = 0x80000,
    DynamicArray = 0x100000,
    Marked = 0x200000,
    NotRestoredFromMemory = 0x400000,
};

enum class MethodFlag : uint32_t
{
    Callable = 0x1,
    WithoutLock = 0x2,
};

enum class ParameterFlag : uint32_t
{
    Input = 0x1,
    Output = 0x2,
    Sized = 0x4,
};

inline constexpr std::string_view POINTER_PREFIX = "POINTER TO ";
inline constexpr std::string_view REFERENCE_PREFIX = "REFERENCE TO ";

constexpr bool NamesPointerOrReference(std::string_view typeName)
{
    return typeName.starts_with(POINTER_PREFIX) || typeName.starts_with(REFERENCE_PREFIX);
}

/// The GUID of an elementary type, told apart by its last byte.
constexpr GUID SyntheticTypeGuid(uint8_t nCode)
{
    return {0x18071995, 0, 0, {0, 0, 0, 0, 0, 0, 0, nCode}};
}

// The types whose values are times, each on its own scale.
constexpr GUID TYPE_FILE_TIME = SyntheticTypeGuid(0x46);     ///< `TimeFile100ns`
constexpr GUID TYPE_NS_2000 = SyntheticTypeGuid(0x47);       ///< `TimeNs2000`
constexpr GUID TYPE_DATE_AND_TIME = SyntheticTypeGuid(0x4C); ///< `TimeUnix32`
constexpr GUID TYPE_DATE = SyntheticTypeGuid(0x4D);          ///< `TimeUnix32`

/// Entries that lie back to back, each as long as its `Length` says.
template <class Entry>
class EntryList
{
public:
    struct Iterator
    {
        const Entry& operator*() const { return *reinterpret_cast<const Entry*>(pPlace); }
        bool operator==(const Iterator& other) const { return nLeft == other.nLeft; }

        Iterator& operator++()
        {
            pPlace += (**this).Length();
            --nLeft;
            return *this;
        }

        const uint8_t* pPlace;
        uint32_t nLeft;
    };

    EntryList() = default;
    EntryList(const uint8_t* pFirst, uint32_t nCount) : m_first{pFirst, nCount} {}

    Iterator begin() const { return m_first; }
    Iterator end() const { return {}; }
    uint32_t size() const { return m_first.nLeft; }
    bool empty() const { return size() == 0; }

    /// Null past the last entry.
    const Entry* At(uint32_t nIndex) const
    {
        for (const Entry& entry : *this)
            if (nIndex-- == 0)
                return &entry;
        return nullptr;
    }

    /// All the entries, without any count in front of them.
    Bytes AsBytes() const
    {
        size_t nSize = 0;
        for (const Entry& entry : *this)
            nSize += entry.Length();
        return {m_first.pPlace, nSize};
    }

private:
    Iterator m_first{};
};

/// The text of `nLength` characters that begins `nSkipped` bytes behind an entry's fixed part.
template <class Entry>
std::string_view TextBehind(const Entry* pEntry, size_t nSkipped, size_t nLength)
{
    return {reinterpret_cast<const char*>(pEntry + 1) + nSkipped, nLength};
}

template <class Entry>
Bytes EntryBytes(const Entry& entry)
{
    return {reinterpret_cast<const uint8_t*>(&entry), entry.Length()};
}

#pragma pack(push, 1)

struct DescriptorAttribute
{
    uint8_t nameLength;
    uint8_t valueLength;

    uint32_t Length() const { return uint32_t{nameLength} + valueLength + 4; }
    std::string_view Name() const { return TextBehind(this, 0, nameLength); }
    std::string_view Value() const { return TextBehind(this, nameLength + 1, valueLength); }
};

/// A variable.
struct SymbolDescriptor
{
    uint32_t entryLength;
    uint32_t indexGroup;
    uint32_t indexOffset;
    uint32_t size;
    DataTypeCode dataType;
    uint16_t flags;
    uint16_t reserved = 0;
    uint16_t nameLength;
    uint16_t typeNameLength;
    uint16_t commentLength;

    uint32_t Length() const { return entryLength; }
    bool Has(SymbolFlag flag) const { return flags & uint16_t(flag); }
    std::string_view Name() const { return TextBehind(this, 0, nameLength); }
    std::string_view TypeName() const { return TextBehind(this, nameLength + 1, typeNameLength); }
    std::string_view Comment() const
    {
        return TextBehind(this, size_t{nameLength} + typeNameLength + 2, commentLength);
    }
};
static_assert(sizeof(SymbolDescriptor) == 30);

struct ArrayDimension
{
    int32_t lBound;
    uint32_t elements; ///< 0 for a dynamic dimension.
};

struct ParameterDescriptor
{
    uint32_t entryLength;
    uint32_t size; ///< Of one element, for a sized parameter.
    uint32_t alignSize;
    DataTypeCode dataType;
    uint32_t flags;
    uint8_t reserved[20];
    uint16_t lengthIs; ///< The parameter that holds the element count, counted from 1; 0 for none.
    uint16_t nameLength;
    uint8_t reserved2[4];

    uint32_t Length() const { return entryLength; }
    bool Has(ParameterFlag flag) const { return flags & uint32_t(flag); }
    uint32_t DimensionCount() const { return (flags >> 4) & 3; }
    std::string_view Name() const { return TextBehind(this, 0, nameLength); }
    std::string_view TypeName() const { return Name().data() + nameLength + 1; }
};
static_assert(sizeof(ParameterDescriptor) == 48);

struct MethodDescriptor
{
    uint32_t entryLength;
    uint32_t reserved;
    uint32_t slot; ///< In the object's function table.
    uint32_t returnSize;
    uint32_t returnAlignSize;
    uint8_t reserved2[20];
    DataTypeCode returnDataType;
    uint32_t methodFlags;
    uint16_t nameLength;
    uint16_t returnTypeLength;
    uint16_t commentLength;
    uint16_t parameterCount;

    uint32_t Length() const { return entryLength; }
    bool Has(MethodFlag flag) const { return methodFlags & uint32_t(flag); }
    std::string_view Name() const { return TextBehind(this, 0, nameLength); }
    std::string_view ReturnTypeName() const { return TextBehind(this, nameLength + 1, returnTypeLength); }
    EntryList<ParameterDescriptor> Parameters() const;
};
static_assert(sizeof(MethodDescriptor) == 56);

/// A data type, or a member of one.
struct TypeDescriptor
{
    uint32_t entryLength;
    uint32_t version;
    uint16_t position = 0; ///< Among its siblings, once a type with more than 3 members is indexed.
    uint16_t selector = 0; ///< What an object's method 1 is asked for to give this interface; 0 for none.
    uint32_t typeHashValue = 0;
    uint32_t size;
    uint32_t offs;
    DataTypeCode dataType;
    uint32_t flags;
    uint16_t nameLength;
    uint16_t typeNameLength;
    uint16_t commentLength;
    uint16_t arrayDimensions = 0;
    uint16_t subItemCount = 0;

    uint32_t Length() const { return entryLength; }
    bool Has(TypeFlag flag) const { return flags & uint32_t(flag); }
    std::string_view Name() const { return TextBehind(this, 0, nameLength); }
    /// The type that this one is based on: of the alias, the member or the array's elements.
    std::string_view TypeName() const { return TextBehind(this, nameLength + 1, typeNameLength); }
    std::string_view Comment() const
    {
        return TextBehind(this, size_t{nameLength} + typeNameLength + 2, commentLength);
    }
    std::span<const ArrayDimension> Dimensions() const;
    EntryList<TypeDescriptor> SubItems() const;
};
static_assert(sizeof(TypeDescriptor) == 42);

#pragma pack(pop)

/// The named values of an enumeration type.
class EnumValueList
{
public:
    struct Value
    {
        std::string_view name;
        Bytes value; ///< As long as the type.
    };

    EnumValueList() = default;
    EnumValueList(const uint8_t* pFirst, uint32_t nCount, uint32_t nValueSize)
        : m_pFirst(pFirst), m_nCount(nCount), m_nValueSize(nValueSize)
    {
    }

    uint32_t size() const { return m_nCount; }
    bool empty() const { return m_nCount == 0; }
    /// Nothing past the last value.
    std::optional<Value> At(uint32_t nIndex) const;

private:
    const uint8_t* m_pFirst = nullptr;
    uint32_t m_nCount = 0;
    uint32_t m_nValueSize = 0;
};

// The optional parts of an entry. One that is absent gives a zero GUID or an empty list, and is not set.

GUID GetSymbolTypeGuid(const SymbolDescriptor& symbol);
void SetSymbolTypeGuid(SymbolDescriptor& symbol, const GUID& guid);
EntryList<DescriptorAttribute> GetSymbolAttributes(const SymbolDescriptor& symbol);

GUID GetTypeGuid(const TypeDescriptor& type);
void SetTypeGuid(TypeDescriptor& type, const GUID& guid);
Bytes GetTypeCopyMask(const TypeDescriptor& type);
EntryList<MethodDescriptor> GetTypeMethods(const TypeDescriptor& type);
EntryList<DescriptorAttribute> GetTypeAttributes(const TypeDescriptor& type);
EnumValueList GetTypeEnumValues(const TypeDescriptor& type);

} // namespace km
