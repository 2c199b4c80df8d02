#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/handles/Install.h"

namespace km
{

HRESULT COvxWatchServerR0::AddSymbolDataGroup(const SymbolBlockHeader* pGroup)
{
    return AddGroup(*this, *this, pGroup);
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
    return ChangeGroups(*this, *this, pAddGroup, pRemoveGroup);
}

std::unique_ptr<SymbolDataBlock> COvxWatchServerR0::CombineSymbolData(
    std::span<const SymbolBlockHeader* const> groups)
{
    std::unique_ptr<SymbolDataBlock> pBlock = CombineBlock(*this, groups);
    if (!pBlock || !ListInterfacePointers(*pBlock))
        return nullptr;
    return pBlock;
}

void COvxWatchServerR0::ClearDataAddressCaches()
{
    if (!m_symbols.pData)
        return;
    ++m_symbols.nPlaceGeneration;
    for (SymbolElement& symbol : m_symbols.pData->Symbols())
        symbol.pDataCache = nullptr;
    m_symbols.pData->pools.ForEach([](DynamicSymbolRecord& record) { record.pDataCache = nullptr; });
}

} // namespace km
