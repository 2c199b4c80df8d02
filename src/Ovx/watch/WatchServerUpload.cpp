#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/symbols/Dependencies.h"

namespace km
{
namespace
{

/// Set in an index offset: as many entries as fit, from the one that the other bits count from 0.
constexpr uint32_t UPLOAD_CONTINUATION = 0x80000000;

template <class Element>
OvxError UploadFrom(std::span<const Element> rest, DataAnswer& answer)
{
    size_t nCount = 0;
    uint32_t nLength = 0;
    while (nCount < rest.size() && rest[nCount].pEntry->Length() <= answer.ReadLength() - nLength)
        nLength += rest[nCount++].pEntry->Length();
    if (nCount == 0)
        return OvxError::InvalidSize;

    const auto room = answer.Reserve(nLength);
    if (!room)
        return OvxError::NoMemory;
    ByteWriter out(*room);
    for (const Element& element : rest.first(nCount))
        out.Bytes(EntryBytes(*element.pEntry));
    return OvxError::None;
}

/// All entries in index order, which with groups or merged types is no longer the blob that was downloaded.
template <class Element>
OvxError UploadEntries(std::span<const Element> index, uint32_t nLength, DataAnswer& answer)
{
    if (nLength > answer.ReadLength())
        return OvxError::InvalidSize;
    const auto room = answer.Reserve(nLength);
    if (!room)
        return OvxError::NoMemory;
    ByteWriter out(*room);
    for (const Element& element : index)
        out.Bytes(EntryBytes(*element.pEntry));
    return OvxError::None;
}

/// Offset 0 is the whole table of `nWholeLength` bytes, and the offsets from 1 its single entries. The
/// downloaded blob serves for the whole table while it is all of it.
template <class Element>
OvxError Upload(std::span<const Element> index, Bytes downloaded, uint32_t nWholeLength,
                uint32_t nIndexOffset, DataAnswer& answer)
{
    const uint32_t nNumber = nIndexOffset & ~UPLOAD_CONTINUATION;
    if (nNumber > index.size())
        return OvxError::None;
    if (nIndexOffset & UPLOAD_CONTINUATION)
        return UploadFrom(index.subspan(nNumber), answer);
    if (nNumber != 0)
        return answer.Set(EntryBytes(*index[nNumber - 1].pEntry));
    return downloaded.size() == nWholeLength ? answer.Set(downloaded)
                                             : UploadEntries(index, nWholeLength, answer);
}

const SymbolImage& ImageOf(const SymbolDataBlock* pBlock)
{
    static const SymbolImage NONE;
    return pBlock ? pBlock->Image() : NONE;
}

} // namespace

OvxError COvxWatchServerR0::UploadSymbols(uint32_t nIndexOffset, DataAnswer& answer)
{
    const SymbolDataBlock* pBlock = m_symbols.pData.get();
    return pBlock ? Upload(pBlock->Symbols(), pBlock->Image().symbols, pBlock->Size().nSymbolBytes,
                           nIndexOffset, answer)
                  : OvxError::InvalidIndexOffset;
}

OvxError COvxWatchServerR0::UploadDataTypes(uint32_t nIndexOffset, DataAnswer& answer)
{
    const CUnlockGuard guard(*this);
    const SymbolDataBlock* pBlock = m_symbols.pData.get();
    if (!pBlock)
        return OvxError::InvalidIndexOffset;
    // Merged types are fewer than the blobs hold, even where their bytes add up to the download's.
    const Bytes downloaded = pBlock->TypesMerged() ? Bytes() : Bytes(pBlock->Image().types);
    return Upload(pBlock->Types(), downloaded, pBlock->Size().nTypeBytes, nIndexOffset, answer);
}

uint32_t COvxWatchServerR0::GetSymbolCount(const SymbolDataBlock* pBlock)
{
    return ImageOf(OrInstalled(pBlock)).nSymbols;
}

uint32_t COvxWatchServerR0::GetDataTypeCount(const SymbolDataBlock* pBlock)
{
    return ImageOf(OrInstalled(pBlock)).nTypes;
}

uint32_t COvxWatchServerR0::GetSymbolDataSize(const SymbolDataBlock* pBlock)
{
    return uint32_t(ImageOf(OrInstalled(pBlock)).symbols.size());
}

uint32_t COvxWatchServerR0::GetDataTypeDataSize(const SymbolDataBlock* pBlock)
{
    return uint32_t(ImageOf(OrInstalled(pBlock)).types.size());
}

const SymbolDescriptor* COvxWatchServerR0::GetSymbolDescriptors(const SymbolDataBlock* pBlock)
{
    return reinterpret_cast<const SymbolDescriptor*>(ImageOf(OrInstalled(pBlock)).symbols.data());
}

const TypeDescriptor* COvxWatchServerR0::GetTypeDescriptors(const SymbolDataBlock* pBlock)
{
    return reinterpret_cast<const TypeDescriptor*>(ImageOf(OrInstalled(pBlock)).types.data());
}

OvxError COvxWatchServerR0::GetDependentDataTypes(std::string_view name, bool bAll, uint32_t& nCount,
                                                  uint32_t& nLength, char* pBuffer)
{
    if (!HasSymbolData())
        return OvxError::SymbolNotFound;
    return ListDependentTypes(*this, *m_symbols.pData, name, bAll, nCount, nLength, pBuffer);
}

} // namespace km
