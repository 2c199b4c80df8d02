#pragma once

#include "Ovx/PacketQueue.h"
#include "Ovx/watch/servers/InterfacePortServer.h"

namespace km
{

/// The watch server of a cyclic real-time task. While the real-time system says so, packets that arrive are
/// set aside, up to 100, and served in the task's thread when it calls `ProcessDeferred` once per cycle; at
/// other times they are served at once, in the router's thread. A request that finds the ring full is
/// answered by the port, with the router's error for a full queue; a response is kept in a second ring of 100
/// and served after the first.
///
/// Packets served at once are not kept from the task's cycle, so the real-time system must not stop deferring
/// while the task calls `ProcessDeferred`. Detaching and destruction free the packets still set aside.
class COvxWatchServerDeferredR0 : public COvxWatchServerInterfacePortR0
{
public:
    using COvxWatchServerInterfacePortR0::COvxWatchServerInterfacePortR0;
    ~COvxWatchServerDeferredR0() override;

    /// Serves the packets that were set aside when it was called, oldest first, then samples the
    /// notifications of task 0; packets that arrive meanwhile wait for the next call. Answers the sampling's
    /// result. For the task's thread.
    virtual OvxError ProcessDeferred();

    /// Also holds the real-time system, without which the port is left detached.
    HRESULT Attach(IObjectServer* pServer, uint16_t nPort, int32_t nKind, bool bNoConnect) override;
    HRESULT Detach() override;

protected:
    /// In the router's thread.
    void ReceivePacket(PacketPtr packet) override;
    /// Frees the packets set aside once no more can come.
    void Disconnect() override;

private:
    bool ShouldDefer();

    CInterfaceHolderT<IRtSystem> m_rtSystem{OBJID_RT_SYSTEM};
    CPacketQueue<CLockedRingQueue<NqlHeader>> m_deferredPackets{Port()};
};

} // namespace km
