#include "Ovx/watch/handles/Handles.h"

#include "Ovx/watch/handles/RecordTree.h"

namespace km
{
namespace
{

HandleLookup LookUpStatic(IHandleServer& server, uint32_t nNumber, const SymbolDataBlock* pBlock)
{
    if (nNumber >= server.Symbols().nStaticHandleCount)
        return {HandleFault::BeyondStatic};
    pBlock = pBlock ? pBlock : server.Symbols().pData.get();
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

} // namespace

bool IsCurrentVersion(IHandleServer& server, SymbolHandle nHandle)
{
    return HandleVersion(nHandle) == server.Symbols().nSymbolVersion;
}

HandleLookup LookUpHandle(IHandleServer& server, SymbolHandle nHandle)
{
    if (!server.HasSymbolData())
        return {HandleFault::NoSymbolData};
    if (!IsCurrentVersion(server, nHandle))
        return {HandleFault::OtherVersion};
    return LookUpNumber(server, nHandle);
}

HandleLookup LookUpNumber(IHandleServer& server, SymbolHandle nHandle, SymbolDataBlock* pBlock)
{
    return IsDynamicHandle(nHandle) ? LookUpDynamic(server, nHandle, pBlock)
                                    : LookUpStatic(server, HandleNumber(nHandle), pBlock);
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
    const HandleLookup found = LookUpHandle(server, nHandle);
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
