#pragma once

#include "Ovx/Bytes.h"
#include "host/Allocator.h"
#include "host/Counted.h"
#include "kmfilter/Router.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace km::host
{

/// Gives a packet back to the router whose memory it is.
struct RouterFree
{
    INqlRouter* pRouter = nullptr;
    void operator()(NqlHeader* pPacket) const { pRouter->FreePacket(pPacket, nullptr); }
};

/// A packet of a router's memory, which the holder owns until it sends it or lets it go.
using RouterPacket = std::unique_ptr<NqlHeader, RouterFree>;

/// Empty when there is no memory. `pOwner` is the port object that asks, or null.
inline RouterPacket NewPacket(INqlRouter& router, uint32_t nSize, void* pOwner = nullptr)
{
    return RouterPacket(static_cast<NqlHeader*>(router.AllocPacket(nSize, pOwner)), RouterFree{&router});
}

/// Hands the packet to the router, whatever that answers.
inline int32_t SendPacket(INqlRouter& router, RouterPacket packet)
{
    return router.SendPacket(packet.release());
}

/// The router object: carries packets between ports, and is the way to the runtime's allocator. Any thread
/// may call it, also from inside a delivery: it holds no lock while a port receives.
class Router final : public Counted<INqlRouter>, public IAllocatorSource2
{
public:
    static constexpr NqlNetId NET_ID{{10, 0, 0, 7, 1, 1}};

    /// The `errorCode` with which a request comes back when nobody has its target address.
    static constexpr uint32_t ERROR_UNKNOWN_TARGET = 6;

    enum class Delivery
    {
        Direct,    ///< Inside the sender's call, as at first.
        OwnThread, ///< From the router's thread, in the order of sending.
    };

    /// Runtimes differ in what their router offers.
    enum class AllocatorOffer
    {
        Nothing,
        AllocatorOnly,
        WithReallocator,
    };

    explicit Router(Allocator& allocator) : m_allocator(allocator) {}
    ~Router();

    /// Holds for the packets sent from now on.
    void SetDelivery(Delivery delivery);
    /// Returns when no packet is queued here or being delivered. Not for use inside a delivery.
    void WaitUntilIdle();

    /// Gives a service any address, also one of another router. False when the address is taken.
    bool Bind(const NqlAddr& address, const NqlPortReceiver& receiver);
    /// Frees the address, and returns when no other thread is still delivering to it.
    void Unbind(const NqlAddr& address);

    /// The record with which a port, or a second address of it, is registered.
    std::optional<NqlPortRegistration> RegistrationOf(uint16_t nPort, const NqlNetId& netId = NET_ID) const;
    /// The word with which a device id is registered.
    std::optional<uint32_t> RegistrationWordOf(uint16_t nDeviceId) const;

    void RegisterDeviceId(uint16_t nDeviceId, uint32_t nRegistrationWord);
    void UnregisterDeviceId(uint16_t nDeviceId);

    void SetAllocatorOffer(AllocatorOffer offer) { m_offer = offer; }

    uint32_t AddRef() override { return Counted::AddRef(); }
    uint32_t Release() override { return Counted::Release(); }
    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override;

    HRESULT GetAllocator(IRtAllocator** ppOut) override;
    HRESULT GetReallocator(IRtReallocator** ppOut) override;

    /// Port 0 gets a free number, which is written into the record. A number that is taken is refused.
    int32_t RegisterPort(NqlPortRegistration* pRegistration) override;
    /// Like `Unbind`, and takes the port's second addresses with it.
    void UnregisterPort(uint16_t nPort) override;
    /// Lets a registered port receive under another net id too.
    int32_t RegisterSecondPort(NqlPortRegistration* pRegistration) override;
    /// Ends every second address with this net id.
    void UnregisterSecondPort(const NqlNetId* pNetId) override;
    /// Goes round the numbers, so that callers who have yet to register get different ones. 0 when none is
    /// free.
    uint16_t GetFreePort() override;
    void GetNetId(NqlNetId* pOut) override { *pOut = NET_ID; }
    /// A request to an unknown address is answered `ERROR_UNKNOWN_TARGET`; a response to one is dropped.
    int32_t SendPacket(NqlHeader* pPacket) override;
    /// Answers an Ovx request from the address to which it was sent. Nothing is sent without packet memory.
    void SendResponse(const NqlHeader& request, Bytes payload);
    void* AllocPacket(uint32_t nSize, void* pPort) override
    {
        return m_allocator.AllocatePacket(nSize, pPort);
    }
    void FreePacket(void* pPacket, void*) override { m_allocator.Free(pPacket); }

    /// The forwarded calls mean nothing here. Each answers a sum that shows which one was reached.
    uintptr_t ForwardRouterCallA(uintptr_t a, uintptr_t b) override { return 0xA000 + a + b; }
    uintptr_t ForwardRouterCallB(uintptr_t a, uintptr_t b) override { return 0xB000 + a + b; }
    uintptr_t ForwardRouterCallC(uintptr_t a, uintptr_t b) override { return 0xC000 + a + b; }

private:
    static constexpr uint16_t FIRST_FREE_PORT = 0x8000;

    /// An address as one number.
    using Key = uint64_t;

    struct Route
    {
        NqlPortReceiver receiver;
        Key owner; ///< The address itself; for a second address, the first one of its port.
        std::optional<NqlPortRegistration> registration;
    };

    /// A delivery under way. It lies on the stack of the thread that delivers.
    struct Visit
    {
        Key owner;
        std::thread::id thread;
        Visit* pNext;
    };

    static Key KeyOf(NqlAddr address);

    // These are called with the lock held.
    uint16_t NextFreePort();
    bool IsVisitedByOthers(Key owner) const;
    void Deliver(NqlHeader* pPacket, std::unique_lock<std::mutex>& lock);

    void DeliverQueued();

    void Unused3() override {}
    void Unused4() override {}
    void Unused11() override {}
    void Unused17() override {}

    Allocator& m_allocator;
    AllocatorOffer m_offer = AllocatorOffer::WithReallocator;

    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_delivered;
    std::map<Key, Route> m_routes;
    std::map<uint16_t, uint32_t> m_deviceIds;
    std::deque<NqlHeader*> m_queue;
    Visit* m_pVisits = nullptr;
    uint16_t m_nNextPort = FIRST_FREE_PORT;
    Delivery m_delivery = Delivery::Direct;
    bool m_bStopping = false;
    std::thread m_thread;
};

} // namespace km::host
