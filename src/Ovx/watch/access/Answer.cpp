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
    // The earlier room goes first, so that both need not fit at once.
    m_buffer.reset();
    if (nLength <= UINT32_MAX)
        m_buffer = m_server.AllocResponseBuffer(uint32_t(nLength), OvxError::None);
    return m_buffer ? std::optional(m_buffer->Data()) : std::nullopt;
}

void DataAnswer::Shrink(size_t nLength)
{
    if (m_buffer && nLength < m_buffer->nLength)
        m_buffer->nLength = uint32_t(nLength);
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
    if (m_buffer)
    {
        m_buffer->result = result;
        m_server.SendResponseBuffer(m_bReadWrite, m_client, std::move(m_buffer));
    }
    else if (m_bReadWrite)
        m_device.SendReadWriteResponse(m_client, result, {});
    else
        m_device.SendReadResponse(m_client, result, {});
}

} // namespace km
