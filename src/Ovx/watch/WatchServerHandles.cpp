#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/handles/Handles.h"

namespace km
{

SymbolHandle COvxWatchServerR0::GetHandleByName(std::string_view path, OvxError& error,
                                                SymbolDataBlock* pBlock,
                                                const DynamicSymbolRecord* pOldRecord, bool bNoSharing)
{
    pBlock = OrInstalled(pBlock);
    return pBlock ? AcquireHandle(*this, *pBlock, path, error, pOldRecord, bNoSharing) : 0;
}

OvxError COvxWatchServerR0::ReleaseHandle(SymbolHandle nHandle, SymbolDataBlock* pBlock)
{
    if (!IsDynamicHandle(nHandle))
        return OvxError::None;
    pBlock = OrInstalled(pBlock);
    if (!pBlock)
        return OvxError::SymbolNotActive;
    DynamicSymbolRecord* pHead = OvxGetDynSymbolArrayEntry(nHandle, pBlock);
    const OvxError result = ReleaseChain(*pBlock, pHead);
    // A record that has gone free may come back with the same handle for another path.
    if (pHead && pHead->nRefCount == 0)
        ++m_symbols.nPlaceGeneration;
    return result;
}

std::string_view COvxWatchServerR0::GetSymbolPathByHandle(const DynamicSymbolRecord& head)
{
    return head.Path();
}

DynamicSymbolRecord* COvxWatchServerR0::OvxGetDynSymbolArrayEntry(SymbolHandle nHandle,
                                                                  SymbolDataBlock* pBlock)
{
    pBlock = OrInstalled(pBlock);
    if (!pBlock)
        return nullptr;
    DynamicSymbolRecord* pRecord = pBlock->pools.At(HandleNumber(nHandle));
    if (!pRecord)
        LogText(GetLogger(), LOG_CLASS_ERROR,
                "COvxWatchServerR0::OvxGetDynSymbolArrayEntry, Handle(0x%x), m_nDynSymbolPools(%d)\n",
                nHandle, pBlock->pools.Capacity());
    return pRecord;
}

DynamicSymbolRecord* COvxWatchServerR0::AllocDynSymbol(SymbolDataBlock* pBlock,
                                                       const DynamicSymbolRecord* pOldRecord)
{
    pBlock = OrInstalled(pBlock);
    if (!pBlock)
        return nullptr;
    return pOldRecord ? pBlock->pools.Take(OvxGetDynSymbolArrayEntry(pOldRecord->nHandle, pBlock))
                      : pBlock->pools.TakeAny();
}

void COvxWatchServerR0::UseDynSymbol(SymbolDataBlock* pBlock)
{
    pBlock = OrInstalled(pBlock);
    if (!pBlock)
        return;
    pBlock->pools.CountUsed();
    if (pBlock->pools.IsRunningLow())
        OvxIncreaseDynSymPool();
}

} // namespace km
