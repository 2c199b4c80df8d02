#pragma once

#include "Ovx/NqlCallbackPortR0.h"
#include "Ovx/watch/servers/PortLogSink.h"
#include "Ovx/watch/servers/ServerFrame.h"

namespace km
{

/// A watch server on a callback port, which serves each packet at once, in the router's thread. A host
/// derives from it and registers the port in `Register`, for instance with
/// `RegisterWith(*pTable, MakeRegistration(nKind, nFlags))`, and ends the registration in `Unregister`.
///
/// The destructor ends the deliveries and gives the symbol data's pools back to the router; the router's
/// table must outlive the server.
class COvxWatchServerCallbackPortR0 : public ServerFrame<CNqlCallbackPortR0>
{
public:
    /// The callback port's defaults: port 0, no name, no kind.
    COvxWatchServerCallbackPortR0() = default;
    COvxWatchServerCallbackPortR0(uint16_t nPort, const char* pName, int32_t nFlags);
    ~COvxWatchServerCallbackPortR0() override;

    /// The sender of the server's log records, of at most 16 characters.
    virtual const char* GetServerName() { return ""; }
    IOvxLogSink* GetLogger() override { return &m_logSink; }

protected:
    void ReceivePacket(PacketPtr packet) override { OnPacket(std::move(packet)); }

private:
    PortLogSink<COvxWatchServerCallbackPortR0> m_logSink{*this};
};

} // namespace km
