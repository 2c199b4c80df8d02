#include "Ovx/watch/handles/Handles.h"

#include "Ovx/watch/handles/RecordTree.h"

namespace km
{
namespace
{

/// `pBlock` is one of the server's blocks, or null when there is none.
HandleLookup LookUpStatic(const SymbolState& state, uint32_t nNumber, const SymbolDataBlock* pBlock)
{
    if (nNumber >= state.nStaticHandleCount)
        return {HandleFault::BeyondStatic};
    if (!pBlock)
        return {HandleFault::NoSymbolData};
    SymbolElement* pSymbol = nNumber < pBlock->handleTable.size() ? pBlock->handleTable[nNumber] : nullptr;
    if (!pSymbol)
        return {pBlock->bCarried ? HandleFault::SymbolGone : HandleFault::NoSymbol};
    return {HandleFault::None, pSymbol};
}

HandleLookup LookUpDynamic(IHandleServer& server, SymbolHandle nHandle, SymbolDataBlock* pBlock)
{
    DynamicSymbolRecord* pRecord = server.OvxGetDynSymbolArrayEntry(nHandle, pBlock);
    if (!pRecord)
        return {HandleFault::NoRecord};
    if (pRecord->nRefCount == 0)
        return {HandleFault::FreeRecord, nullptr, pRecord};
    if (!pRecord->IsHead())
        return {HandleFault::NotAHead, nullptr, pRecord};
    if (!pRecord->pSymbol)
        return {HandleFault::PathLost, nullptr, pRecord};
    return {HandleFault::None, pRecord->pSymbol, pRecord};
}

/// Inline, so that a request's check keeps what it finds in registers.
inline HandleLookup LookUpCurrent(IHandleServer& server, SymbolHandle nHandle)
{
    if (!server.HasSymbolData())
        return {HandleFault::NoSymbolData};
    const SymbolState& state = server.Symbols();
    if (!state.IsCurrentVersion(nHandle))
        return {HandleFault::OtherVersion};
    return IsDynamicHandle(nHandle) ? LookUpDynamic(server, nHandle, nullptr)
                                    : LookUpStatic(state, HandleNumber(nHandle), state.pData.get());
}

} // namespace

HandleLookup LookUpHandle(IHandleServer& server, SymbolHandle nHandle)
{
    return LookUpCurrent(server, nHandle);
}

HandleLookup LookUpNumber(IHandleServer& server, SymbolHandle nHandle, SymbolDataBlock* pBlock)
{
    const SymbolState& state = server.Symbols();
    return IsDynamicHandle(nHandle)
               ? LookUpDynamic(server, nHandle, pBlock)
               : LookUpStatic(state, HandleNumber(nHandle), pBlock ? pBlock : state.pData.get());
}

OvxError RequestError(HandleFault fault)
{
    switch (fault)
    {
    case HandleFault::None:
        return OvxError::None;
    case HandleFault::OtherVersion:
        return OvxError::SymbolVersionInvalid;
    case HandleFault::BeyondStatic:
        return OvxError::InvalidIndexOffset;
    case HandleFault::SymbolGone:
    case HandleFault::PathLost:
        return OvxError::SymbolNotActive;
    case HandleFault::NoSymbolData:
    case HandleFault::NoSymbol:
    case HandleFault::NoRecord:
    case HandleFault::FreeRecord:
    case HandleFault::NotAHead:
        break;
    }
    return OvxError::SymbolNotFound;
}

OvxError CheckHandle(IHandleServer& server, SymbolHandle nHandle, HandleTarget& target)
{
    const HandleLookup found = LookUpCurrent(server, nHandle);
    if (found.Names())
        target = found.Target();
    return RequestError(found.fault);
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
