#include "Ovx/watch/access/Answer.h"

namespace km
{

DataAnswer::DataAnswer(COvxDeviceR0& device, IAnswerServer& server, const OvxPeer& client, bool bReadWrite,
                       uint32_t nReadLength)
    : m_device(device), m_server(server), m_client(client), m_bReadWrite(bReadWrite),
      m_nReadLength(nReadLength)
{
}

std::optional<MutableBytes> DataAnswer::Reserve(uint64_t nLength)
{
    Discard();
    if (nLength <= UINT32_MAX)
        m_pBuffer = m_server.AllocResponseBuffer(uint32_t(nLength), OvxError::None);
    return m_pBuffer ? std::optional(m_pBuffer->Data()) : std::nullopt;
}

void DataAnswer::Shrink(size_t nLength)
{
    if (m_pBuffer && nLength < m_pBuffer->nLength)
        m_pBuffer->nLength = uint32_t(nLength);
}

OvxError DataAnswer::Set(Bytes data)
{
    return data.size() > m_nReadLength ? OvxError::InvalidSize : SetWhole(data);
}

OvxError DataAnswer::SetWhole(Bytes data)
{
    const std::optional<MutableBytes> room = Reserve(data.size());
    if (!room)
        return OvxError::NoMemory;
    ByteWriter(*room).Bytes(data);
    return OvxError::None;
}

void DataAnswer::Send(OvxError result)
{
    if (m_pBuffer)
    {
        m_pBuffer->result = result;
        m_server.SendResponseBuffer(m_bReadWrite, m_client, std::exchange(m_pBuffer, nullptr));
    }
    else if (m_bReadWrite)
        m_device.SendReadWriteResponse(m_client, result, {});
    else
        m_device.SendReadResponse(m_client, result, {});
}

void DataAnswer::Discard()
{
    if (m_pBuffer)
        m_device.FreeDataBuffer(std::exchange(m_pBuffer, nullptr));
}

} // namespace km
