#pragma once

#include "Ovx/watch/symbols/Descriptors.h"
#include "os/Memory.h"

// A module describes its own variables with these objects, usually static ones. They own none of the texts,
// arrays and descriptions that they are given. A null text is an empty one.

namespace km
{

/// Both texts are cut to 255 characters.
struct DescriptionAttribute
{
    const char* pName;
    const char* pValue;
};

/// The name is cut to 255 characters. The value is cut or zero-extended to its type's size.
struct DescriptionEnumItem
{
    const char* pName;
    uint32_t nValue;
};

using DescriptionAttributes = std::span<const DescriptionAttribute>;
using DescriptionEnumItems = std::span<const DescriptionEnumItem>;

inline std::string_view TextOrEmpty(const char* pText)
{
    return pText ? pText : "";
}

// An empty list has no block.
uint32_t GetAttributeBlockSize(DescriptionAttributes attributes);
void WriteAttributeBlock(ByteWriter& out, DescriptionAttributes attributes);

class CDataTypeDescription;

/// Type descriptions in name order, one for each name, whatever its case.
class TypeCollection
{
public:
    /// Adds a type, if its name is new, with those that it refers to.
    void Collect(const CDataTypeDescription& type, bool bSkipElementary);

    std::span<const CDataTypeDescription* const> Types() const { return {m_types.data(), m_nCount}; }
    /// False when a type, or the name of one, is missing for lack of memory.
    bool IsComplete() const { return m_bComplete; }

private:
    bool MakeRoom();

    OsArray<const CDataTypeDescription*> m_types;
    size_t m_nCount = 0;
    bool m_bComplete = true;
};

/// The writer of a `TypeDescriptor`. The flags that announce optional parts follow from what it holds.
class CDataTypeDescription : public OsAllocated
{
public:
    CDataTypeDescription(const char* pName, const char* pTypeName, uint32_t nSize, DataTypeCode dataType,
                         const GUID& guid = {}, uint32_t nFlags = 0, const char* pComment = nullptr);
    virtual ~CDataTypeDescription() = default;

    virtual void SetAttributes(DescriptionAttributes attributes) { m_attributes = attributes; }
    virtual void SetEnumItems(DescriptionEnumItems items) { m_enumItems = items; }
    virtual uint32_t GetEntrySize() const;
    virtual void CollectReferencedTypes(TypeCollection& /*types*/, bool /*bSkipElementary*/) const {}
    /// Into at least `GetEntrySize` bytes; answers that size.
    virtual uint32_t WriteEntry(MutableBytes destination) const;
    /// Writes what follows the texts up to the GUID, and counts it in the entry's fixed part.
    virtual void AppendTypeGuid(TypeDescriptor& entry, ByteWriter& out) const;
    virtual bool IsElementary() const { return false; }

    /// Followed by a NUL.
    std::string_view Name() const { return m_name; }
    bool HasLostName() const { return m_bLostName; }
    uint32_t Size() const { return m_nSize; }
    DataTypeCode DataType() const { return m_dataType; }
    /// All zero for none.
    const GUID& Guid() const { return m_guid; }

protected:
    void SetGuid(const GUID& guid);
    /// Names the type by a prefix and the type that it is based on. Without memory the name stays empty.
    void GenerateName(std::string_view prefix);

    uint32_t m_nFlags;
    uint32_t m_nOffset = 0;

private:
    bool Has(TypeFlag flag) const { return m_nFlags & uint32_t(flag); }

    std::string_view m_name;
    std::string_view m_typeName;
    std::string_view m_comment;
    GUID m_guid{};
    uint32_t m_nSize;
    DataTypeCode m_dataType;
    DescriptionAttributes m_attributes;
    DescriptionEnumItems m_enumItems;
    HeapString m_generatedName;
    bool m_bLostName = false;
};

} // namespace km
