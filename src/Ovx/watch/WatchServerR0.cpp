#include "Ovx/watch/WatchServerR0.h"

#include "os/Registry.h"

namespace km
{
namespace
{

uint32_t ReadMinWatchSize()
{
    constexpr uint32_t FLOOR = 4096;
    return std::max(ReadSystemSetting(u"MinOvxWatchSize"), FLOOR);
}

} // namespace

OvxError SumRecord::Take(OvxError answer, Bytes data)
{
    if (Failed(answer))
        data = {};
    if (data.size() > (pData ? nLength : 0))
        return OvxError::InvalidSize;
    if (!data.empty() && !data.data())
        return OvxError::LengthWithoutData;

    std::copy(data.begin(), data.end(), pData);
    result = answer;
    nLength = uint32_t(data.size());
    return OvxError::None;
}

COvxWatchServerR0::COvxWatchServerR0() : m_nMinWatchSize(ReadMinWatchSize()) {}

OvxError COvxWatchServerR0::SendWriteResponse(const OvxPeer& target, OvxError result)
{
    return IsInternal(target.addr) ? CompleteInternalRequest(target.nInvokeId, result, {})
                                   : COvxDeviceR0::SendWriteResponse(target, result);
}

OvxError COvxWatchServerR0::SendReadResponse(const OvxPeer& target, OvxError result, Bytes data)
{
    return IsInternal(target.addr) ? CompleteInternalRequest(target.nInvokeId, result, data)
                                   : COvxDeviceR0::SendReadResponse(target, result, data);
}

OvxError COvxWatchServerR0::SendReadWriteResponse(const OvxPeer& target, OvxError result, Bytes data)
{
    return IsInternal(target.addr) ? CompleteInternalRequest(target.nInvokeId, result, data)
                                   : COvxDeviceR0::SendReadWriteResponse(target, result, data);
}

ResponseBufferPtr COvxWatchServerR0::AllocResponseBuffer(uint32_t nLength, OvxError result)
{
    return ResponseBuffer::Create(nLength, result, [this](uint32_t nSize) {
        return ResponseBufferPtr(static_cast<ResponseBuffer*>(AllocDataBuffer(nSize)), {this});
    });
}

OvxError COvxWatchServerR0::SendResponseBuffer(bool bReadWrite, const OvxPeer& target,
                                               ResponseBufferPtr buffer)
{
    const Bytes data = Failed(buffer->result) ? Bytes() : buffer->Data();
    return bReadWrite ? SendReadWriteResponse(target, buffer->result, data)
                      : SendReadResponse(target, buffer->result, data);
}

OvxError COvxWatchServerR0::CompleteInternalRequest(uint32_t nInvokeId, OvxError result, Bytes data)
{
    SumRecord* pRecord = m_pendingRequests.Find(nInvokeId).value_or(nullptr);
    return pRecord ? pRecord->Take(result, data) : OvxError::InvalidContext;
}

} // namespace km
