#pragma once

#include "host/Allocator.h"
#include "host/Counted.h"
#include "kmfilter/Router.h"

namespace km::host
{

/// The router object: packet memory and the way to the runtime's allocator. It takes no ports.
class Router final : public Counted<INqlRouter>, public IAllocatorSource2
{
public:
    static constexpr NqlNetId NET_ID{{10, 0, 0, 7, 1, 1}};

    /// Runtimes differ in what their router offers.
    enum class AllocatorOffer
    {
        Nothing,
        AllocatorOnly,
        WithReallocator,
    };

    explicit Router(Allocator& allocator) : m_allocator(allocator) {}

    void SetAllocatorOffer(AllocatorOffer offer) { m_offer = offer; }

    uint32_t AddRef() override { return Counted::AddRef(); }
    uint32_t Release() override { return Counted::Release(); }
    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override;

    HRESULT GetAllocator(IRtAllocator** ppOut) override;
    HRESULT GetReallocator(IRtReallocator** ppOut) override;

    int32_t RegisterPort(NqlPortRegistration*) override { return 0; }
    void UnregisterPort(uint16_t) override {}
    int32_t RegisterSecondPort(NqlPortRegistration*) override { return 0; }
    void UnregisterSecondPort(const NqlNetId*) override {}
    uint16_t GetFreePort() override { return 0; }
    void GetNetId(NqlNetId* pOut) override { *pOut = NET_ID; }
    int32_t SendPacket(NqlHeader* pPacket) override;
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
    void Unused3() override {}
    void Unused4() override {}
    void Unused11() override {}
    void Unused17() override {}

    Allocator& m_allocator;
    AllocatorOffer m_offer = AllocatorOffer::WithReallocator;
};

} // namespace km::host
