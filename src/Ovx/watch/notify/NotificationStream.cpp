#include "Ovx/watch/notify/NotificationStream.h"

#include <mutex>

namespace km
{

bool CNotificationStream::Allocate(uint32_t nLength)
{
    if (nLength > MAX_SAMPLE_LENGTH || !m_buffer.Allocate(nLength + OVERHEAD))
        return false;
    Empty();
    return true;
}

bool CNotificationStream::Grow(uint32_t nLength, CModeLock& lock)
{
    OsArray<uint8_t> buffer;
    if (nLength > MAX_SAMPLE_LENGTH || !buffer.Allocate(nLength + OVERHEAD))
        return false;
    std::copy(m_buffer.begin(), m_buffer.end(), buffer.begin());
    const std::lock_guard guard(lock);
    std::swap(m_buffer, buffer);
    return true;
}

void CNotificationStream::OpenStamp(TimeFile100ns time)
{
    uint8_t* pStamp = m_buffer.data() + m_nStamp;
    Store(pStamp, time);
    Store(pStamp + sizeof(time), uint32_t{0});
    m_nWrite = m_nStamp + STAMP_HEADER_SIZE;
}

void CNotificationStream::Restart(TimeFile100ns time)
{
    Empty();
    OpenStamp(time);
}

void CNotificationStream::AddSample(uint32_t nHandle, uint32_t nLength)
{
    uint8_t* pSample = m_buffer.data() + m_nWrite;
    Store(pSample, nHandle);
    Store(pSample + sizeof(nHandle), nLength);
    m_nWrite += SAMPLE_HEADER_SIZE + nLength;
    uint8_t* pCount = m_buffer.data() + m_nStamp + sizeof(TimeFile100ns);
    Store(pCount, Load<uint32_t>(pCount) + 1);
}

void CNotificationStream::CloseStamp()
{
    CountStamp();
    m_nStamp = m_nWrite;
}

void CNotificationStream::Empty()
{
    Store(m_buffer.data(), uint32_t{0});
    m_nStamp = COUNT_SIZE;
}

} // namespace km
