#pragma once

#include "Ovx/NqlPortR0.h"
#include "kmfilter/Router.h"
#include "os/InterfaceHolder.h"

namespace km
{

/// A port that reaches the router through `INqlRouter`. Without a router, calls answer 0 or null. One thread
/// attaches and detaches it, while no other sends but from within `ReceivePacket`. A port to which another
/// thread may deliver is detached before its destruction begins.
class CNqlInterfacePortR0 : public CNqlPortR0
{
public:
    static constexpr uint16_t KEEP_PORT = 0xFFFF;
    static constexpr int32_t KEEP_KIND = -1;

    CNqlInterfacePortR0() : CNqlPortR0(0, nullptr, NQL_KIND_INTERFACE, 0) {}
    using CNqlPortR0::CNqlPortR0;
    ~CNqlInterfacePortR0() override;

    bool SendPacket(PacketPtr packet) override;
    void* RouterAllocPacket(uint32_t nSize, void* pPort) override;
    void RouterFreePacket(void* pPacket, void* pPort) override;
    uintptr_t ForwardRouterCallA(uintptr_t a, uintptr_t b);
    uintptr_t ForwardRouterCallB(uintptr_t a, uintptr_t b);

    /// Gives up an earlier registration, fetches the router and connects to it. Failure leaves the port
    /// detached; a refused registration answers `NotInitialized`.
    virtual HRESULT Attach(IObjectServer* pServer, uint16_t nPort = KEEP_PORT, int32_t nKind = KEEP_KIND,
                           bool bNoConnect = false);
    /// Null keeps the name.
    HRESULT AttachNamed(IObjectServer* pServer, const char* pName, uint16_t nPort = KEEP_PORT,
                        int32_t nKind = KEEP_KIND, bool bNoConnect = false);
    virtual HRESULT Detach();

    /// Keeps the router and registers with it; port number 0 asks it for a free one.
    virtual void Connect(INqlRouter* pRouter);
    /// Unregisters and releases the router.
    virtual void Disconnect();

    /// Makes a registered port reachable under another net id too. One in local form is completed in place.
    /// The name defaults to the port's own with "_TP".
    bool RegisterSecondPort(NqlNetId& netId, const char* pName = nullptr);
    void UnregisterSecondPort(const NqlNetId& netId);

protected:
    /// The net id under which `Connect` registers the port a second time, or null.
    virtual NqlNetId* GetSecondNetId() { return nullptr; }
    virtual void OnConnected() {}
    virtual void OnDisconnecting() {}

    /// Takes the net id of the router that is held, and registers with it.
    bool EnterRouter(int32_t nKind, int32_t nFlags);
    /// Ends the deliveries to a registered port. The router stays, so that it can still send and free.
    void LeaveRouter();

    CInterfaceHolderT<INqlRouter> m_router{OBJID_NQL_ROUTER};
};

} // namespace km
