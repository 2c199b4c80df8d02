/*
 * Turns symbol descriptions and the types they refer to into one block of entries laid back to
 * back. `Set` keeps only views and pointers, so the texts and types handed to a description must
 * outlive it. `BuildSymbolBlock` goes over its input twice: first it collects the types and adds
 * up the entry sizes, then it allocates once and lets each description fill a slice of the size it
 * announced. `GetEntrySize` and `WriteEntry` must therefore agree on every optional part, and a
 * description must not change between the two passes.
 */
#include "Ovx/watch/symbols/SymbolDescription.h"

#include "Ovx/watch/symbols/DownloadHeaders.h"

namespace km
{
namespace
{

template <class Description>
uint64_t SumOfEntrySizes(std::span<const Description* const> descriptions)
{
    // Added up in 64 bits, as the 32-bit sizes of many entries may together exceed 32 bits.
    uint64_t nSize = 0;
    for (const Description* pDescription : descriptions)
        nSize += pDescription->GetEntrySize();
    return nSize;
}

template <class Description>
void WriteEntries(ByteWriter& out, std::span<const Description* const> descriptions)
{
    // Each description gets a slice of exactly its own size, so the entries follow each other
    // without gaps in the order of the span.
    for (const Description* pDescription : descriptions)
        pDescription->WriteEntry(out.Reserve(pDescription->GetEntrySize()));
}

} // namespace

void CSymbolDescription::Set(const char* pPrefix, const char* pName, const CDataTypeDescription* pType,
                             uint32_t nIndexGroup, uint32_t nIndexOffset, uint16_t nFlags,
                             const char* pComment)
{
    m_prefix = TextOrEmpty(pPrefix);
    m_name = TextOrEmpty(pName);
    m_pType = pType;
    m_comment = TextOrEmpty(pComment);
    // These two flags must tell the truth about the entry, so `WriteEntry` decides them.
    m_nFlags = nFlags & ~(uint16_t(SymbolFlag::TypeGuid) | uint16_t(SymbolFlag::Attributes));
    m_nIndexGroup = nIndexGroup;
    m_nIndexOffset = nIndexOffset;
}

uint32_t CSymbolDescription::GetEntrySize() const
{
    // The 3 is one extra byte for each `Text` call in `WriteEntry`; the prefix adds none. Prefix
    // "A.", name "b", type name "INT" and no comment make 2 + 1 + 3 + 0 + 3 = 9 bytes.
    const size_t nTexts = m_prefix.size() + m_name.size() + TypeName().size() + m_comment.size() + 3;
    return uint32_t(sizeof(SymbolDescriptor) + nTexts + (HasTypeGuid() ? sizeof(GUID) : 0)) +
           GetAttributeBlockSize(m_attributes);
}

void CSymbolDescription::CollectReferencedTypes(TypeCollection& types, bool bSkipElementary) const
{
    if (m_pType)
        types.Collect(*m_pType, bSkipElementary);
}

uint32_t CSymbolDescription::WriteEntry(MutableBytes destination) const
{
    const SymbolDescriptor entry{
        .entryLength = GetEntrySize(),
        .indexGroup = m_nIndexGroup,
        .indexOffset = m_nIndexOffset,
        .size = m_pType ? m_pType->Size() : 0,
        .dataType = m_pType ? m_pType->DataType() : DataTypeCode::None,
        .flags = uint16_t(m_nFlags | (HasTypeGuid() ? uint16_t(SymbolFlag::TypeGuid) : 0) |
                          (m_attributes.empty() ? 0 : uint16_t(SymbolFlag::Attributes))),
        .nameLength = uint16_t(m_prefix.size() + m_name.size()),
        .typeNameLength = uint16_t(TypeName().size()),
        .commentLength = uint16_t(m_comment.size()),
    };

    ByteWriter out(destination);
    // The prefix goes out as bare bytes, so that the name follows it directly and both read as the
    // one text that `nameLength` counts.
    out.Write(entry).Bytes(BytesOfText(m_prefix)).Text(m_name).Text(TypeName()).Text(m_comment);
    // The test is the same one that set the flag in the entry and added the GUID's size, so all
    // three stay in step.
    if (HasTypeGuid())
        out.Write(m_pType->Guid());
    WriteAttributeBlock(out, m_attributes);
    return entry.Length();
}

HRESULT BuildSymbolBlock(std::span<const CSymbolDescription* const> symbols, void** ppBlock)
{
    if (!ppBlock)
        return E_POINTER;

    TypeCollection types;
    // With false, the elementary types are not skipped either.
    for (const CSymbolDescription* pSymbol : symbols)
        pSymbol->CollectReferencedTypes(types, false);
    const uint64_t nSymbolBytes = SumOfEntrySizes(symbols);
    const uint64_t nTypeBytes = SumOfEntrySizes(types.Types());
    const uint64_t nSize = sizeof(SymbolBlockHeader) + nSymbolBytes + nTypeBytes;

    *ppBlock = types.IsComplete() ? OsMemAllocate(nSize) : nullptr;
    // An incomplete type collection ends here just as a failed allocation does, with a null block
    // and the same result.
    if (!*ppBlock)
        return ToHResult(OvxError::NoMemory);
    std::memset(*ppBlock, 0, size_t(nSize));

    ByteWriter out({static_cast<uint8_t*>(*ppBlock), size_t(nSize)});
    out.Write(SymbolBlockHeader{uint32_t(symbols.size()), uint32_t(nSymbolBytes),
                                uint32_t(types.Types().size()), uint32_t(nTypeBytes), 0,
                                DOWNLOAD_ONLINE_CHANGE});
    // The symbols must go first: the types begin `nSymbolBytes` behind the header.
    WriteEntries(out, symbols);
    WriteEntries(out, types.Types());
    return S_OK;
}

} // namespace km
