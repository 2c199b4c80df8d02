#pragma once

#include "Ovx/watch/symbols/TypeDescriptionKinds.h"
#include "kmfilter/Results.h"

namespace km
{

/// The writer of a `SymbolDescriptor`. It owns nothing that it is given. Its table holds the five operations
/// below and no destructor, so it is final: nothing derived from it can be deleted as one.
class CSymbolDescription final
{
public:
    CSymbolDescription() = default;
    CSymbolDescription(const char* pPrefix, const char* pName, const CDataTypeDescription* pType,
                       uint32_t nIndexGroup, uint32_t nIndexOffset, uint16_t nFlags = 0,
                       const char* pComment = nullptr)
    {
        CSymbolDescription::Set(pPrefix, pName, pType, nIndexGroup, nIndexOffset, nFlags, pComment);
    }

    /// The symbol is named by the prefix and the name together. The type may be null.
    virtual void Set(const char* pPrefix, const char* pName, const CDataTypeDescription* pType,
                     uint32_t nIndexGroup, uint32_t nIndexOffset, uint16_t nFlags, const char* pComment);
    virtual void SetAttributes(DescriptionAttributes attributes) { m_attributes = attributes; }
    virtual uint32_t GetEntrySize() const;
    virtual void CollectReferencedTypes(TypeCollection& types, bool bSkipElementary) const;
    /// Into at least `GetEntrySize` bytes; answers that size.
    virtual uint32_t WriteEntry(MutableBytes destination) const;

private:
    std::string_view TypeName() const { return m_pType ? m_pType->Name() : ""; }
    bool HasTypeGuid() const { return m_pType && m_pType->Guid() != GUID{}; }

    std::string_view m_prefix;
    std::string_view m_name;
    const CDataTypeDescription* m_pType = nullptr;
    std::string_view m_comment;
    uint16_t m_nFlags = 0;
    uint32_t m_nIndexGroup = 0;
    uint32_t m_nIndexOffset = 0;
    DescriptionAttributes m_attributes;
};

/// Builds a `SymbolBlockHeader`, the symbols' entries in the given order and the entries of all their types
/// in name order. The caller frees the block with `OsMemFree`; after a failure it is null.
HRESULT BuildSymbolBlock(std::span<const CSymbolDescription* const> symbols, void** ppBlock);

} // namespace km
