#include "Ovx/watch/handles/PoolRequests.h"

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

bool PoolRequests::IsAbout(const OvxPeer& source)
{
    return source.nInvokeId == POOL_LENDER.nInvokeId;
}

void PoolRequests::Request(COvxDeviceR0& device, IHandleServer& server)
{
    if (m_nBytesRequested != 0 || !server.Symbols().pData)
        return;
    const RecordPools& pools = server.Symbols().pData->pools;
    if (!pools.HasRoomForPool())
    {
        LogText(server.GetLogger(), LOG_CLASS_WARNING,
                "COvxWatchServerR0::OvxIncreaseDynSymPool no pool available");
        return;
    }
    const uint32_t nRecords = pools.NextPoolSize();
    if (nRecords == 0)
        return;
    LogText(server.GetLogger(), LOG_CLASS_WARNING,
            "COvxWatchServerR0::OvxIncreaseDynSymPool Req nNewDynSymbols(%d)", nRecords);

    // The answer may come inside the send.
    m_nBytesRequested = nRecords * uint32_t(sizeof(DynamicSymbolRecord));
    if (Failed(device.SendReadRequest(POOL_LENDER, ROUTER_MEMORY_GROUP, m_nBytesRequested,
                                      sizeof(RouterMemoryGrant))))
        m_nBytesRequested = 0;
}

void PoolRequests::TakeAnswer(COvxDeviceR0& device, IHandleServer& server, const OvxPeer& source,
                              OvxError result, Bytes data)
{
    // The answer names memory that we shall write to.
    if (source != POOL_LENDER || m_nBytesRequested == 0)
        return;

    const uint32_t nRequested = std::exchange(m_nBytesRequested, 0);
    ByteReader in(data);
    const auto grant = in.Read<RouterMemoryGrant>();
    if (Failed(result) || !in.Finished())
    {
        LogText(server.GetLogger(), LOG_CLASS_ERROR,
                "COvxWatchServerR0::OvxIncreaseDynSymPool Con Failed! Result(%d), cbLength(%d)",
                uint32_t(result), uint32_t(data.size()));
        return;
    }
    LogText(server.GetLogger(), LOG_CLASS_HINT, "COvxWatchServerR0::OvxIncreaseDynSymPool Con");
    const uint32_t nBytes = std::min(uint32_t{grant.nBytes}, nRequested);
    const SymbolState& state = server.Symbols();
    if (!state.pData || !state.pData->pools.AddPool(grant.pMemory, nBytes, state.nSymbolVersion))
        HandBack(device, grant.pMemory);
}

void PoolRequests::Free(COvxDeviceR0& device, std::unique_ptr<SymbolDataBlock>& pBlock)
{
    if (!pBlock)
        return;
    // The records must end before the memory under them goes.
    const auto granted = pBlock->pools.GrantedMemory();
    pBlock.reset();
    for (void* pMemory : granted)
        HandBack(device, pMemory);
}

} // namespace km
