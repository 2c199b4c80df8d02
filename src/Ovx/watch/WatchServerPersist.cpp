#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/persist/PersistentLayout.h"
#include "Ovx/watch/persist/RestoreRun.h"

namespace km
{
namespace
{

void AddCount(const PersistentCursor& count, uint32_t& nRecords, uint32_t& nBytes)
{
    if (count.bRefused)
        return;
    nRecords += count.nRecords;
    nBytes += uint32_t(count.nBytes);
}

} // namespace

void COvxWatchServerR0::WritePersistentData(uint16_t nLevel, const TypeDescriptor& type,
                                            const SymbolTable* pTable, uint32_t nIndexGroup,
                                            uint32_t nIndexOffset, PersistentCursor& cursor)
{
    LayOutPersistentType(*this, nLevel, type, pTable, nIndexGroup, nIndexOffset, cursor);
}

void COvxWatchServerR0::WritePersistentArray(uint16_t nLevel, std::string_view prefix,
                                             const TypeDescriptor& array,
                                             std::span<const ArrayDimension> dimensions, uint16_t nDimension,
                                             const SymbolTable* pTable, uint32_t nIndexGroup,
                                             uint32_t nIndexOffset, PersistentCursor& cursor)
{
    LayOutPersistentArray(*this, nLevel, prefix, array, dimensions, nDimension, pTable, nIndexGroup,
                          nIndexOffset, cursor);
}

void COvxWatchServerR0::SizePersistentData(const TypeDescriptor& type, const SymbolTable* pTable,
                                           uint32_t& nRecords, uint32_t& nBytes)
{
    PersistentCursor count;
    WritePersistentData(0, type, pTable, 0, 0, count);
    AddCount(count, nRecords, nBytes);
}

void COvxWatchServerR0::SizePersistentArray(std::string_view prefix, const TypeDescriptor& array,
                                            std::span<const ArrayDimension> dimensions, uint16_t nDimension,
                                            const SymbolTable* pTable, uint32_t& nRecords, uint32_t& nBytes)
{
    PersistentCursor count;
    WritePersistentArray(0, prefix, array, dimensions, nDimension, pTable, 0, 0, count);
    AddCount(count, nRecords, nBytes);
}

OvxError COvxWatchServerR0::CopyPersistentData(uint32_t nMode, void* pContext, PersistentCallback enter,
                                               PersistentCallback leave)
{
    PersistentArea empty;
    PersistentArea& area = m_symbols.pData ? m_symbols.pData->Image().persistent : empty;
    return CopyPersistentValues(*this, area, nMode, pContext, enter, leave);
}

OvxError COvxWatchServerR0::SavePersistentData(CArchive& archive, const SymbolDataBlock* pBlock)
{
    const SymbolDataBlock* pSaved = OrInstalled(pBlock);
    SavePersistentArea(archive, pSaved ? &pSaved->Image().persistent : nullptr);
    return archive.GetError();
}

OvxError COvxWatchServerR0::SaveMarkedDataTypes(CArchive& archive, const SymbolDataBlock* pBlock)
{
    const SymbolDataBlock* pSaved = OrInstalled(pBlock);
    SaveMarkedTypes(archive, pSaved ? &pSaved->Image() : nullptr);
    return archive.GetError();
}

bool COvxWatchServerR0::LoadSymbolData(CBufferedArchive& archive, std::unique_ptr<SymbolDataBlock>& pBlock)
{
    std::unique_ptr<SymbolDataBlock> pLoaded = LoadMarkedTypes(*this, archive);
    if (!pLoaded)
        return false;
    pBlock = std::move(pLoaded);
    return true;
}

OvxError COvxWatchServerR0::RestorePersistentData()
{
    if (m_symbols.pData)
        RestoreFromArea(*this, m_symbols.pData->Image().persistent);
    return OvxError::None;
}

OvxError COvxWatchServerR0::RestorePersistentDataFromStream(CBufferedArchive& archive, uint8_t& nResult,
                                                            const SymbolDataBlock* pOldTypes)
{
    const PersistentArea* pInstalled = m_symbols.pData ? &m_symbols.pData->Image().persistent : nullptr;
    nResult = uint8_t(RestoreFromStream(*this, archive, pOldTypes, pInstalled));
    return OvxError::None;
}

} // namespace km
