#include "Ovx/watch/notify/NotificationSampler.h"

namespace km
{
namespace
{

/// More passes than a sub-sample time can spread: there are none then.
constexpr uint64_t TOO_MANY_PASSES = uint64_t(UINT32_MAX) + 1;

/// A client that is still busy after this many deliveries in a row is given up.
constexpr uint32_t MAX_DELAY_FACTOR = 1000;

bool KeepsPhase(OvxTransMode mode)
{
    return mode == OvxTransMode::SERVERCYCLE || mode == OvxTransMode::TASKCYCLE;
}

} // namespace

/// What one cycle carries from entry to entry and from pass to pass.
struct CNotificationSampler::CycleState
{
    uint32_t nFlags = Sampled::NOTHING;
    bool bStampUsed = false; ///< A stamp of this cycle holds samples.
    bool bRemoved = false;
    uint64_t nPasses = 1; ///< The least common multiple of the element counts.
    uint32_t nInvokeId = 0;
    uint32_t nLastResult = Sampled::NOTHING;
};

void CNotificationSampler::TakeLevel(const ClientLevel& level)
{
    if (level.nOwn)
    {
        m_nLevel = *level.nOwn;
        m_hostInterface.Assign(m_nLevel != 0 ? level.pHost : nullptr);
    }
    else if (level.nDefault != 0)
    {
        m_nLevel = level.nDefault;
        m_hostInterface.Assign(level.pHost);
    }
}

int32_t CNotificationSampler::AddEntry(uint32_t nHandle, const NotificationRequest& request, uint32_t nLength)
{
    const int32_t nIndex = m_entries.GetCount();
    if (!m_entries.SetSize(int64_t(nIndex) + 1))
        return -1;
    CNotificationEntry& entry = m_entries[nIndex];
    entry.Init(m_owner, nHandle, request, nLength);
    if (KeepsPhase(entry.GetMode()))
    {
        const auto pPartner = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& other) {
            return other.GetMaxDelay() == entry.GetMaxDelay();
        });
        if (pPartner != &entry)
            entry.TakePhaseOf(*pPartner);
    }
    return nIndex;
}

int32_t CNotificationSampler::FindEntry(uint32_t nHandle) const
{
    const auto pEntry = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&](const auto& entry) { return entry.GetHandle() == nHandle; });
    return pEntry == m_entries.end() ? -1 : int32_t(pEntry - m_entries.begin());
}

CNotificationSampler::Deletion CNotificationSampler::DeleteEntry(uint32_t nHandle)
{
    const int32_t nIndex = FindEntry(nHandle);
    if (nIndex < 0)
        return Deletion::NotHere;
    RemoveEntry(nIndex);
    return m_entries.GetCount() == 0 ? Deletion::LastDeleted : Deletion::Deleted;
}

void CNotificationSampler::RemoveEntry(int32_t nEntry)
{
    m_entries.RemoveAt(nEntry);
    if (m_nFlushEntry == nEntry)
        m_nFlushEntry = -1;
    else if (m_nFlushEntry > nEntry)
        --m_nFlushEntry;
    // The pass goes on with the entry it was at, or with the one that moved into its place.
    if (m_nVisiting > nEntry)
        --m_nVisiting;
}

bool CNotificationSampler::BackOff()
{
    if (m_nFlushEntry < 0)
        return true;
    return m_entries[m_nFlushEntry].RaiseDelayFactor(1) <= MAX_DELAY_FACTOR;
}

uint32_t CNotificationSampler::Cycle(TimeFile100ns time)
{
    if (m_hostInterface)
        m_hostInterface->AdjustTime(m_nLevel, &time);
    m_nFlushEntry = -1;
    CycleState state;
    m_stream.OpenStamp(time);
    RunPass(state, time, 0);
    EndPass(state);

    // The passes spread the elements of arrays over the task's cycle.
    const uint32_t nSpan = state.nPasses >= 2 && state.nLastResult != 0 ? m_owner.GetSubSampleTime() : 0;
    const uint64_t nStep = nSpan / state.nPasses;
    for (uint32_t nPass = 1; nStep != 0 && nPass < state.nPasses; ++nPass)
    {
        time += nStep;
        m_stream.OpenStamp(time);
        RunPass(state, time, nPass);
        EndPass(state);
    }
    return state.nFlags | (state.bRemoved ? Sampled::REMOVED : 0) | (state.bStampUsed ? Sampled::VALUE : 0);
}

void CNotificationSampler::RunPass(CycleState& state, TimeFile100ns time, uint32_t nPass)
{
    // A delete served inside a send removes entries under the pass, which `RemoveEntry` follows.
    for (m_nVisiting = 0; m_nVisiting < m_entries.GetCount();)
        SampleEntry(state, time, nPass);
    m_nVisiting = -1;
}

void CNotificationSampler::SampleEntry(CycleState& state, TimeFile100ns time, uint32_t nPass)
{
    const int32_t nEntry = m_nVisiting;
    CNotificationEntry& entry = m_entries[nEntry];
    uint32_t nLength = entry.GetLength();
    if (nLength == 0)
    {
        ++m_nVisiting;
        return;
    }
    if (nPass == 0 && entry.GetElementCount() != 0)
        state.nPasses =
            std::min(LeastCommonMultiple(state.nPasses, entry.GetElementCount()), TOO_MANY_PASSES);
    if (!m_stream.Fits(nLength))
    {
        // The entry is tried again in a fresh stream, unless it is one already.
        if (m_stream.IsFresh())
            ++m_nVisiting;
        else
            Overflow(state, time, nPass);
        return;
    }

    const uint32_t nPasses = nPass == 0 ? 1 : uint32_t(state.nPasses);
    const uint32_t nResult = entry.SampleByHandle(time, nLength, m_stream.SampleRoom(), nPass, nPasses);
    state.nLastResult = nResult;
    state.nFlags |= nResult;
    // A busy client slows the entry that asked for the flush, not one that samples after it.
    if ((nResult & Sampled::FLUSH) && m_nFlushEntry < 0)
        m_nFlushEntry = nEntry;
    if (state.nFlags & Sampled::VALUE)
    {
        m_stream.AddSample(entry.GetHandle(), nLength);
        state.bStampUsed = true;
        state.nFlags &= ~Sampled::VALUE;
    }
    if (nLength != 0)
    {
        ++m_nVisiting;
        return;
    }
    // The client has learnt from the empty sample that the notification has ended. The entry that moves up
    // is sampled next.
    RemoveEntry(nEntry);
    state.bRemoved = true;
}

void CNotificationSampler::Overflow(CycleState& state, TimeFile100ns time, uint32_t nPass)
{
    if (nPass != 0 || m_stream.StampHasSamples())
        m_stream.CountStamp();
    const uint32_t nLength = nPass == 0 ? m_stream.WithoutEmptyStamp() : m_stream.Written();
    if (m_stream.StampCount() > 0)
        Send(state, nLength);
    m_stream.Restart(time);
    if (nPass == 0)
        state.bStampUsed = false;
}

void CNotificationSampler::EndPass(CycleState& state)
{
    if (state.bStampUsed)
    {
        m_stream.CloseStamp();
        if (!m_stream.HasRoomForStamp())
            state.nFlags |= Sampled::FLUSH;
    }
    if (!(state.nFlags & Sampled::FLUSH) || m_stream.StampCount() == 0)
        return;
    Send(state, m_stream.WithoutEmptyStamp());
    m_stream.Empty();
    state.nInvokeId = 0;
    state.nFlags &= ~Sampled::FLUSH;
}

void CNotificationSampler::Send(CycleState& state, uint32_t nLength)
{
    m_owner.SendNotification({m_client, state.nInvokeId++}, m_stream.First(nLength));
}

} // namespace km
