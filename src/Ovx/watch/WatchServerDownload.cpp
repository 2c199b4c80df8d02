#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/handles/Install.h"
#include "Ovx/watch/handles/OnlineChange.h"
#include "Ovx/watch/persist/PersistentLayout.h"

namespace km
{

std::unique_ptr<SymbolDataBlock> COvxWatchServerR0::ConvertSymbolDownload(const SymbolBlockHeader& header,
                                                                          Bytes symbols, Bytes types,
                                                                          Bytes extension)
{
    return AllocSymbolData(LongHeaderOf(header, extension), symbols, types);
}

std::unique_ptr<SymbolDataBlock> COvxWatchServerR0::AllocSymbolData(const SymbolDownloadHeaderV3& header,
                                                                    Bytes symbols, Bytes types)
{
    std::unique_ptr<SymbolDataBlock> pBlock = MakeBlock(*this, header, symbols, types);
    if (!pBlock || !ListInterfacePointers(*pBlock) || !LayOutPersistentArea(*this, {this}, *pBlock))
        return nullptr;
    return pBlock;
}

OvxError COvxWatchServerR0::OvxSymbolDownload2(std::unique_ptr<SymbolDataBlock>& pBlock)
{
    return InstallBlock(*this, *this, pBlock);
}

bool COvxWatchServerR0::CarryOverHandles(SymbolDataBlock& previous)
{
    return CarryHandlesOver(*this, previous);
}

void COvxWatchServerR0::ResetSymbolData()
{
    FreeSymbolData(m_symbols.pData);
    m_symbols.nStaticHandleCount = 0;
    m_symbols.bNewVersionDue = true;
}

} // namespace km
