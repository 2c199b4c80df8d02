#include "Ovx/watch/notify/NotificationTasks.h"

#include "Ovx/watch/access/Place.h"
#include "Ovx/watch/handles/Handles.h"
#include "Ovx/watch/symbols/IndexGroups.h"

namespace km
{
namespace
{

/// The answer of a client that cannot take a notification now.
constexpr auto CLIENT_BUSY = OvxError(0x502);

/// Wide, so that the last task's list wraps to no other.
uint64_t ListOf(const NotificationAttributes& attributes)
{
    const OvxTransMode mode = attributes.nTransMode;
    if (mode == OvxTransMode::TASKCYCLE || mode == OvxTransMode::TASKONCHANGE)
        return uint64_t(attributes.nCycleTime) + 1;
    if (mode >= OvxTransMode::FIRSTTASK && mode <= OvxTransMode::LASTTASK)
        return uint32_t(mode) - uint32_t(OvxTransMode::FIRSTTASK) + 1;
    return 1;
}

/// The length of the variable itself; 0 when it cannot be told.
uint32_t OwnLength(INotifyServer& server, const NotificationRequest& request)
{
    if (request.nIndexGroup == IndexGroup::SymbolVersion)
        return sizeof(uint8_t);
    Place place;
    if (request.nIndexGroup != IndexGroup::ValueByHandle ||
        Failed(FindPlace(server, request.nIndexOffset, Purpose::Read, place)))
        return 0;
    return place.nSize;
}

/// Lists for `nTasks` tasks, those of `old` first.
OsArray<std::unique_ptr<CNotificationTaskList>> MakeLists(
    OsArray<std::unique_ptr<CNotificationTaskList>>& old, uint32_t nTasks)
{
    OsArray<std::unique_ptr<CNotificationTaskList>> lists;
    if (!lists.Allocate(uint64_t(nTasks) + 1))
        return {};
    for (size_t i = old.size(); i < lists.size(); ++i)
    {
        lists[i].reset(new CNotificationTaskList);
        if (!lists[i])
            return {};
    }
    std::move(old.begin(), old.end(), lists.begin());
    return lists;
}

} // namespace

OvxError CheckNotifiedHandle(IHandleServer& server, NotificationRequest& request)
{
    if (request.nIndexGroup != IndexGroup::ValueByHandle)
        return OvxError::None;
    const HandleLookup found = LookUpHandle(server, request.nIndexOffset);
    if (found.fault == HandleFault::NoRecord || found.fault == HandleFault::FreeRecord ||
        found.fault == HandleFault::NotAHead)
        return OvxError::InvalidIndexOffset;
    if (!found.Names())
        return RequestError(found.fault);

    // Behind a pointer or a call the elements have no address of their own; the value is read whole.
    const DynamicSymbolRecord* pHead = found.pRecord;
    if (pHead && !pHead->bCall && !pHead->pNext)
    {
        request.nElementCount = pHead->nTimeElementCount;
        request.nElementSize = pHead->nTimeElementSize;
    }
    return OvxError::None;
}

int32_t CNotificationTaskList::FindSampler(const NqlAddr& client) const
{
    const auto pFound = std::find_if(m_samplers.begin(), m_samplers.end(), [&](const auto& pSampler) {
        return pSampler && pSampler->Client() == client && !pSampler->IsLeaving();
    });
    return pFound == m_samplers.end() ? -1 : int32_t(pFound - m_samplers.begin());
}

bool CNotificationTaskList::HoldsHandle(uint32_t nHandle) const
{
    return std::any_of(m_samplers.begin(), m_samplers.end(),
                       [&](const auto& pSampler) { return pSampler && pSampler->FindEntry(nHandle) >= 0; });
}

int32_t CNotificationTaskList::Append(std::unique_ptr<CNotificationSampler> pSampler)
{
    const int32_t nIndex = m_samplers.GetCount();
    return m_samplers.SetAtGrow(nIndex, std::move(pSampler)) ? nIndex : -1;
}

void CNotificationTaskList::RemoveSampler(int32_t nIndex)
{
    // A failed delivery can come back inside a sampler's own send.
    if (m_bRunning)
        m_samplers[nIndex]->Leave();
    else
        m_samplers.RemoveAt(nIndex);
}

void CNotificationTaskList::RunSamplers(INotifyServer& server, TimeFile100ns time)
{
    if (!HoldsSamplers() || m_bRunning)
        return;
    if (time == 0)
        time = server.GetCurrentTime();
    // A send may bring adds that move the array, so each sampler is found by its index; removals wait, so the
    // indices hold. Samplers added meanwhile start with the next cycle.
    m_bRunning = true;
    const int32_t nCount = m_samplers.GetCount();
    for (int32_t i = 0; i < nCount; ++i)
        if (CNotificationSampler& sampler = *m_samplers[i]; !sampler.IsLeaving())
            sampler.Cycle(time);
    m_bRunning = false;
    for (int32_t i = m_samplers.GetCount(); i-- > 0;)
        if (m_samplers[i]->IsLeaving())
            m_samplers.RemoveAt(i);
}

OvxError NotificationTasks::Create(uint32_t nTasks)
{
    if (Exist())
        return OvxError::None;
    m_handles.Reset();
    m_lists = MakeLists(m_lists, nTasks);
    return Exist() ? OvxError::None : OvxError::NoMemory;
}

OvxError NotificationTasks::Grow(uint32_t nTasks)
{
    if (m_lists.size() >= uint64_t(nTasks) + 1)
        return OvxError::None;
    auto lists = MakeLists(m_lists, nTasks);
    if (lists.empty())
        return OvxError::NoMemory;
    m_lists = std::move(lists);
    return OvxError::None;
}

OvxError NotificationTasks::Clear()
{
    m_handles.Reset();
    const bool bWhole =
        std::all_of(m_lists.begin(), m_lists.end(), [](const auto& pList) { return !!pList; });
    m_lists.Free();
    return bWhole ? OvxError::None : OvxError::NoMemory;
}

OvxError NotificationTasks::Add(INotifyServer& server, const NqlAddr& client,
                                const NotificationRequest& request, const ClientLevel& level,
                                uint32_t nMinSize, uint32_t& nHandle)
{
    nHandle = 0;
    if (!Exist())
        return OvxError::NotInitialized;
    const uint64_t nList = ListOf(request.attributes);
    if (nList >= m_lists.size())
        return OvxError::InvalidParameter;
    if (!m_lists[nList])
        return OvxError::NotInitialized;
    if (request.attributes.cbLength > CNotificationStream::MAX_SAMPLE_LENGTH)
        return OvxError::WatchSizeTooBig;
    return AddTo(*m_lists[nList], server, client, request, level, nMinSize, nHandle);
}

OvxError NotificationTasks::AddTo(CNotificationTaskList& list, INotifyServer& server, const NqlAddr& client,
                                  const NotificationRequest& request, const ClientLevel& level,
                                  uint32_t nMinSize, uint32_t& nHandle)
{
    const uint32_t nAsked = request.attributes.cbLength;
    uint32_t nLength = nAsked;
    int32_t nSampler = list.FindSampler(client);
    const bool bNewSampler = nSampler < 0;
    if (bNewSampler)
    {
        const uint32_t nSize = std::max(nAsked, nMinSize);
        // The length of a sample is settled before anything is made for it, and must fit an empty buffer.
        if (nLength == 0)
            nLength = OwnLength(server, request);
        if (nSize == 0 || nLength > nSize)
            return OvxError::WatchSizeTooBig;
        std::unique_ptr<CNotificationSampler> pSampler(new CNotificationSampler(client, server));
        if (!pSampler || !pSampler->Allocate(nSize) || (nSampler = list.Append(std::move(pSampler))) < 0)
            return OvxError::NoMemory;
    }
    else if (CNotificationSampler& sampler = list.SamplerAt(nSampler); sampler.RequestedLength() < nAsked)
    {
        if (!sampler.Grow(nAsked))
            return OvxError::WatchSizeTooBig;
    }
    else if (nAsked == 0)
    {
        return OvxError::WatchSizeTooBig;
    }

    // The counter has wrapped; the new sampler stays, without entries.
    nHandle = m_handles.Next([this](uint32_t n) { return IsInUse(n); });
    if (nHandle == 0)
        return OvxError::NoMoreHandles;
    CNotificationSampler& sampler = list.SamplerAt(nSampler);
    sampler.TakeLevel(level);
    if (sampler.AddEntry(nHandle, request, nLength) >= 0)
        return OvxError::None;
    nHandle = 0;
    if (bNewSampler)
        list.RemoveSampler(nSampler);
    return OvxError::NoMemory;
}

bool NotificationTasks::IsInUse(uint32_t nHandle) const
{
    return std::any_of(m_lists.begin(), m_lists.end(),
                       [&](const auto& pList) { return pList && pList->HoldsHandle(nHandle); });
}

OvxError NotificationTasks::Delete(const NqlAddr& client, uint32_t nHandle)
{
    if (!Exist())
        return OvxError::NotInitialized;
    for (const auto& pList : m_lists)
    {
        const int32_t nSampler = pList ? pList->FindSampler(client) : -1;
        if (nSampler < 0)
            continue;
        switch (pList->SamplerAt(nSampler).DeleteEntry(nHandle))
        {
        case CNotificationSampler::Deletion::NotHere:
            continue;
        case CNotificationSampler::Deletion::LastDeleted:
            pList->RemoveSampler(nSampler);
            return OvxError::None;
        case CNotificationSampler::Deletion::Deleted:
            return OvxError::None;
        }
    }
    return OvxError::NotificationHandleInvalid;
}

void NotificationTasks::OnFailedDelivery(const NqlAddr& client, OvxError result)
{
    for (const auto& pList : m_lists)
    {
        const int32_t nSampler = pList ? pList->FindSampler(client) : -1;
        if (nSampler < 0)
            continue;
        if (result != CLIENT_BUSY || !pList->SamplerAt(nSampler).BackOff())
            pList->RemoveSampler(nSampler);
        return;
    }
}

OvxError NotificationTasks::Dispatch(INotifyServer& server, TimeFile100ns time, uint32_t nTask)
{
    const uint64_t nList = uint64_t(nTask) + 1;
    if (nList >= m_lists.size())
        return OvxError::InvalidParameter;
    if (!m_lists[0] || !m_lists[nList])
        return OvxError::NotInitialized;
    m_lists[nList]->RunSamplers(server, time);
    return OvxError::None;
}

void NotificationTasks::SampleFirstList(INotifyServer& server)
{
    if (Exist() && m_lists[0])
        m_lists[0]->RunSamplers(server, server.GetCurrentTime());
}

bool NotificationTasks::HasSampler(const NqlAddr& client) const
{
    return std::any_of(m_lists.begin(), m_lists.end(),
                       [&](const auto& pList) { return pList && pList->FindSampler(client) >= 0; });
}

} // namespace km
