#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/symbols/EntryCheck.h"

namespace km
{
namespace
{

constexpr uint32_t GROUP_BASE_CAPACITY = 2048;

/// The entries of a group come from the hosting code, but are checked like those of a download.
bool CheckGroup(IOvxLogSink* pLogger, const SymbolBlockHeader& group)
{
    const auto accept = [&](EntryCheck found, const char* pBroken, const char* pBytesLeft) {
        if (found != EntryCheck::Whole)
            LogText(pLogger, LOG_CLASS_ERROR, found == EntryCheck::Broken ? pBroken : pBytesLeft);
        return found == EntryCheck::Whole;
    };
    return accept(CheckTypeEntries(GroupTypeBytes(group), group.nTypes),
                  "COvxWatchServerR0::PerformSymbolOnlineChange, offs > m_nDataTSize!",
                  "COvxWatchServerR0::PerformSymbolOnlineChange, offs != m_nDataTSize!") &&
           accept(CheckSymbolEntries(GroupSymbolBytes(group), group.nSymbols),
                  "COvxWatchServerR0::PerformSymbolOnlineChange, offs > m_nSymSize!",
                  "COvxWatchServerR0::PerformSymbolOnlineChange, offs != m_nSymSize!");
}

} // namespace

HRESULT COvxWatchServerR0::AddSymbolDataGroup(const SymbolBlockHeader* pGroup)
{
    const bool bFirst = !m_symbols.pData;
    if (bFirst)
    {
        std::unique_ptr<SymbolDataBlock> pBase =
            ConvertSymbolDownload({.nRecordCapacity = GROUP_BASE_CAPACITY}, {}, {}, {});
        if (!pBase)
            return E_FAIL;
        OvxSymbolDownload2(pBase);
    }
    const HRESULT hr = PerformSymbolOnlineChange(pGroup, nullptr);
    // A refused first group leaves the server without symbol data, as it found it.
    if (Failed(hr) && bFirst)
        ResetSymbolData();
    return hr;
}

HRESULT COvxWatchServerR0::RemoveSymbolDataGroup(const SymbolBlockHeader* pGroup)
{
    return PerformSymbolOnlineChange(nullptr, pGroup);
}

HRESULT COvxWatchServerR0::ReplaceSymbolDataGroup(const SymbolBlockHeader* pOldGroup,
                                                  const SymbolBlockHeader* pNewGroup)
{
    return PerformSymbolOnlineChange(pNewGroup, pOldGroup);
}

HRESULT COvxWatchServerR0::PerformSymbolOnlineChange(const SymbolBlockHeader* pAddGroup,
                                                     const SymbolBlockHeader* pRemoveGroup)
{
    if (!m_symbols.pData)
        return ToHResult(OvxError::NotInitialized);

    const std::span<const SymbolBlockHeader* const> present = m_symbols.pData->Groups();
    ServerArray<const SymbolBlockHeader*> groups;
    if (!groups.Allocate(present.size() + 1, {this}))
        return E_FAIL;
    size_t nGroups = 0;
    bool bRemoved = !pRemoveGroup;
    for (const SymbolBlockHeader* pGroup : present)
    {
        const bool bRemove = !bRemoved && pGroup == pRemoveGroup;
        bRemoved = bRemoved || bRemove;
        if (!bRemove)
            groups[nGroups++] = pGroup;
    }
    if (!bRemoved)
        return ToHResult(OvxError::NotFound);
    if (pAddGroup && !CheckGroup(GetLogger(), *pAddGroup))
        return E_FAIL;
    if (pAddGroup)
        groups[nGroups++] = pAddGroup;

    std::unique_ptr<SymbolDataBlock> pBlock = CombineSymbolData(std::span(groups).first(nGroups));
    if (!pBlock)
        return E_FAIL;
    Lock();
    const OvxError result = OvxSymbolDownload2(pBlock);
    Unlock();
    FreeSymbolData(pBlock);
    return result == OvxError::None ? S_OK : E_FAIL;
}

std::unique_ptr<SymbolDataBlock> COvxWatchServerR0::CombineSymbolData(
    std::span<const SymbolBlockHeader* const> groups)
{
    const SymbolDataBlock& installed = *m_symbols.pData;
    std::unique_ptr<SymbolDataBlock> pBlock(new SymbolDataBlock);
    if (!pBlock || !pBlock->Combine(*this, installed, groups) || pBlock->Symbols().size() > HANDLE_DYNAMIC ||
        !pBlock->handleTable.Allocate(uint64_t(m_symbols.nStaticHandleCount) + pBlock->Symbols().size(),
                                      {this}) ||
        !pBlock->pools.Allocate(*this, installed.pools.Capacity()) || !ListInterfacePointers(*pBlock))
        return nullptr;

    pBlock->bOnlineChange = true;
    pBlock->nStoredWord = installed.nStoredWord;
    pBlock->nBlockFlags = installed.nBlockFlags;
    pBlock->downloadGuid = installed.downloadGuid;
    return pBlock;
}

void COvxWatchServerR0::ClearDataAddressCaches()
{
    if (!m_symbols.pData)
        return;
    for (SymbolElement& symbol : m_symbols.pData->Symbols())
        symbol.pDataCache = nullptr;
    m_symbols.pData->pools.ForEach([](DynamicSymbolRecord& record) { record.pDataCache = nullptr; });
}

} // namespace km
