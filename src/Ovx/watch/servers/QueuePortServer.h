#pragma once

#include "Ovx/NqlQueuePortR0.h"
#include "Ovx/watch/servers/ServerFrame.h"

namespace km
{

/// A watch server on a queue port. A host derives from it, decides in `ShouldQueuePacket` which packets to
/// set aside, turns queueing on, and passes what it takes from the queues to `OnPacket` in a thread of its
/// choosing. Its log sink refuses every record.
///
/// The destructor gives the symbol data's pools back to the router, frees the packets still queued and
/// detaches.
class COvxWatchServerQueuePortR0 : public ServerFrame<CNqlQueuePortR0>
{
public:
    /// The queue port's defaults: port 0, no name.
    COvxWatchServerQueuePortR0() = default;
    COvxWatchServerQueuePortR0(uint16_t nPort, const char* pName, int32_t nFlags);
    ~COvxWatchServerQueuePortR0() override;

    IOvxLogSink* GetLogger() override { return &m_logSink; }

protected:
    /// A request to suspend the device, with no data of its own, is served without its packet: the packet is
    /// freed first, and the indication sees device state 0.
    void OnPacket(PacketPtr packet) override;

private:
    COvxDefaultLogSink m_logSink;
};

} // namespace km
