#include "Ovx/watch/WatchServerR0.h"
#include "kmfilter/RouterMemory.h"

namespace km
{
namespace
{

constexpr OvxPeer POOL_LENDER{ROUTER_ADDRESS, 0xFE0000};

void HandBack(COvxDeviceR0& device, void* pMemory)
{
    if (pMemory)
        device.SendWriteRequest(POOL_LENDER, ROUTER_MEMORY_GROUP, 0, BytesOf(pMemory));
}

} // namespace

void COvxWatchServerR0::OvxIncreaseDynSymPool()
{
    if (m_nPoolBytesRequested != 0 || !m_symbols.pData)
        return;
    const RecordPools& pools = m_symbols.pData->pools;
    if (!pools.HasRoomForPool())
    {
        LogText(GetLogger(), LOG_CLASS_WARNING, "COvxWatchServerR0::OvxIncreaseDynSymPool no pool available");
        return;
    }
    const uint32_t nRecords = pools.NextPoolSize();
    if (nRecords == 0)
        return;
    LogText(GetLogger(), LOG_CLASS_WARNING, "COvxWatchServerR0::OvxIncreaseDynSymPool Req nNewDynSymbols(%d)",
            nRecords);

    // The answer may come inside the send.
    m_nPoolBytesRequested = nRecords * uint32_t(sizeof(DynamicSymbolRecord));
    if (Failed(SendReadRequest(POOL_LENDER, ROUTER_MEMORY_GROUP, m_nPoolBytesRequested,
                               sizeof(RouterMemoryGrant))))
        m_nPoolBytesRequested = 0;
}

void COvxWatchServerR0::OnReadConfirmation(const OvxPeer& source, OvxError result, Bytes data)
{
    if (source.nInvokeId != POOL_LENDER.nInvokeId)
        return COvxDeviceR0::OnReadConfirmation(source, result, data);
    // The answer names memory that we shall write to.
    if (source != POOL_LENDER || m_nPoolBytesRequested == 0)
        return;

    const uint32_t nRequested = std::exchange(m_nPoolBytesRequested, 0);
    ByteReader in(data);
    const auto grant = in.Read<RouterMemoryGrant>();
    if (Failed(result) || !in.Ok() || !in.Rest().empty())
    {
        LogText(GetLogger(), LOG_CLASS_ERROR,
                "COvxWatchServerR0::OvxIncreaseDynSymPool Con Failed! Result(%d), cbLength(%d)",
                uint32_t(result), uint32_t(data.size()));
        return;
    }
    LogText(GetLogger(), LOG_CLASS_HINT, "COvxWatchServerR0::OvxIncreaseDynSymPool Con");
    const uint32_t nBytes = std::min(uint32_t{grant.nBytes}, nRequested);
    if (!m_symbols.pData || !m_symbols.pData->pools.AddPool(grant.pMemory, nBytes, m_symbols.nSymbolVersion))
        HandBack(*this, grant.pMemory);
}

void COvxWatchServerR0::OnWriteConfirmation(const OvxPeer& source, OvxError result)
{
    if (source.nInvokeId != POOL_LENDER.nInvokeId)
        COvxDeviceR0::OnWriteConfirmation(source, result);
}

void COvxWatchServerR0::FreeSymbolData(std::unique_ptr<SymbolDataBlock>& pBlock)
{
    if (!pBlock)
        return;
    // The records must end before the memory under them goes.
    const auto granted = pBlock->pools.GrantedMemory();
    pBlock.reset();
    for (void* pMemory : granted)
        HandBack(*this, pMemory);
}

} // namespace km
