#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/symbols/IndexGroups.h"

namespace km
{

void COvxWatchServerR0::OnAddDeviceNotificationIndication(const OvxPeer& source, uint32_t nIndexGroup,
                                                          uint32_t nIndexOffset,
                                                          NotificationAttributes attributes)
{
    if (nIndexGroup != IndexGroup::ValueByHandle && nIndexGroup != IndexGroup::SymbolVersion)
        return COvxDeviceR0::OnAddDeviceNotificationIndication(source, nIndexGroup, nIndexOffset, attributes);

    NotificationRequest request{nIndexGroup, nIndexOffset, attributes};
    uint32_t nHandle = 0;
    OvxError result = CheckNotifiedHandle(*this, request);
    if (!Failed(result))
        result = AddNotification(ClientOf(source), source.nInvokeId, nIndexGroup, nIndexOffset, attributes,
                                 nHandle, request.nElementCount, request.nElementSize);
    SendAddDeviceNotificationResponse(source, result, Failed(result) ? 0 : nHandle);
}

void COvxWatchServerR0::OnDeleteDeviceNotificationIndication(const OvxPeer& source, uint32_t nHandle)
{
    SendDeleteDeviceNotificationResponse(source, DeleteNotification(ClientOf(source), nHandle));
}

void COvxWatchServerR0::OnDeviceNotificationConfirmation(const OvxPeer& source, OvxError result)
{
    m_notifications.OnFailedDelivery(source.addr, result);
}

OvxError COvxWatchServerR0::AddNotification(const NqlAddr& client, uint32_t /*nInvokeId*/,
                                            uint32_t nIndexGroup, uint32_t nIndexOffset,
                                            const NotificationAttributes& attributes, uint32_t& nHandle,
                                            uint32_t nElementCount, uint32_t nElementSize)
{
    const NotificationRequest request{nIndexGroup, nIndexOffset, attributes, nElementCount, nElementSize};
    return m_notifications.Add(*this, client, request, LevelOf(client), MinWatchSize(), nHandle);
}

OvxError COvxWatchServerR0::DeleteNotification(const NqlAddr& client, uint32_t nHandle)
{
    return m_notifications.Delete(client, nHandle);
}

OvxError COvxWatchServerR0::CreateNotificationTaskLists(uint32_t nTaskCycleTime, uint32_t nTasks)
{
    if (m_notifications.Exist())
        return OvxError::None;
    const OvxError result = m_notifications.Create(nTasks);
    if (!Failed(result))
        SetTaskCycleTime(nTaskCycleTime);
    return result;
}

OvxError COvxWatchServerR0::GrowNotificationTaskLists(uint32_t nTasks)
{
    return m_notifications.Grow(nTasks);
}

OvxError COvxWatchServerR0::ClearNotificationTaskLists()
{
    const OvxError result = m_notifications.Clear();
    ResetSymbolData();
    return result;
}

OvxError COvxWatchServerR0::DispatchNotificationCycle(TimeFile100ns time, uint32_t nTask)
{
    if (m_symbols.bDownloadRunning)
        return OvxError::Busy;
    return m_notifications.Dispatch(*this, time, nTask);
}

OvxError COvxWatchServerR0::SendNotification(const OvxPeer& target, Bytes stream)
{
    return SendDeviceNotificationRequest(target, stream);
}

NqlAddr COvxWatchServerR0::ClientOf(const OvxPeer& source) const
{
    if (!IsInternal(source.addr))
        return source.addr;
    const SumRecord* pRecord = m_pendingRequests.Find(source.nInvokeId).value_or(nullptr);
    return pRecord ? pRecord->client : source.addr;
}

void COvxWatchServerR0::SampleAfterDownload()
{
    m_notifications.SampleFirstList(*this);
}

ClientLevel COvxWatchServerR0::LevelOf(const NqlAddr& client) const
{
    return {m_clientLevels.Find(client), m_clientLevels.DefaultLevel(), m_clientLevels.HostInterface()};
}

} // namespace km
