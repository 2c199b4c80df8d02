#include "Ovx/watch/handles/Handles.h"

#include "Ovx/watch/handles/RecordTree.h"

namespace km
{

OvxError CheckHandle(IHandleServer& server, SymbolHandle nHandle, HandleTarget& target)
{
    if (!server.HasSymbolData())
        return OvxError::SymbolNotFound;
    SymbolState& state = server.Symbols();
    if (HandleVersion(nHandle) != state.nSymbolVersion)
        return OvxError::SymbolVersionInvalid;

    if (IsDynamicHandle(nHandle))
    {
        DynamicSymbolRecord* pHead = server.OvxGetDynSymbolArrayEntry(nHandle);
        if (!pHead || !pHead->IsHead())
            return OvxError::SymbolNotFound;
        target = {pHead->pSymbol, pHead};
        return target.pSymbol ? OvxError::None : OvxError::SymbolNotActive;
    }

    if (HandleNumber(nHandle) >= state.nStaticHandleCount)
        return OvxError::InvalidIndexOffset;
    target = {state.pData->handleTable[HandleNumber(nHandle)], nullptr};
    if (target.pSymbol)
        return OvxError::None;
    // A number that an online change has left without a symbol is never given to another one.
    return state.pData->bCarried ? OvxError::SymbolNotActive : OvxError::SymbolNotFound;
}

OvxError ReleaseChain(SymbolDataBlock& block, DynamicSymbolRecord* pHead)
{
    // A release too many must not free a link's target: the link would follow the record's next use.
    if (!pHead || !pHead->IsHead() || pHead->nRefCount == pHead->nLinkCount)
        return OvxError::InvalidIndexOffset;
    if (--pHead->nRefCount > 0)
        return OvxError::None;

    if (pHead->pSymbol)
        AvlRemove(pHead->pSymbol->pRecords, *pHead);
    else
        block.pools.CountInvalidReleased();
    FreeChain(block, pHead);
    return OvxError::None;
}

void FreeChain(SymbolDataBlock& block, DynamicSymbolRecord* pFirst)
{
    while (pFirst)
    {
        DynamicSymbolRecord& record = *std::exchange(pFirst, pFirst->pNext);
        FreeChain(block, record.pLengthRecord);
        block.pools.Free(record);
    }
}

} // namespace km
