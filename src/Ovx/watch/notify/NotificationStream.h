#pragma once

#include "Ovx/Bytes.h"
#include "kmfilter/RtSystem.h"
#include "os/Lock.h"
#include "os/Memory.h"

namespace km
{

/// The notification stream that a sampler builds in its send buffer, little endian and packed: a u32 stamp
/// count, then the stamps, each {u64 time, u32 sample count} and its samples, each {u32 handle, u32 size} and
/// the value. The buffer holds the completed stamps, and at the current stamp the one being filled; it lasts
/// from cycle to cycle, so that the samples of several cycles go out together.
class CNotificationStream
{
public:
    static constexpr uint32_t COUNT_SIZE = 4;
    static constexpr uint32_t STAMP_HEADER_SIZE = 12;
    static constexpr uint32_t SAMPLE_HEADER_SIZE = 8;
    /// Room beside one sample: the count, a stamp header, a sample header and one spare byte. So a sample of
    /// the requested length always fits an empty stream.
    static constexpr uint32_t OVERHEAD = COUNT_SIZE + STAMP_HEADER_SIZE + SAMPLE_HEADER_SIZE + 1;
    static constexpr uint32_t MAX_SAMPLE_LENGTH = UINT32_MAX - OVERHEAD;

    /// An empty stream for samples of up to `nLength` bytes; false without memory.
    [[nodiscard]] bool Allocate(uint32_t nLength);
    /// Keeps what has been collected. False without memory, and nothing changes. The lock covers the
    /// exchange of the buffers.
    [[nodiscard]] bool Grow(uint32_t nLength, CModeLock& lock);
    uint32_t RequestedLength() const { return uint32_t(m_buffer.size()) - OVERHEAD; }

    /// Writes the header of a stamp without samples at the current stamp, and writes behind it.
    void OpenStamp(TimeFile100ns time);
    /// Forgets the completed stamps, and opens a stamp at the start.
    void Restart(TimeFile100ns time);

    bool Fits(uint32_t nLength) const
    {
        return uint64_t(m_nWrite) + SAMPLE_HEADER_SIZE + nLength <= m_buffer.size();
    }
    /// Where the value of the next sample goes; `Fits` says how much room it has.
    uint8_t* SampleRoom() { return m_buffer.data() + m_nWrite + SAMPLE_HEADER_SIZE; }
    /// Adds the sample whose value is in `SampleRoom` to the open stamp.
    void AddSample(uint32_t nHandle, uint32_t nLength);
    bool StampHasSamples() const { return Load<uint32_t>(StampAt() + sizeof(TimeFile100ns)) != 0; }

    /// Counts the open stamp, which stays where it is.
    void CountStamp() { Store(m_buffer.data(), StampCount() + 1); }
    /// Counts the open stamp, and moves the current stamp behind it.
    void CloseStamp();
    uint32_t StampCount() const { return Load<uint32_t>(m_buffer.data()); }
    bool HasRoomForStamp() const { return uint64_t(m_nWrite) + STAMP_HEADER_SIZE < m_buffer.size(); }

    uint32_t Written() const { return m_nWrite; }
    /// The length to send when an open stamp without samples is not to go out.
    uint32_t WithoutEmptyStamp() const
    {
        return m_nWrite == m_nStamp + STAMP_HEADER_SIZE ? m_nStamp : m_nWrite;
    }
    /// Nothing is collected, and the open stamp has no samples.
    bool IsFresh() const { return m_nStamp == COUNT_SIZE && m_nWrite == COUNT_SIZE + STAMP_HEADER_SIZE; }
    Bytes First(uint32_t nLength) const { return {m_buffer.data(), nLength}; }
    /// Sent: no stamps, and the current stamp at the start.
    void Empty();

private:
    const uint8_t* StampAt() const { return m_buffer.data() + m_nStamp; }

    OsArray<uint8_t> m_buffer;
    uint32_t m_nStamp = COUNT_SIZE;
    uint32_t m_nWrite = COUNT_SIZE + STAMP_HEADER_SIZE;
};

} // namespace km
