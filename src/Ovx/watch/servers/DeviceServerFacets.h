#pragma once

#include "Ovx/watch/servers/DeviceServerInterfaces.h"
#include "kmfilter/ArchiveStream.h"

namespace km
{

class ArchiveSession;
class COvxDeviceServerBaseR0;
class HandlerRegistry;

/// One of the device server's interfaces, as a member of the server. Its root operations are the server's:
/// one count for all, and a `QueryInterface` that reaches every other.
template <class Interface>
class DeviceFacet : public Interface
{
public:
    explicit DeviceFacet(COvxDeviceServerBaseR0& server) : m_server(server) {}
    DeviceFacet(const DeviceFacet&) = delete;
    DeviceFacet& operator=(const DeviceFacet&) = delete;

    uint32_t AddRef() override;
    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override;
    uint32_t Release() override;

protected:
    /// Only the facet, a member of the server, ends itself; none is deleted through its interface.
    ~DeviceFacet() = default;

    COvxDeviceServerBaseR0& m_server;
};

/// The stream id is not looked at.
class ArchiveStreamFacet final : public DeviceFacet<IArchiveStream>
{
public:
    ArchiveStreamFacet(COvxDeviceServerBaseR0& server, ArchiveSession& archive)
        : DeviceFacet(server), m_archive(archive)
    {
    }
    HRESULT Unused3() override { return E_NOTIMPL; }
    HRESULT Unused4() override { return E_NOTIMPL; }
    HRESULT Write(uint32_t nStreamId, const void* pData, uint32_t nLength) override;
    HRESULT Read(uint32_t nStreamId, void* pBuffer, uint32_t* pLength) override;

private:
    ArchiveSession& m_archive;
};

class ServerFacet final : public DeviceFacet<IOvxServer>
{
public:
    ServerFacet(COvxDeviceServerBaseR0& server, HandlerRegistry& handlers)
        : DeviceFacet(server), m_handlers(handlers)
    {
    }
    HRESULT RegisterTimedRequest(IOvxRequestCallback* pCallback, uint32_t nUserWord, uint32_t nTimeoutMs,
                                 uint32_t* pInvokeId) override;
    HRESULT RegisterIndexGroupHandler(uint32_t nIndexGroup, IOvxIndexGroupHandler* pHandler) override;
    HRESULT Unsupported5() override;
    HRESULT RemoveTimedRequest(uint32_t nInvokeId) override;
    HRESULT UnregisterIndexGroupHandler(uint32_t nIndexGroup) override;
    HRESULT LogEvent(uint32_t nClass, uint32_t nEventId, const char* pFormat, ...) override;
    HRESULT LogText(uint32_t nClass, const char* pFormat, ...) override;

private:
    HandlerRegistry& m_handlers;
};

class ServerLookupFacet final : public DeviceFacet<IOvxServerLookup>
{
public:
    ServerLookupFacet(COvxDeviceServerBaseR0& server, HandlerRegistry& handlers)
        : DeviceFacet(server), m_handlers(handlers)
    {
    }
    HRESULT Unsupported3() override;
    HRESULT FindTimedRequest(uint32_t nInvokeId, IOvxRequestCallback** ppCallback,
                             uint32_t* pUserWord) override;
    HRESULT FindIndexGroupHandler(uint32_t nIndexGroup, IOvxIndexGroupHandler** ppHandler) override;
    HRESULT Unsupported6() override;
    HRESULT Unsupported7() override;
    HRESULT Zero8() override { return S_OK; }
    HRESULT Zero9() override { return S_OK; }
    HRESULT Zero10() override { return S_OK; }

private:
    HandlerRegistry& m_handlers;
};

class ResponderFacet final : public DeviceFacet<IOvxResponder>
{
public:
    using DeviceFacet::DeviceFacet;
    HRESULT GetPort(uint16_t* pPort) override;
    HRESULT SendReadResponse(const NqlAddr* pTarget, uint32_t nInvokeId, HRESULT result, uint32_t nLength,
                             const void* pData) override;
    HRESULT SendWriteResponse(const NqlAddr* pTarget, uint32_t nInvokeId, HRESULT result) override;
    HRESULT SendReadWriteResponse(const NqlAddr* pTarget, uint32_t nInvokeId, HRESULT result,
                                  uint32_t nLength, const void* pData) override;
};

class TimedRequesterFacet final : public DeviceFacet<IOvxTimedRequester>
{
public:
    TimedRequesterFacet(COvxDeviceServerBaseR0& server, HandlerRegistry& handlers)
        : DeviceFacet(server), m_handlers(handlers)
    {
    }
    HRESULT ReadRequest(IOvxRequestCallback* pCallback, uint32_t nTimeoutMs, const NqlAddr* pTarget,
                        uint32_t nUserWord, uint32_t nIndexGroup, uint32_t nIndexOffset,
                        uint32_t nLength) override;
    HRESULT WriteRequest(IOvxRequestCallback* pCallback, uint32_t nTimeoutMs, const NqlAddr* pTarget,
                         uint32_t nUserWord, uint32_t nIndexGroup, uint32_t nIndexOffset, uint32_t nLength,
                         const void* pData) override;
    HRESULT ReadWriteRequest(IOvxRequestCallback* pCallback, uint32_t nTimeoutMs, const NqlAddr* pTarget,
                             uint32_t nUserWord, uint32_t nIndexGroup, uint32_t nIndexOffset,
                             uint32_t nReadLength, uint32_t nWriteLength, const void* pData) override;

private:
    HandlerRegistry& m_handlers;
};

class RequesterFromFacet final : public DeviceFacet<IOvxRequesterFrom>
{
public:
    using DeviceFacet::DeviceFacet;
    HRESULT SendReadRequestFrom(const NqlAddr* pSource, const NqlAddr* pTarget, uint32_t nInvokeId,
                                uint32_t nIndexGroup, uint32_t nIndexOffset, uint32_t nLength) override;
    HRESULT SendReadWriteRequestFrom(const NqlAddr* pSource, const NqlAddr* pTarget, uint32_t nInvokeId,
                                     uint32_t nIndexGroup, uint32_t nIndexOffset, uint32_t nReadLength,
                                     uint32_t nWriteLength, const void* pData) override;
    HRESULT SendWriteRequestFrom(const NqlAddr* pSource, const NqlAddr* pTarget, uint32_t nInvokeId,
                                 uint32_t nIndexGroup, uint32_t nIndexOffset, uint32_t nLength,
                                 const void* pData) override;
};

} // namespace km
