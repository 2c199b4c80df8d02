#pragma once

#include "Ovx/NqlInterfacePortR0.h"
#include "Ovx/watch/servers/PortLogSink.h"
#include "Ovx/watch/servers/ServerFrame.h"

namespace km
{

/// A watch server that serves each packet at once, in the router's thread. Its host calls `Port().Attach`.
///
/// The destructor gives the symbol data's pools back to the router and detaches. A host that detaches earlier
/// calls `ResetSymbolData` first. A derived server to which another thread may deliver calls `StopDelivery`
/// in its own destructor.
class COvxWatchServerInterfacePortR0 : public ServerFrame<CNqlInterfacePortR0>
{
public:
    COvxWatchServerInterfacePortR0();
    COvxWatchServerInterfacePortR0(uint16_t nPort, const char* pName, int32_t nFlags);
    ~COvxWatchServerInterfacePortR0() override;

    /// The sender of the server's log records, of at most 16 characters.
    virtual const char* GetServerName() { return ""; }
    IOvxLogSink* GetLogger() override { return &m_logSink; }

protected:
    void ReceivePacket(PacketPtr packet) override { OnPacket(std::move(packet)); }
    /// Returns when no packet is being served any more. The server can still send.
    void StopDelivery() { LeaveRouter(); }

private:
    PortLogSink<COvxWatchServerInterfacePortR0> m_logSink{*this};
};

} // namespace km
