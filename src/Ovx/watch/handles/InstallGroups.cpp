#include "Ovx/watch/handles/Install.h"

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

/// The installed block's groups without the one to remove, then the one to add.
HRESULT ListGroups(IHandleServer& server, const SymbolBlockHeader* pAddGroup,
                   const SymbolBlockHeader* pRemoveGroup, ServerArray<const SymbolBlockHeader*>& groups,
                   size_t& nGroups)
{
    const std::span<const SymbolBlockHeader* const> present = server.Symbols().pData->Groups();
    if (!groups.Allocate(present.size() + 1, {&server}))
        return E_FAIL;
    nGroups = 0;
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
    if (pAddGroup && !CheckGroup(server.GetLogger(), *pAddGroup))
        return E_FAIL;
    if (pAddGroup)
        groups[nGroups++] = pAddGroup;
    return S_OK;
}

} // namespace

HRESULT AddGroup(IHandleServer& server, IDownloadServer& download, const SymbolBlockHeader* pGroup)
{
    const bool bFirst = !server.Symbols().pData;
    if (bFirst)
    {
        std::unique_ptr<SymbolDataBlock> pBase =
            download.ConvertSymbolDownload({.nRecordCapacity = GROUP_BASE_CAPACITY}, {}, {}, {});
        if (!pBase)
            return E_FAIL;
        download.OvxSymbolDownload2(pBase);
    }
    const HRESULT hr = download.PerformSymbolOnlineChange(pGroup, nullptr);
    // A refused first group leaves the server without symbol data, as it found it.
    if (Failed(hr) && bFirst)
        download.ResetSymbolData();
    return hr;
}

HRESULT ChangeGroups(IHandleServer& server, IDownloadServer& download, const SymbolBlockHeader* pAddGroup,
                     const SymbolBlockHeader* pRemoveGroup)
{
    if (!server.Symbols().pData)
        return ToHResult(OvxError::NotInitialized);
    ServerArray<const SymbolBlockHeader*> groups;
    size_t nGroups = 0;
    if (const HRESULT hr = ListGroups(server, pAddGroup, pRemoveGroup, groups, nGroups); Failed(hr))
        return hr;

    std::unique_ptr<SymbolDataBlock> pBlock = download.CombineSymbolData(std::span(groups).first(nGroups));
    if (!pBlock)
        return E_FAIL;
    download.Lock();
    const OvxError result = download.OvxSymbolDownload2(pBlock);
    download.Unlock();
    download.FreeSymbolData(pBlock);
    return result == OvxError::None ? S_OK : E_FAIL;
}

} // namespace km
