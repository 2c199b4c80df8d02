#include "Ovx/watch/servers/HandlerRegistry.h"

#include "os/ModuleInstance.h"

namespace km
{
namespace
{

constexpr uint32_t FIRST_TIMED_INVOKE_ID = 0x10000;
constexpr uint32_t TIMED_INVOKE_ID_MASK = 0xFFFF;
constexpr uint64_t TICKS_PER_MS = 10000;

HRESULT NoMaps()
{
    return ToHResult(OvxError::NotInitialized);
}

/// A map of `nEntries` entries, or none when memory for any part of it is missing.
template <class Map>
std::unique_ptr<Map> NewMap(uint32_t nEntries)
{
    std::unique_ptr<Map> pMap(new Map(nEntries));
    return pMap && pMap->IsUsable() ? std::move(pMap) : nullptr;
}

} // namespace

HandlerRegistry::HandlerRegistry(COvxDeviceR0& device, IFrameworkRoot& interfaces)
    : m_device(device), m_interfaces(interfaces)
{
}

HRESULT HandlerRegistry::CreateMaps(uint32_t nHandlers, uint32_t nTimedRequests)
{
    if (m_pHandlerMap || m_pTimedRequestMap)
        return ToHResult(OvxError::AlreadyExists);
    if (nHandlers)
        m_pHandlerMap = NewMap<HandlerMap>(nHandlers);
    if (nTimedRequests)
        m_pTimedRequestMap = NewMap<TimedRequestMap>(nTimedRequests);
    const bool bComplete = (!nHandlers || m_pHandlerMap) && (!nTimedRequests || m_pTimedRequestMap);
    return bComplete ? S_OK : ToHResult(OvxError::NoMemory);
}

HRESULT HandlerRegistry::DeleteMaps()
{
    // The entries' holders release their references as each map goes.
    m_pHandlerMap.reset();
    m_pTimedRequestMap.reset();
    return S_OK;
}

HRESULT HandlerRegistry::RegisterTimedRequest(IOvxRequestCallback* pCallback, uint32_t nUserWord,
                                              uint32_t nTimeoutMs, uint32_t* pInvokeId)
{
    if (!m_pTimedRequestMap)
        return NoMaps();
    if (!pCallback || !pInvokeId)
        return E_POINTER;
    const uint32_t nInvokeId = FIRST_TIMED_INVOKE_ID + (++m_nTimedRequestCounter & TIMED_INVOKE_ID_MASK);
    *pInvokeId = nInvokeId;
    TimedRequest request{ModuleGetCurrentTime() + nTimeoutMs * TICKS_PER_MS, nUserWord,
                         CInterfacePtr(pCallback)};
    // A request that the map refuses takes its reference with it.
    return m_pTimedRequestMap->Set(nInvokeId, std::move(request)) ? S_OK : ToHResult(OvxError::NoMemory);
}

HRESULT HandlerRegistry::RegisterIndexGroupHandler(uint32_t nIndexGroup, IOvxIndexGroupHandler* pHandler)
{
    if (!m_pHandlerMap)
        return NoMaps();
    if (!pHandler)
        return E_POINTER;
    // The handler replaced, if any, is released as `replaced` goes.
    std::optional<CInterfacePtr<IOvxIndexGroupHandler>> replaced;
    return m_pHandlerMap->Set(nIndexGroup, CInterfacePtr(pHandler), &replaced)
               ? S_OK
               : ToHResult(OvxError::NoMemory);
}

HRESULT HandlerRegistry::RemoveTimedRequest(uint32_t nInvokeId)
{
    if (!m_pTimedRequestMap)
        return NoMaps();
    return m_pTimedRequestMap->Remove(nInvokeId) ? S_OK : ToHResult(OvxError::NotFound);
}

HRESULT HandlerRegistry::UnregisterIndexGroupHandler(uint32_t nIndexGroup)
{
    if (!m_pHandlerMap)
        return NoMaps();
    return m_pHandlerMap->Remove(nIndexGroup) ? S_OK : ToHResult(OvxError::NotFound);
}

HRESULT HandlerRegistry::FindTimedRequest(uint32_t nInvokeId, IOvxRequestCallback** ppCallback,
                                          uint32_t* pUserWord)
{
    if (!m_pTimedRequestMap)
        return NoMaps();
    if (!ppCallback || !pUserWord)
        return E_POINTER;
    // The copy holds a reference of its own, taken under the map's lock.
    std::optional<TimedRequest> request = m_pTimedRequestMap->Find(nInvokeId);
    if (!request)
        return ToHResult(OvxError::NotFound);
    *pUserWord = request->nUserWord;
    *ppCallback = request->callback.Detach();
    return S_OK;
}

HRESULT HandlerRegistry::FindIndexGroupHandler(uint32_t nIndexGroup, IOvxIndexGroupHandler** ppHandler)
{
    if (!m_pHandlerMap)
        return NoMaps();
    if (!ppHandler)
        return E_POINTER;
    std::optional<CInterfacePtr<IOvxIndexGroupHandler>> handler = m_pHandlerMap->Find(nIndexGroup);
    if (!handler)
        return ToHResult(OvxError::NotFound);
    *ppHandler = handler->Detach();
    return S_OK;
}

HRESULT HandlerRegistry::SendTimedRequest(IOvxRequestCallback* pCallback, uint32_t nTimeoutMs,
                                          const NqlAddr& target, uint32_t nUserWord, OvxCommand command,
                                          uint32_t nIndexGroup, uint32_t nIndexOffset, uint32_t nReadLength,
                                          Bytes data)
{
    uint32_t nInvokeId = 0;
    if (const HRESULT hr = RegisterTimedRequest(pCallback, nUserWord, nTimeoutMs, &nInvokeId); Failed(hr))
        return command == OvxCommand::Read ? hr : ToHResult(OvxError::NoMoreHandles);

    const OvxPeer peer{target, nInvokeId};
    OvxError sent = OvxError::None;
    if (command == OvxCommand::Read)
        sent = m_device.SendReadRequest(peer, nIndexGroup, nIndexOffset, nReadLength);
    else if (command == OvxCommand::Write)
        sent = m_device.SendWriteRequest(peer, nIndexGroup, nIndexOffset, data);
    else
        sent = m_device.SendReadWriteRequest(peer, nIndexGroup, nIndexOffset, nReadLength, data);
    if (Failed(sent))
        RemoveTimedRequest(nInvokeId);
    return ToHResult(sent);
}

bool HandlerRegistry::Confirm(const OvxPeer& source, OvxCommand command, OvxError result, Bytes data)
{
    // Taken out first, so that a second confirmation of the same id finds nothing.
    std::optional<TimedRequest> request =
        m_pTimedRequestMap ? m_pTimedRequestMap->Remove(source.nInvokeId) : std::nullopt;
    if (!request)
        return false;
    IOvxRequestCallback& callback = *request->callback.Get();
    const HRESULT hr = ToHResult(result);
    const auto nLength = uint32_t(data.size());
    if (command == OvxCommand::Write)
        callback.OnWriteConfirmation(&source.addr, request->nUserWord, hr);
    else if (command == OvxCommand::Read)
        callback.OnReadConfirmation(&source.addr, request->nUserWord, hr, nLength, data.data());
    else
        callback.OnReadWriteConfirmation(&source.addr, request->nUserWord, hr, nLength, data.data());
    return true;
}

bool HandlerRegistry::Serve(const OvxPeer& source, OvxCommand command, uint32_t nIndexGroup,
                            uint32_t nIndexOffset, uint32_t nReadLength, Bytes data)
{
    std::optional<CInterfacePtr<IOvxIndexGroupHandler>> handler =
        m_pHandlerMap ? m_pHandlerMap->Find(nIndexGroup) : std::nullopt;
    if (!handler)
        return false;
    // The handler answers through the responder, now or later.
    const auto responder = QueryAs<IOvxResponder>(&m_interfaces);
    if (!responder)
        return true;
    const auto nLength = uint32_t(data.size());
    if (command == OvxCommand::Read)
        (*handler)->OnRead(responder.Get(), &source.addr, source.nInvokeId, nIndexGroup, nIndexOffset,
                           nReadLength);
    else if (command == OvxCommand::Write)
        (*handler)->OnWrite(responder.Get(), &source.addr, source.nInvokeId, nIndexGroup, nIndexOffset,
                            nLength, data.data());
    else
        (*handler)->OnReadWrite(responder.Get(), &source.addr, source.nInvokeId, nIndexGroup, nIndexOffset,
                                nReadLength, nLength, data.data());
    return true;
}

} // namespace km
