#pragma once

#include "Ovx/watch/notify/SampledPlace.h"

namespace km
{

/// What a sampling operation did, as bits.
struct Sampled
{
    static constexpr uint32_t NOTHING = 0;
    static constexpr uint32_t VALUE = 1; ///< A value of the length that it gives has been written.
    static constexpr uint32_t FLUSH = 2; ///< The stream is to be sent now.
    /// A read that failed: its length is 0, and the entry is to go.
    static constexpr uint32_t FAILED = VALUE | FLUSH;
    static constexpr uint32_t REMOVED = 0x10; ///< From a cycle: an entry has gone.
};

/// The least common multiple, which may not fit 32 bits.
uint64_t LeastCommonMultiple(uint64_t a, uint64_t b);

/// One registered notification: when it is due, where its value comes from, and for the modes that send
/// only changes the value last seen. Owned by its sampler, which runs it in the task's thread.
class CNotificationEntry
{
public:
    /// `nLength` is settled: the bytes of one sample, 0 for an entry that is never sampled. For the modes
    /// that send only changes, reads the first value, so that the first cycle sends it at once.
    void Init(INotifyServer& owner, uint32_t nHandle, const NotificationRequest& request, uint32_t nLength);

    /// Pass `nPass` of the `nPasses` of one task cycle: samples into `pDestination`, which has room for
    /// `nLength` bytes, and lowers `nLength` to what it wrote; 0 after a failure.
    uint32_t SampleByHandle(TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination, uint32_t nPass,
                            uint32_t nPasses);
    /// The same for an entry that is no sub-sampled array.
    uint32_t CheckAndSample(TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination);

    uint32_t GetHandle() const { return m_nHandle; }
    uint32_t GetLength() const { return m_nLength; }
    uint32_t GetMaxDelay() const { return m_nMaxDelay; }
    uint32_t GetElementCount() const { return m_nElementCount; }
    OvxTransMode GetMode() const { return m_mode; }
    /// Stretches the time that samples may wait; gives the new factor.
    uint32_t RaiseDelayFactor(uint32_t nBy) { return m_nDelayFactor += nBy; }
    /// Keeps the phase of another entry, so that the two are sampled and sent together.
    void TakePhaseOf(const CNotificationEntry& other);

private:
    uint32_t SampleCyclic(TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination);
    uint32_t SampleEveryCycle(TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination);
    uint32_t SampleOnChange(TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination);
    /// Samples once `nCycle` has passed since the last sample.
    uint32_t SampleAfter(uint32_t nCycle, TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination);
    uint32_t SampleElement(TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination, uint32_t nPass,
                           uint32_t nPasses);

    bool IsBackwards(TimeFile100ns time) const { return time < m_nLastSample; }
    bool IsSampleDue(TimeFile100ns time, uint32_t nCycle) const { return time - m_nLastSample >= nCycle; }
    /// `FLUSH` when the samples have waited long enough, which starts a new wait.
    uint32_t TakeFlush(TimeFile100ns time);
    /// Reads the value and takes the time of it. `FAILED` with length 0, else `VALUE` if there is one.
    uint32_t Read(TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination);
    /// Finds the array again, whose memory may have moved since the last cycle.
    void RefreshElementData();

    INotifyServer* m_pOwner = nullptr;
    uint32_t m_nHandle = 0;
    OvxTransMode m_mode = OvxTransMode::NOTRANS;
    uint32_t m_nLength = 0;
    uint32_t m_nCycle = 0; ///< The least time from one sample to the next.
    uint32_t m_nDelayFactor = 1;
    uint32_t m_nMaxDelay = 0;
    TimeFile100ns m_nLastSample = 0;
    TimeFile100ns m_nLastSend = 0;
    uint32_t m_nIndexGroup = 0;
    uint32_t m_nIndexOffset = 0;
    CSampledPlace m_place;         ///< Of a handle.
    OsArray<uint8_t> m_storedCopy; ///< The value last seen, for the modes that send only changes.
    bool m_bChanged = false;       ///< A changed value waits to be sent.

    uint32_t m_nElementCount = 0;
    uint32_t m_nElementSize = 0;
    int32_t m_nBitIndex = -1; ///< Of the first element in its byte, for an array of bits.
    const uint8_t* m_pElementData = nullptr;
    uint32_t m_nElementLength = 0; ///< The bytes of one sampled element.
};

} // namespace km
