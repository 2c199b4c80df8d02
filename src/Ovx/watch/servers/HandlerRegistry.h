#pragma once

#include "Ovx/Maps.h"
#include "Ovx/OvxDeviceR0.h"
#include "Ovx/watch/servers/DeviceServerInterfaces.h"
#include "kmfilter/RtSystem.h"
#include "os/InterfaceHolder.h"

#include <atomic>
#include <memory>

namespace km
{

/// What other runtime objects register with the device server: handlers of index groups, and timed requests
/// whose confirmations go to a callback. Two maps hold them, each holding a reference to what it holds, from
/// `CreateMaps` to `DeleteMaps`. Those two run while nothing else uses the registry: before the port serves,
/// and after it has stopped. All else runs in any thread.
class HandlerRegistry
{
public:
    /// Timed requests go out through `device`; handlers answer through the responder that `interfaces`
    /// offers.
    HandlerRegistry(COvxDeviceR0& device, IFrameworkRoot& interfaces);

    /// A count of 0 creates no map. `AlreadyExists` when either exists; `NoMemory` when one could not be
    /// made.
    HRESULT CreateMaps(uint32_t nHandlers, uint32_t nTimedRequests);
    /// Releases every handler and callback still registered.
    HRESULT DeleteMaps();

    HRESULT RegisterTimedRequest(IOvxRequestCallback* pCallback, uint32_t nUserWord, uint32_t nTimeoutMs,
                                 uint32_t* pInvokeId);
    HRESULT RegisterIndexGroupHandler(uint32_t nIndexGroup, IOvxIndexGroupHandler* pHandler);
    HRESULT RemoveTimedRequest(uint32_t nInvokeId);
    HRESULT UnregisterIndexGroupHandler(uint32_t nIndexGroup);
    HRESULT FindTimedRequest(uint32_t nInvokeId, IOvxRequestCallback** ppCallback, uint32_t* pUserWord);
    HRESULT FindIndexGroupHandler(uint32_t nIndexGroup, IOvxIndexGroupHandler** ppHandler);
    /// The request's invoke id is registered first, so the confirmation may come before the send returns.
    HRESULT SendTimedRequest(IOvxRequestCallback* pCallback, uint32_t nTimeoutMs, const NqlAddr& target,
                             uint32_t nUserWord, OvxCommand command, uint32_t nIndexGroup,
                             uint32_t nIndexOffset, uint32_t nReadLength, Bytes data);

    /// Hands a Read, Write or ReadWrite request to the handler of its index group, which answers it. False
    /// when none is registered.
    bool Serve(const OvxPeer& source, OvxCommand command, uint32_t nIndexGroup, uint32_t nIndexOffset,
               uint32_t nReadLength, Bytes data);
    /// Hands a confirmation to the callback of its timed request, which then ends. False when no timed
    /// request has its invoke id.
    bool Confirm(const OvxPeer& source, OvxCommand command, OvxError result, Bytes data);

private:
    using HandlerMap = CLockedPtrMap<CInterfacePtr<IOvxIndexGroupHandler>>;
    struct TimedRequest
    {
        TimeFile100ns deadline = 0;
        uint32_t nUserWord = 0;
        CInterfacePtr<IOvxRequestCallback> callback;
    };
    using TimedRequestMap = CLockedKeyMap<TimedRequest>;

    COvxDeviceR0& m_device;
    IFrameworkRoot& m_interfaces;
    std::unique_ptr<HandlerMap> m_pHandlerMap;
    std::unique_ptr<TimedRequestMap> m_pTimedRequestMap;
    std::atomic<uint32_t> m_nTimedRequestCounter = 0;
};

} // namespace km
