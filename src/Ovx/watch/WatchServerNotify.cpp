#include "Ovx/watch/WatchServerR0.h"

namespace km
{

void COvxWatchServerR0::OnAddDeviceNotificationIndication(const OvxPeer& source, uint32_t nIndexGroup,
                                                          uint32_t nIndexOffset,
                                                          NotificationAttributes attributes)
{
    COvxDeviceR0::OnAddDeviceNotificationIndication(source, nIndexGroup, nIndexOffset, attributes);
}

void COvxWatchServerR0::OnDeleteDeviceNotificationIndication(const OvxPeer& source, uint32_t nHandle)
{
    COvxDeviceR0::OnDeleteDeviceNotificationIndication(source, nHandle);
}

void COvxWatchServerR0::OnDeviceNotificationConfirmation(const OvxPeer&, OvxError) {}

OvxError COvxWatchServerR0::AddNotification(const NqlAddr&, uint32_t, uint32_t, uint32_t,
                                            const NotificationAttributes&, uint32_t& nHandle, uint32_t,
                                            uint32_t)
{
    nHandle = 0;
    return OvxError::SymbolNotFound;
}

OvxError COvxWatchServerR0::DeleteNotification(const NqlAddr&, uint32_t)
{
    return OvxError::SymbolNotFound;
}

OvxError COvxWatchServerR0::CreateNotificationTaskLists(uint32_t, uint32_t)
{
    return OvxError::None;
}

OvxError COvxWatchServerR0::GrowNotificationTaskLists(uint32_t)
{
    return OvxError::None;
}

OvxError COvxWatchServerR0::ClearNotificationTaskLists()
{
    ResetSymbolData();
    return OvxError::None;
}

OvxError COvxWatchServerR0::DispatchNotificationCycle(TimeFile100ns, uint32_t)
{
    return OvxError::SymbolNotFound;
}

void COvxWatchServerR0::SampleAfterDownload() {}

} // namespace km
