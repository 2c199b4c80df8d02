#include "Ovx/watch/persist/PersistentCopy.h"

#include "Ovx/watch/handles/RecordAddress.h"
#include "Ovx/watch/persist/PersistentRecord.h"

#include <cstring>

namespace km
{
namespace
{

bool IsBit(const PersistentValue& value)
{
    return value.nDataSize == 0;
}

/// The whole data area of the value's record.
MutableBytes DataOf(PersistentArea& area, const PersistentValue& value)
{
    constexpr uint16_t NO_NODE = 0;
    return MutableBytes(area.records).subspan(value.nData, RecordDataArea(NO_NODE, value.nDataSize));
}

uint8_t* FindMemory(IAccessServer& server, const PersistentValue& value, const PersistentIndexEntry& entry)
{
    const uint32_t nWanted = IsBit(value) ? 1 : value.nDataSize;
    uint32_t nLength = nWanted;
    uint8_t* pData = server.GetDataAddress(entry.nIndexGroup, entry.nIndexOffset, nLength);
    // Less memory than the value needs would be read past its end.
    return nLength >= nWanted ? pData : nullptr;
}

bool IsUnit(uint32_t nSize)
{
    return nSize == 1 || nSize == 2 || nSize == 4;
}

void CopyIntoRecord(MutableBytes data, const PersistentValue& value, const PersistentIndexEntry& entry)
{
    if (IsBit(value))
        data[0] = (*entry.pData >> BitNumberOf(entry.nIndexGroup, entry.nIndexOffset)) & 1;
    else
        std::memcpy(data.data(), entry.pData, value.nDataSize);
}

} // namespace

OvxError CopyPersistentValues(IAccessServer& server, PersistentArea& area, uint32_t nMode, void* pContext,
                              PersistentCallback enter, PersistentCallback leave)
{
    const auto mode = PersistentCopyMode(nMode);
    if (nMode > uint32_t(PersistentCopyMode::PerValue) ||
        (mode != PersistentCopyMode::Plain && (!pContext || !enter || !leave)))
        return OvxError::Incompatible;
    // With nothing to copy the caller's callbacks are not called either.
    if (area.nRecords == 0)
        return OvxError::None;

    for (const PersistentValue& value : area.values)
    {
        PersistentIndexEntry& entry = area.index[value.nRecord];
        if (!entry.pData)
            entry.pData = FindMemory(server, value, entry);
    }
    if (mode == PersistentCopyMode::Bracketed)
        enter(pContext);
    for (const PersistentValue& value : area.values)
    {
        PersistentIndexEntry& entry = area.index[value.nRecord];
        const MutableBytes data = DataOf(area, value);
        if (!entry.pData)
        {
            std::fill(data.begin(), data.end(), 0);
            continue;
        }
        const bool bBracket =
            mode == PersistentCopyMode::PerValue && !IsBit(value) && !IsUnit(value.nDataSize);
        if (bBracket)
            enter(pContext);
        CopyIntoRecord(data, value, entry);
        if (bBracket)
            leave(pContext);
        entry.pData = nullptr;
    }
    if (mode == PersistentCopyMode::Bracketed)
        leave(pContext);
    return OvxError::None;
}

void SavePersistentArea(CArchive& archive, const PersistentArea* pArea)
{
    if (!pArea)
    {
        archive << uint32_t(0) << uint32_t(0);
        return;
    }
    archive << pArea->nRecords << uint32_t(pArea->records.size());
    archive.Write(pArea->records.data(), pArea->records.size());
}

void SaveMarkedTypes(CArchive& archive, const SymbolImage* pImage)
{
    if (!pImage)
    {
        archive << uint32_t(0) << uint32_t(0);
        return;
    }
    archive << pImage->persistent.nMarkedTypes << pImage->persistent.nMarkedTypeBytes;
    for (const TypeDescriptor& type : pImage->Types())
        if (type.Has(TypeFlag::Marked))
            archive.Write(&type, type.Length());
}

std::unique_ptr<SymbolDataBlock> LoadMarkedTypes(ISymbolServer& server, CBufferedArchive& archive)
{
    uint32_t nTypes = 0;
    uint32_t nBytes = 0;
    archive >> nTypes >> nBytes;
    const std::optional<Bytes> types = Failed(archive.GetError()) ? std::nullopt : archive.ReadDirect(nBytes);
    std::unique_ptr<SymbolDataBlock> pBlock(new SymbolDataBlock);
    if (!types || !pBlock ||
        !pBlock->Load(server, {.nVersion = DOWNLOAD_VERSION, .nTypes = nTypes, .nTypeBytes = nBytes}, {},
                      *types))
        return nullptr;
    return pBlock;
}

} // namespace km
