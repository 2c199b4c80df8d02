#pragma once

#include "Ovx/watch/symbols/TypeDescription.h"

#include <array>

// An array, a pointer or a reference with a null name generates its own, such as "ARRAY [1..10] OF INT".

namespace km
{

class CElementaryTypeDescription : public CDataTypeDescription
{
public:
    /// A code other than 0 gives the type its `SyntheticTypeGuid` in place of `guid`.
    CElementaryTypeDescription(const char* pName, uint32_t nSize, DataTypeCode dataType,
                               uint8_t nGuidCode = 0, const GUID& guid = {}, uint32_t nFlags = 0,
                               const char* pComment = nullptr);

    bool IsElementary() const override { return true; }
};

/// A description that is based on another, which is constructed before it.
class BasedDescription : public CDataTypeDescription
{
public:
    void CollectReferencedTypes(TypeCollection& types, bool bSkipElementary) const override
    {
        types.Collect(m_element, bSkipElementary);
    }

protected:
    BasedDescription(const char* pName, const CDataTypeDescription& element, uint32_t nSize, const GUID& guid,
                     uint32_t nFlags, const char* pComment);

    const CDataTypeDescription& m_element;
};

/// Another name for a type. Its entry has the flags `DataType` and `DataItem`, whatever is given, and no
/// GUID.
class CDataItemDescription : public BasedDescription
{
public:
    CDataItemDescription(const char* pName, const CDataTypeDescription& element, uint32_t nFlags = 0,
                         const char* pComment = nullptr, DescriptionAttributes attributes = {},
                         DescriptionEnumItems enumItems = {});
};

class CMemberDescription : public CDataItemDescription
{
public:
    CMemberDescription(const char* pName, const CDataTypeDescription& element, uint32_t nOffset,
                       uint32_t nFlags = 0, const char* pComment = nullptr,
                       DescriptionAttributes attributes = {}, DescriptionEnumItems enumItems = {});
};

class CStructDescription : public CDataTypeDescription
{
public:
    /// Size 0 stands for the sum of the members' sizes. With any other the members may be constructed later,
    /// so that one can point to the structure.
    CStructDescription(const char* pName, const GUID& guid, std::span<const CMemberDescription> members,
                       uint32_t nSize = 0, uint32_t nFlags = 0, const char* pComment = nullptr,
                       DescriptionAttributes attributes = {});

    uint32_t GetEntrySize() const override;
    void CollectReferencedTypes(TypeCollection& types, bool bSkipElementary) const override;
    void AppendTypeGuid(TypeDescriptor& entry, ByteWriter& out) const override;

private:
    std::span<const CMemberDescription> m_members;
};

template <size_t RANK>
class ArrayDescriptionOf : public BasedDescription
{
public:
    uint32_t GetEntrySize() const override;
    void AppendTypeGuid(TypeDescriptor& entry, ByteWriter& out) const override;

protected:
    ArrayDescriptionOf(const char* pName, const CDataTypeDescription& element,
                       const std::array<ArrayDimension, RANK>& dimensions, const GUID& guid, uint32_t nFlags,
                       const char* pComment);

    std::array<ArrayDimension, RANK> m_dimensions;
};

extern template class ArrayDescriptionOf<1>;
extern template class ArrayDescriptionOf<2>;

class CArrayDescription : public ArrayDescriptionOf<1>
{
public:
    CArrayDescription(const char* pName, const CDataTypeDescription& element, uint32_t nCount,
                      int32_t nLowerBound = 0, const GUID& guid = {}, uint32_t nFlags = 0,
                      const char* pComment = nullptr);

    /// Gives an array without a GUID the synthetic one for its elementary type and its count, if there is
    /// one.
    virtual void DeriveArrayGuid();
};

class CArray2Description : public ArrayDescriptionOf<2>
{
public:
    CArray2Description(const char* pName, const CDataTypeDescription& element, uint32_t nCount1,
                       int32_t nLowerBound1, uint32_t nCount2, int32_t nLowerBound2, const GUID& guid = {},
                       uint32_t nFlags = 0, const char* pComment = nullptr);
};

template <const std::string_view& PREFIX>
class AddressDescriptionOf : public BasedDescription
{
public:
    AddressDescriptionOf(const char* pName, const CDataTypeDescription& element, const GUID& guid = {},
                         uint32_t nFlags = 0, const char* pComment = nullptr)
        : BasedDescription(pName, element, sizeof(void*), guid, nFlags, pComment)
    {
        if (!pName)
            GenerateName(PREFIX);
    }
};

using CPointerDescription = AddressDescriptionOf<POINTER_PREFIX>;
using CReferenceDescription = AddressDescriptionOf<REFERENCE_PREFIX>;

} // namespace km
