#include "Ovx/watch/FillBuffer.h"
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

/// The whole table: the download's entries as they came while the index holds just those, else every entry
/// of the index in its order, which takes in the groups.
template <class Element>
OvxError UploadWhole(std::span<const Element> index, Bytes image, bool bMerged, DataAnswer& answer)
{
    uint64_t nLength = 0;
    for (const Element& element : index)
        nLength += element.pEntry->Length();
    if (!bMerged && nLength == image.size())
        return answer.Set(image);
    if (nLength > answer.ReadLength())
        return OvxError::InvalidSize;
    return UploadFrom(index, answer);
}

/// Offset 0 is the whole table, and the offsets from 1 its single entries.
template <class Element>
OvxError Upload(std::span<const Element> index, Bytes image, bool bMerged, uint32_t nIndexOffset,
                DataAnswer& answer)
{
    const uint32_t nNumber = nIndexOffset & ~UPLOAD_CONTINUATION;
    if (nNumber > index.size())
        return OvxError::None;
    if (nIndexOffset & UPLOAD_CONTINUATION)
        return UploadFrom(index.subspan(nNumber), answer);
    if (nNumber == 0)
        return UploadWhole(index, image, bMerged, answer);
    return answer.Set(EntryBytes(*index[nNumber - 1].pEntry));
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
    return pBlock ? Upload(pBlock->Symbols(), pBlock->Image().symbols, false, nIndexOffset, answer)
                  : OvxError::InvalidIndexOffset;
}

OvxError COvxWatchServerR0::UploadDataTypes(uint32_t nIndexOffset, DataAnswer& answer)
{
    const CUnlockGuard guard(*this);
    const SymbolDataBlock* pBlock = m_symbols.pData.get();
    return pBlock
               ? Upload(pBlock->Types(), pBlock->Image().types, pBlock->TypesMerged(), nIndexOffset, answer)
               : OvxError::InvalidIndexOffset;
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
    if (name.empty())
        return OvxError::None;
    const TypeDescriptor* pType = FindDataType(name);
    if (!pType)
        return OvxError::SymbolNotFound;
    Dependencies dependencies;
    if (!dependencies.Gather(*m_symbols.pData, *pType, bAll))
        return OvxError::NoMemory;

    nCount = uint32_t(dependencies.Types().size());
    uint32_t nNeeded = nCount > 0 || pBuffer ? 1 : 0;
    for (const TypeDescriptor* pFound : dependencies.Types())
        nNeeded += pFound->nameLength + 1;
    return FillBuffer(nNeeded, nLength, pBuffer, [&] {
        ByteWriter out({reinterpret_cast<uint8_t*>(pBuffer), nNeeded});
        for (const TypeDescriptor* pFound : dependencies.Types())
            out.Text(pFound->Name());
        out.U8(0);
    });
}

} // namespace km
