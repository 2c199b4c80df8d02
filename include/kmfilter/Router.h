#pragma once

#include "kmfilter/FrameworkRoot.h"
#include "kmfilter/Nql.h"

#include <cstddef>

namespace km
{

/// The runtime's message router, `OBJID_NQL_ROUTER`, as interface ports reach it.
struct INqlRouter : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x01000000);

    virtual void Unused3() = 0;
    virtual void Unused4() = 0;
    /// Non-zero when the port is registered.
    virtual int32_t RegisterPort(NqlPortRegistration* pRegistration) = 0;
    virtual void UnregisterPort(uint16_t nPort) = 0;
    /// The packet passes to the router, whatever the result.
    virtual int32_t SendPacket(NqlHeader* pPacket) = 0;
    /// Null when there is no memory. `pPort` is the port object that asks, or null.
    virtual void* AllocPacket(uint32_t nSize, void* pPort) = 0;
    virtual void FreePacket(void* pPacket, void* pPort) = 0;
    virtual uintptr_t ForwardRouterCallA(uintptr_t a, uintptr_t b) = 0;
    virtual void Unused11() = 0;
    virtual int32_t RegisterSecondPort(NqlPortRegistration* pRegistration) = 0;
    virtual void UnregisterSecondPort(const NqlNetId* pNetId) = 0;
    virtual uint16_t GetFreePort() = 0;
    virtual uintptr_t ForwardRouterCallB(uintptr_t a, uintptr_t b) = 0;
    virtual void GetNetId(NqlNetId* pOut) = 0;
    virtual void Unused17() = 0;
    virtual uintptr_t ForwardRouterCallC(uintptr_t a, uintptr_t b) = 0;

protected:
    ~INqlRouter() = default;
};

/// The same router as a table of functions: what callback ports register with, and the context record
/// that a module is connected with. Every entry takes `pUserData` first.
struct NqlRouterCallbacks
{
    NqlNetId netId;
    uint16_t nReserved;
    void* pUserData;
    void (*RegisterDeviceId)(void* pUserData, uint16_t nDeviceId, uint32_t nRegistrationWord);
    void (*UnregisterDeviceId)(void* pUserData, uint16_t nDeviceId);
    /// Non-zero when the port is registered. May write the port number that it assigned into the record.
    int32_t (*RegisterPort)(void* pUserData, NqlPortRegistration* pRegistration);
    void (*UnregisterPort)(void* pUserData, uint16_t nPort);
    int32_t (*SendPacket)(void* pUserData, NqlHeader* pPacket);
    void* (*AllocPacket)(void* pUserData, uint32_t nSize, void* pPort);
    void (*FreePacket)(void* pUserData, void* pPacket, void* pPort);
    uintptr_t (*ForwardRouterCallA)(void* pUserData, uintptr_t a, uintptr_t b);
    /// The record of a service, or null.
    void* (*QueryService)(void* pUserData, uint32_t nServiceId);
    void* unused[3];
    uintptr_t (*ForwardRouterCallB)(void* pUserData, uintptr_t a, uintptr_t b);
};
static_assert(offsetof(NqlRouterCallbacks, pUserData) == 8);
static_assert(sizeof(void*) != 4 ||
              (sizeof(NqlRouterCallbacks) == 0x40 && offsetof(NqlRouterCallbacks, QueryService) == 0x2C));

} // namespace km
