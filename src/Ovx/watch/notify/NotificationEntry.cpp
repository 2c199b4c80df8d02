#include "Ovx/watch/notify/NotificationEntry.h"

#include "Ovx/watch/access/Place.h"
#include "Ovx/watch/symbols/IndexGroups.h"

#include <numeric>

namespace km
{
namespace
{

bool SendsOnlyChanges(OvxTransMode mode)
{
    return mode == OvxTransMode::SERVERONCHANGE || mode == OvxTransMode::TASKONCHANGE;
}

bool IsPerTask(OvxTransMode mode)
{
    return mode >= OvxTransMode::FIRSTTASK && mode <= OvxTransMode::LASTTASK;
}

bool IsCyclic(OvxTransMode mode)
{
    return mode == OvxTransMode::SERVERCYCLE || IsPerTask(mode);
}

} // namespace

uint64_t LeastCommonMultiple(uint64_t a, uint64_t b)
{
    return a / std::gcd(a, b) * b;
}

void CNotificationEntry::Init(INotifyServer& owner, uint32_t nHandle, const NotificationRequest& request,
                              uint32_t nLength)
{
    const NotificationAttributes& attributes = request.attributes;
    *this = CNotificationEntry();
    m_pOwner = &owner;
    m_nHandle = nHandle;
    m_mode = attributes.nTransMode;
    m_nMaxDelay = attributes.nMaxDelay;
    m_nIndexGroup = request.nIndexGroup;
    m_nIndexOffset = request.nIndexOffset;
    m_nElementCount = request.nElementCount;
    m_nElementSize = request.nElementSize;

    // A cycle is sampled once at least the wanted time has passed, give or take half a task cycle.
    const uint32_t nTaskCycle = owner.GetTaskCycleTime();
    const bool bEveryRun = m_mode == OvxTransMode::TASKCYCLE || m_mode == OvxTransMode::TASKONCHANGE;
    if (!bEveryRun && attributes.nCycleTime > nTaskCycle)
        m_nCycle = attributes.nCycleTime - nTaskCycle / 2;
    m_nLastSend = m_nLastSample = owner.GetCurrentTime();

    if (!SendsOnlyChanges(m_mode))
    {
        m_nLength = nLength;
        return;
    }
    if (!m_storedCopy.Allocate(nLength))
        return;
    m_nLength = nLength;
    if (Failed(owner.ReadValue(m_nIndexGroup, m_nIndexOffset, m_nLength, m_storedCopy.data())))
        return;
    // The first comparison then finds a change, which is sent at once.
    for (uint8_t& byte : m_storedCopy)
        byte = uint8_t(~byte);
    m_bChanged = true;
    m_nLastSend -= m_nMaxDelay;
}

void CNotificationEntry::TakePhaseOf(const CNotificationEntry& other)
{
    m_nLastSend = other.m_nLastSend;
    m_nLastSample = other.m_nLastSample;
}

uint32_t CNotificationEntry::CheckAndSample(TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination)
{
    if (m_nHandle == 0)
        return Sampled::NOTHING;
    if (IsCyclic(m_mode))
        return SampleCyclic(time, nLength, pDestination);
    if (SendsOnlyChanges(m_mode))
        return SampleOnChange(time, nLength, pDestination);
    if (m_mode == OvxTransMode::TASKCYCLE)
        return SampleEveryCycle(time, nLength, pDestination);
    return Sampled::NOTHING;
}

uint32_t CNotificationEntry::TakeFlush(TimeFile100ns time)
{
    // Wide enough that no back-off wraps it.
    const uint64_t nLimit = uint64_t(m_nMaxDelay) * m_nDelayFactor;
    if (time - m_nLastSend < nLimit)
        return Sampled::NOTHING;
    m_nLastSend = time;
    return Sampled::FLUSH;
}

uint32_t CNotificationEntry::Read(TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination)
{
    m_nLastSample = time;
    const OvxError error = m_nIndexGroup == IndexGroup::ValueByHandle
                               ? m_place.Read(*m_pOwner, m_nIndexOffset, nLength, pDestination)
                               : m_pOwner->ReadValue(m_nIndexGroup, m_nIndexOffset, nLength, pDestination);
    if (Failed(error))
    {
        nLength = 0;
        return Sampled::FAILED;
    }
    return nLength > 0 ? Sampled::VALUE : Sampled::NOTHING;
}

uint32_t CNotificationEntry::SampleCyclic(TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination)
{
    return SampleAfter(m_nCycle, time, nLength, pDestination);
}

uint32_t CNotificationEntry::SampleEveryCycle(TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination)
{
    return SampleAfter(0, time, nLength, pDestination);
}

uint32_t CNotificationEntry::SampleAfter(uint32_t nCycle, TimeFile100ns time, uint32_t& nLength,
                                         uint8_t* pDestination)
{
    if (IsBackwards(time))
        return Sampled::NOTHING;
    if (!pDestination)
    {
        nLength = 0;
        return Sampled::FAILED;
    }
    const uint32_t nFlush = TakeFlush(time);
    return IsSampleDue(time, nCycle) ? nFlush | Read(time, nLength, pDestination) : nFlush;
}

uint32_t CNotificationEntry::SampleOnChange(TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination)
{
    if (IsBackwards(time))
        return Sampled::NOTHING;
    if (!pDestination || m_storedCopy.empty())
    {
        nLength = 0;
        return Sampled::FAILED;
    }
    // A flush is asked for only when a changed value waits.
    uint32_t nResult = Sampled::NOTHING;
    if (TakeFlush(time) && std::exchange(m_bChanged, false))
        nResult = Sampled::FLUSH;
    if (!IsSampleDue(time, m_nCycle))
        return nResult;

    const uint32_t nRead = Read(time, nLength, pDestination);
    if (nRead != Sampled::VALUE)
        return nRead == Sampled::FAILED ? nRead : nResult;
    const Bytes value(pDestination, std::min<size_t>(nLength, m_storedCopy.size()));
    if (std::equal(value.begin(), value.end(), m_storedCopy.begin()))
        return nResult;
    std::copy(value.begin(), value.end(), m_storedCopy.begin());
    m_bChanged = true;
    return nResult | Sampled::VALUE;
}

uint32_t CNotificationEntry::SampleByHandle(TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination,
                                            uint32_t nPass, uint32_t nPasses)
{
    if (m_nElementCount == 0)
        return nPass == 0 ? CheckAndSample(time, nLength, pDestination) : Sampled::NOTHING;
    const bool bSpread = IsCyclic(m_mode) || m_mode == OvxTransMode::TASKCYCLE;
    if (!bSpread || m_nIndexGroup != IndexGroup::ValueByHandle || IsBackwards(time))
        return Sampled::NOTHING;
    if (!pDestination)
    {
        nLength = 0;
        return Sampled::FAILED;
    }
    return SampleElement(time, nLength, pDestination, nPass, nPasses);
}

uint32_t CNotificationEntry::SampleElement(TimeFile100ns time, uint32_t& nLength, uint8_t* pDestination,
                                           uint32_t nPass, uint32_t nPasses)
{
    const uint32_t nResult = TakeFlush(time);
    const uint32_t nCycle = m_nElementCount > 1 ? m_nCycle / m_nElementCount : m_nCycle;
    if (!IsSampleDue(time, nCycle))
        return nResult;
    m_nLastSample = time;
    if (nPass == 0)
        RefreshElementData();
    // The passes of a cycle take the elements in turn; this one may have none of them.
    const uint64_t nSpread = uint64_t(m_nElementCount) * nPass;
    if (nSpread % nPasses != 0 || !m_pElementData)
        return nResult;

    const uint64_t nPosition = nSpread / nPasses * m_nElementSize;
    if (m_nBitIndex >= 0)
    {
        const uint64_t nBit = nPosition + uint32_t(m_nBitIndex);
        pDestination[0] = (m_pElementData[nBit / 8] >> (nBit % 8)) & 1;
        nLength = 1;
        return nResult | Sampled::VALUE;
    }
    nLength = std::min(nLength, m_nElementLength);
    const CUnlockGuard lock(*m_pOwner);
    std::memcpy(pDestination, m_pElementData + nPosition, nLength);
    return nResult | Sampled::VALUE;
}

void CNotificationEntry::RefreshElementData()
{
    m_pElementData = nullptr;
    m_nBitIndex = -1;
    INotifyServer& owner = *m_pOwner;
    Place place;
    // Behind a pointer or a call the array has no address of its own.
    if (Failed(FindPlace(owner, m_nIndexOffset, Purpose::Read, place)) || !place.pData || !place.pRecord ||
        !place.pRecord->IsHead() || place.IsCall())
        return;

    // The place holds the first element; the mapping must reach the last, so that no copy leaves the array.
    const uint64_t nLastPosition = uint64_t(m_nElementCount - 1) * m_nElementSize;
    uint64_t nSpan = 0;
    if (place.bit)
    {
        m_nBitIndex = *place.bit;
        nSpan = (uint32_t(m_nBitIndex) + nLastPosition + 1 + 7) / 8;
    }
    else
    {
        m_nElementLength = std::min(m_nLength, place.nSize);
        nSpan = nLastPosition + m_nElementLength;
    }
    const uint32_t nInner = place.pRecord->nInnerOffset;
    if (nSpan > UINT32_MAX - nInner)
        return;
    const auto nWanted = uint32_t(nInner + nSpan);
    uint32_t nMapped = nWanted;
    const uint8_t* pStart =
        owner.GetDataAddress(place.pRecord->nIndexGroup, place.pRecord->nIndexOffset, nMapped);
    if (pStart && pStart + nInner == place.pData && nMapped >= nWanted)
        m_pElementData = place.pData;
}

} // namespace km
