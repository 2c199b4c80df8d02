#include "Ovx/watch/persist/PersistentCopy.h"

#include "Ovx/watch/handles/RecordAddress.h"
#include "Ovx/watch/persist/PersistentRecord.h"

#include <cstring>

namespace km
{
namespace
{

/// Calls `visit` with each record that has a value of its own, and its index entry.
template <class Visit>
void ForEachValue(PersistentArea& area, Visit visit)
{
    MutableBytes rest = area.records;
    for (PersistentIndexEntry& entry : area.index)
    {
        const std::optional<PersistentRecord> record = PersistentRecord::Decode(rest);
        if (!record)
            return; // The area was laid out by this server, so this does not happen.
        rest = rest.subspan(record->nLength);
        if (!record->IsNode())
            visit(*record, entry);
    }
}

uint8_t* FindMemory(IAccessServer& server, const PersistentRecord& record, const PersistentIndexEntry& entry)
{
    const uint32_t nWanted = record.IsBit() ? 1 : record.nDataSize;
    uint32_t nLength = nWanted;
    uint8_t* pData = server.GetDataAddress(entry.nIndexGroup, entry.nIndexOffset, nLength);
    // Less memory than the value needs would be read past its end.
    return nLength >= nWanted ? pData : nullptr;
}

bool IsUnit(uint32_t nSize)
{
    return nSize == 1 || nSize == 2 || nSize == 4;
}

void CopyValue(const PersistentRecord& record, const PersistentIndexEntry& entry)
{
    if (record.IsBit())
        record.data[0] = (*entry.pData >> BitNumberOf(entry.nIndexGroup, entry.nIndexOffset)) & 1;
    else
        std::memcpy(record.data.data(), entry.pData, record.nDataSize);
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

    ForEachValue(area, [&](const PersistentRecord& record, PersistentIndexEntry& entry) {
        if (!entry.pData)
            entry.pData = FindMemory(server, record, entry);
    });
    if (mode == PersistentCopyMode::Bracketed)
        enter(pContext);
    ForEachValue(area, [&](const PersistentRecord& record, PersistentIndexEntry& entry) {
        if (!entry.pData)
        {
            std::fill(record.data.begin(), record.data.end(), 0);
            return;
        }
        const bool bBracket =
            mode == PersistentCopyMode::PerValue && !record.IsBit() && !IsUnit(record.nDataSize);
        if (bBracket)
            enter(pContext);
        CopyValue(record, entry);
        if (bBracket)
            leave(pContext);
        entry.pData = nullptr;
    });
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
