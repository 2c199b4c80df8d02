#include "Ovx/watch/servers/DeviceServerFacets.h"

#include "Ovx/Errors.h"
#include "Ovx/watch/servers/DeviceServerBase.h"

namespace km
{
namespace
{

Bytes View(const void* pData, uint32_t nLength)
{
    return {static_cast<const uint8_t*>(pData), pData ? nLength : 0};
}

/// A length without data stays a fault for the server to answer.
bool IsLengthWithoutData(const void* pData, uint32_t nLength)
{
    return nLength != 0 && !pData;
}

HRESULT Unsupported()
{
    return ToHResult(OvxError::ServiceNotSupported);
}

} // namespace

template <class Interface>
uint32_t DeviceFacet<Interface>::AddRef()
{
    return m_server.AddInterfaceRef();
}

template <class Interface>
HRESULT DeviceFacet<Interface>::QueryInterface(const GUID* pIid, void** ppOut)
{
    return m_server.QueryServerInterface(pIid, ppOut);
}

template <class Interface>
uint32_t DeviceFacet<Interface>::Release()
{
    return m_server.ReleaseInterfaceRef();
}

template class DeviceFacet<IArchiveStream>;
template class DeviceFacet<IOvxServer>;
template class DeviceFacet<IOvxServerLookup>;
template class DeviceFacet<IOvxResponder>;
template class DeviceFacet<IOvxTimedRequester>;
template class DeviceFacet<IOvxRequesterFrom>;

HRESULT ArchiveStreamFacet::Write(uint32_t, const void* pData, uint32_t nLength)
{
    return m_archive.WriteData(pData, nLength);
}

HRESULT ArchiveStreamFacet::Read(uint32_t, void* pBuffer, uint32_t* pLength)
{
    return m_archive.ReadData(pBuffer, pLength);
}

HRESULT ServerFacet::RegisterTimedRequest(IOvxRequestCallback* pCallback, uint32_t nUserWord,
                                          uint32_t nTimeoutMs, uint32_t* pInvokeId)
{
    return m_handlers.RegisterTimedRequest(pCallback, nUserWord, nTimeoutMs, pInvokeId);
}

HRESULT ServerFacet::RegisterIndexGroupHandler(uint32_t nIndexGroup, IOvxIndexGroupHandler* pHandler)
{
    return m_handlers.RegisterIndexGroupHandler(nIndexGroup, pHandler);
}

HRESULT ServerFacet::Unsupported5()
{
    return Unsupported();
}

HRESULT ServerFacet::RemoveTimedRequest(uint32_t nInvokeId)
{
    return m_handlers.RemoveTimedRequest(nInvokeId);
}

HRESULT ServerFacet::UnregisterIndexGroupHandler(uint32_t nIndexGroup)
{
    return m_handlers.UnregisterIndexGroupHandler(nIndexGroup);
}

HRESULT ServerFacet::LogEvent(uint32_t nClass, uint32_t nEventId, const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    const OvxError result = m_server.LogEvent(nClass, nEventId, pFormat, args);
    va_end(args);
    return ToHResult(result);
}

HRESULT ServerFacet::LogText(uint32_t nClass, const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    const OvxError result = m_server.LogText(nClass, pFormat, args);
    va_end(args);
    return ToHResult(result);
}

HRESULT ServerLookupFacet::Unsupported3()
{
    return Unsupported();
}

HRESULT ServerLookupFacet::FindTimedRequest(uint32_t nInvokeId, IOvxRequestCallback** ppCallback,
                                            uint32_t* pUserWord)
{
    return m_handlers.FindTimedRequest(nInvokeId, ppCallback, pUserWord);
}

HRESULT ServerLookupFacet::FindIndexGroupHandler(uint32_t nIndexGroup, IOvxIndexGroupHandler** ppHandler)
{
    return m_handlers.FindIndexGroupHandler(nIndexGroup, ppHandler);
}

HRESULT ServerLookupFacet::Unsupported6()
{
    return Unsupported();
}

HRESULT ServerLookupFacet::Unsupported7()
{
    return Unsupported();
}

HRESULT ResponderFacet::GetPort(uint16_t* pPort)
{
    if (!pPort)
        return E_POINTER;
    *pPort = m_server.Port().GetPort();
    return S_OK;
}

HRESULT ResponderFacet::SendReadResponse(const NqlAddr* pTarget, uint32_t nInvokeId, HRESULT result,
                                         uint32_t nLength, const void* pData)
{
    if (!pTarget)
        return E_POINTER;
    if (IsLengthWithoutData(pData, nLength))
        return ToHResult(OvxError::LengthWithoutData);
    return ToHResult(
        m_server.SendReadResponse({*pTarget, nInvokeId}, HResultToOvxError(result), View(pData, nLength)));
}

HRESULT ResponderFacet::SendWriteResponse(const NqlAddr* pTarget, uint32_t nInvokeId, HRESULT result)
{
    if (!pTarget)
        return E_POINTER;
    return ToHResult(m_server.SendWriteResponse({*pTarget, nInvokeId}, HResultToOvxError(result)));
}

HRESULT ResponderFacet::SendReadWriteResponse(const NqlAddr* pTarget, uint32_t nInvokeId, HRESULT result,
                                              uint32_t nLength, const void* pData)
{
    if (!pTarget)
        return E_POINTER;
    if (IsLengthWithoutData(pData, nLength))
        return ToHResult(OvxError::LengthWithoutData);
    return ToHResult(m_server.SendReadWriteResponse({*pTarget, nInvokeId}, HResultToOvxError(result),
                                                    View(pData, nLength)));
}

HRESULT TimedRequesterFacet::ReadRequest(IOvxRequestCallback* pCallback, uint32_t nTimeoutMs,
                                         const NqlAddr* pTarget, uint32_t nUserWord, uint32_t nIndexGroup,
                                         uint32_t nIndexOffset, uint32_t nLength)
{
    if (!pTarget)
        return E_POINTER;
    return m_handlers.SendTimedRequest(pCallback, nTimeoutMs, *pTarget, nUserWord, OvxCommand::Read,
                                       nIndexGroup, nIndexOffset, nLength, {});
}

HRESULT TimedRequesterFacet::WriteRequest(IOvxRequestCallback* pCallback, uint32_t nTimeoutMs,
                                          const NqlAddr* pTarget, uint32_t nUserWord, uint32_t nIndexGroup,
                                          uint32_t nIndexOffset, uint32_t nLength, const void* pData)
{
    if (!pTarget)
        return E_POINTER;
    if (IsLengthWithoutData(pData, nLength))
        return ToHResult(OvxError::LengthWithoutData);
    return m_handlers.SendTimedRequest(pCallback, nTimeoutMs, *pTarget, nUserWord, OvxCommand::Write,
                                       nIndexGroup, nIndexOffset, 0, View(pData, nLength));
}

HRESULT TimedRequesterFacet::ReadWriteRequest(IOvxRequestCallback* pCallback, uint32_t nTimeoutMs,
                                              const NqlAddr* pTarget, uint32_t nUserWord,
                                              uint32_t nIndexGroup, uint32_t nIndexOffset,
                                              uint32_t nReadLength, uint32_t nWriteLength, const void* pData)
{
    if (!pTarget)
        return E_POINTER;
    if (IsLengthWithoutData(pData, nWriteLength))
        return ToHResult(OvxError::LengthWithoutData);
    return m_handlers.SendTimedRequest(pCallback, nTimeoutMs, *pTarget, nUserWord, OvxCommand::ReadWrite,
                                       nIndexGroup, nIndexOffset, nReadLength, View(pData, nWriteLength));
}

HRESULT RequesterFromFacet::SendReadRequestFrom(const NqlAddr* pSource, const NqlAddr* pTarget,
                                                uint32_t nInvokeId, uint32_t nIndexGroup,
                                                uint32_t nIndexOffset, uint32_t nLength)
{
    if (!pSource || !pTarget)
        return E_POINTER;
    return ToHResult(
        m_server.SendReadRequestFrom(*pSource, {*pTarget, nInvokeId}, nIndexGroup, nIndexOffset, nLength));
}

HRESULT RequesterFromFacet::SendReadWriteRequestFrom(const NqlAddr* pSource, const NqlAddr* pTarget,
                                                     uint32_t nInvokeId, uint32_t nIndexGroup,
                                                     uint32_t nIndexOffset, uint32_t nReadLength,
                                                     uint32_t nWriteLength, const void* pData)
{
    if (!pSource || !pTarget)
        return E_POINTER;
    if (IsLengthWithoutData(pData, nWriteLength))
        return ToHResult(OvxError::LengthWithoutData);
    return ToHResult(m_server.SendReadWriteRequestFrom(*pSource, {*pTarget, nInvokeId}, nIndexGroup,
                                                       nIndexOffset, nReadLength, View(pData, nWriteLength)));
}

HRESULT RequesterFromFacet::SendWriteRequestFrom(const NqlAddr* pSource, const NqlAddr* pTarget,
                                                 uint32_t nInvokeId, uint32_t nIndexGroup,
                                                 uint32_t nIndexOffset, uint32_t nLength, const void* pData)
{
    if (!pSource || !pTarget)
        return E_POINTER;
    if (IsLengthWithoutData(pData, nLength))
        return ToHResult(OvxError::LengthWithoutData);
    return ToHResult(m_server.SendWriteRequestFrom(*pSource, {*pTarget, nInvokeId}, nIndexGroup, nIndexOffset,
                                                   View(pData, nLength)));
}

} // namespace km
