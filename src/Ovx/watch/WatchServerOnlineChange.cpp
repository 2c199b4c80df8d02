#include "Ovx/watch/WatchServerR0.h"

namespace km
{

HRESULT COvxWatchServerR0::AddSymbolDataGroup(const SymbolBlockHeader* pGroup)
{
    return PerformSymbolOnlineChange(pGroup, nullptr);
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

HRESULT COvxWatchServerR0::PerformSymbolOnlineChange(const SymbolBlockHeader*, const SymbolBlockHeader*)
{
    return E_NOTIMPL;
}

void COvxWatchServerR0::ClearDataAddressCaches() {}

HRESULT COvxWatchServerR0::ReleaseInterfacePointers(bool)
{
    return S_OK;
}

} // namespace km
