#pragma once

#include "Ovx/NqlPortR0.h"
#include "kmfilter/ObjectServer.h"
#include "kmfilter/Router.h"

namespace km
{

/// A port that reaches the router through its table of functions. Without a table, calls answer 0 or null.
class CNqlCallbackPortR0 : public CNqlPortR0
{
public:
    using CNqlPortR0::CNqlPortR0;

    /// `IsRegistered` tells the outcome. The table must outlive its use by the port.
    virtual void Register(const NqlRouterCallbacks* pTable) = 0;
    virtual void Unregister() = 0;

    /// Whether the port holds a router's table: from a registration to its end.
    bool HasRouter() const { return m_pRouterTable != nullptr; }

    bool SendPacket(PacketPtr packet) override;
    void* RouterAllocPacket(uint32_t nSize, void* pPort) override;
    void RouterFreePacket(void* pPacket, void* pPort) override;

    uintptr_t ForwardRouterCallA(uintptr_t a, uintptr_t b);
    uintptr_t ForwardRouterCallB(uintptr_t a, uintptr_t b);
    void* QueryRouterService(uint32_t nServiceId);
    /// 0 without a service record.
    uintptr_t CallRouterService(uintptr_t nArgument);

protected:
    /// Keeps the table, takes the router's net id, registers, and takes the port number that was assigned.
    bool RegisterWith(const NqlRouterCallbacks& table, NqlPortRegistration registration);
    /// Ends the deliveries to a registered port. The table stays, so that it can still send and free.
    void LeaveRouter();

    std::atomic<const NqlRouterCallbacks*> m_pRouterTable = nullptr;
    std::atomic<const ObjectServerService*> m_pRouterService = nullptr;
};

} // namespace km
