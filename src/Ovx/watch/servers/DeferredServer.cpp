#include "Ovx/watch/servers/DeferredServer.h"

namespace km
{
namespace
{

/// The notification task that the deferred server samples, and the time that means now.
constexpr uint32_t OWN_TASK = 0;
constexpr TimeFile100ns NOW = 0;

} // namespace

COvxWatchServerDeferredR0::~COvxWatchServerDeferredR0()
{
    // The router is kept, for the packets and for the pools that the base gives back.
    StopDelivery();
    m_deferredPackets.Clear();
}

OvxError COvxWatchServerDeferredR0::ProcessDeferred()
{
    // What comes while they are served waits for the next cycle, or a client that answers each answer at once
    // would keep the task here.
    auto waiting = m_deferredPackets.CountWaiting();
    while (PacketPtr packet = m_deferredPackets.PopWaiting(waiting))
        OnPacket(std::move(packet));
    return DispatchNotificationCycle(NOW, OWN_TASK);
}

HRESULT COvxWatchServerDeferredR0::Attach(IObjectServer* pServer, uint16_t nPort, int32_t nKind,
                                          bool bNoConnect)
{
    // Deliveries ask the real-time system, so it changes only while none can come.
    COvxWatchServerDeferredR0::Detach();
    const HRESULT hr = m_rtSystem.Fetch(pServer);
    if (Failed(hr))
        return hr;
    const HRESULT hrPort = CNqlInterfacePortR0::Attach(pServer, nPort, nKind, bNoConnect);
    if (Failed(hrPort))
        m_rtSystem.AssignNull();
    return hrPort;
}

HRESULT COvxWatchServerDeferredR0::Detach()
{
    const HRESULT hr = CNqlInterfacePortR0::Detach();
    m_rtSystem.AssignNull();
    return hr;
}

void COvxWatchServerDeferredR0::Disconnect()
{
    // The packets set aside go back to the router, so it is held until they are freed.
    const CInterfacePtr<INqlRouter> router(m_router.Get());
    CNqlInterfacePortR0::Disconnect();
    m_router.Assign(router.Get());
    m_deferredPackets.Clear();
    m_router.AssignNull();
}

void COvxWatchServerDeferredR0::ReceivePacket(PacketPtr packet)
{
    if (!ShouldDefer())
        OnPacket(std::move(packet));
    else if (PacketPtr refused = m_deferredPackets.Push(std::move(packet)))
        Port().ReplyQueueFull(std::move(refused));
}

bool COvxWatchServerDeferredR0::ShouldDefer()
{
    int32_t nDefer = 0;
    return m_rtSystem && Succeeded(m_rtSystem->QueryDeferPackets(&nDefer)) && nDefer != 0;
}

} // namespace km
