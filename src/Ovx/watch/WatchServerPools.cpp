#include "Ovx/watch/WatchServerR0.h"

namespace km
{

void COvxWatchServerR0::OvxIncreaseDynSymPool()
{
    m_poolRequests.Request(*this, *this);
}

void COvxWatchServerR0::OnReadConfirmation(const OvxPeer& source, OvxError result, Bytes data)
{
    if (!PoolRequests::IsAbout(source))
        return COvxDeviceR0::OnReadConfirmation(source, result, data);
    m_poolRequests.TakeAnswer(*this, *this, source, result, data);
}

void COvxWatchServerR0::OnWriteConfirmation(const OvxPeer& source, OvxError result)
{
    if (!PoolRequests::IsAbout(source))
        COvxDeviceR0::OnWriteConfirmation(source, result);
}

void COvxWatchServerR0::FreeSymbolData(std::unique_ptr<SymbolDataBlock>& pBlock)
{
    ++m_symbols.nPlaceGeneration;
    PoolRequests::Free(*this, pBlock);
}

} // namespace km
