#pragma once

#include "Ovx/OvxDeviceR0.h"
#include "Ovx/watch/access/AccessServer.h"
#include "kmfilter/RtSystem.h"

namespace km
{

/// The replaceable operations of a watch server that the notification samplers call. Times are in 100-ns
/// units.
struct INotifyServer : IAccessServer
{
    virtual TimeFile100ns GetCurrentTime() = 0;
    /// The cycle of the task that runs the notifications.
    virtual uint32_t GetTaskCycleTime() = 0;
    /// The span over which the elements of a sub-sampled array are spread in one cycle; 0 for none.
    virtual uint32_t GetSubSampleTime() = 0;
    /// Sends a notification stream to a client. A failed delivery comes back as a confirmation, maybe
    /// within this call.
    virtual OvxError SendNotification(const OvxPeer& target, Bytes stream) = 0;

protected:
    ~INotifyServer() = default;
};

/// What a client asks to be notified of.
struct NotificationRequest
{
    uint32_t nIndexGroup;
    uint32_t nIndexOffset;
    NotificationAttributes attributes;
    /// For an array whose elements are spread over the sub-cycles of a task; 0 for none.
    uint32_t nElementCount = 0;
    uint32_t nElementSize = 0;
};

} // namespace km
