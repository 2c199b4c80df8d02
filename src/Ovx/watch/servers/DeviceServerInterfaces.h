#pragma once

#include "kmfilter/FrameworkRoot.h"
#include "kmfilter/Nql.h"

namespace km
{

struct IOvxResponder;

/// Implemented by a runtime object that serves one index group of a device server. It answers through
/// the responder, at once or later; the server answers nothing itself.
struct IOvxIndexGroupHandler : IFrameworkRoot
{
    virtual HRESULT Unused3() = 0;
    virtual HRESULT OnRead(IOvxResponder* pResponder, const NqlAddr* pSource, uint32_t nInvokeId,
                           uint32_t nIndexGroup, uint32_t nIndexOffset, uint32_t nLength) = 0;
    virtual HRESULT OnReadWrite(IOvxResponder* pResponder, const NqlAddr* pSource, uint32_t nInvokeId,
                                uint32_t nIndexGroup, uint32_t nIndexOffset, uint32_t nReadLength,
                                uint32_t nWriteLength, const void* pData) = 0;
    virtual HRESULT Unused6() = 0;
    virtual HRESULT OnWrite(IOvxResponder* pResponder, const NqlAddr* pSource, uint32_t nInvokeId,
                            uint32_t nIndexGroup, uint32_t nIndexOffset, uint32_t nLength,
                            const void* pData) = 0;

protected:
    ~IOvxIndexGroupHandler() = default;
};

/// Implemented by a runtime object that sends requests through a device server and takes their
/// confirmations, in the thread that delivers them.
struct IOvxRequestCallback : IFrameworkRoot
{
    virtual HRESULT OnReadConfirmation(const NqlAddr* pSource, uint32_t nUserWord, HRESULT result,
                                       uint32_t nLength, const void* pData) = 0;
    virtual HRESULT OnReadWriteConfirmation(const NqlAddr* pSource, uint32_t nUserWord, HRESULT result,
                                            uint32_t nLength, const void* pData) = 0;
    virtual HRESULT OnWriteConfirmation(const NqlAddr* pSource, uint32_t nUserWord, HRESULT result) = 0;

protected:
    ~IOvxRequestCallback() = default;
};

/// Registrations with a device server, and its log. Also the server's root interface.
struct IOvxServer : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000011);

    /// Writes the invoke id under which the confirmation will reach `pCallback`.
    virtual HRESULT RegisterTimedRequest(IOvxRequestCallback* pCallback, uint32_t nUserWord,
                                         uint32_t nTimeoutMs, uint32_t* pInvokeId) = 0;
    /// Replaces an earlier handler of the group.
    virtual HRESULT RegisterIndexGroupHandler(uint32_t nIndexGroup, IOvxIndexGroupHandler* pHandler) = 0;
    virtual HRESULT Unsupported5() = 0;
    virtual HRESULT RemoveTimedRequest(uint32_t nInvokeId) = 0;
    virtual HRESULT UnregisterIndexGroupHandler(uint32_t nIndexGroup) = 0;
    virtual HRESULT LogEvent(uint32_t nClass, uint32_t nEventId, const char* pFormat, ...) = 0;
    virtual HRESULT LogText(uint32_t nClass, const char* pFormat, ...) = 0;

protected:
    ~IOvxServer() = default;
};

/// Looks up what is registered. Each hit comes with a reference for the caller.
struct IOvxServerLookup : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000010);

    virtual HRESULT Unsupported3() = 0;
    virtual HRESULT FindTimedRequest(uint32_t nInvokeId, IOvxRequestCallback** ppCallback,
                                     uint32_t* pUserWord) = 0;
    virtual HRESULT FindIndexGroupHandler(uint32_t nIndexGroup, IOvxIndexGroupHandler** ppHandler) = 0;
    virtual HRESULT Unsupported6() = 0;
    virtual HRESULT Unsupported7() = 0;
    virtual HRESULT Zero8() = 0;
    virtual HRESULT Zero9() = 0;
    virtual HRESULT Zero10() = 0;

protected:
    ~IOvxServerLookup() = default;
};

/// Answers requests from the server's port.
struct IOvxResponder : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000014);

    virtual HRESULT GetPort(uint16_t* pPort) = 0;
    virtual HRESULT SendReadResponse(const NqlAddr* pTarget, uint32_t nInvokeId, HRESULT result,
                                     uint32_t nLength, const void* pData) = 0;
    virtual HRESULT SendWriteResponse(const NqlAddr* pTarget, uint32_t nInvokeId, HRESULT result) = 0;
    virtual HRESULT SendReadWriteResponse(const NqlAddr* pTarget, uint32_t nInvokeId, HRESULT result,
                                          uint32_t nLength, const void* pData) = 0;

protected:
    ~IOvxResponder() = default;
};

/// Requests whose confirmations go to a callback.
struct IOvxTimedRequester : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000015);

    virtual HRESULT ReadRequest(IOvxRequestCallback* pCallback, uint32_t nTimeoutMs, const NqlAddr* pTarget,
                                uint32_t nUserWord, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                uint32_t nLength) = 0;
    virtual HRESULT WriteRequest(IOvxRequestCallback* pCallback, uint32_t nTimeoutMs, const NqlAddr* pTarget,
                                 uint32_t nUserWord, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                 uint32_t nLength, const void* pData) = 0;
    virtual HRESULT ReadWriteRequest(IOvxRequestCallback* pCallback, uint32_t nTimeoutMs,
                                     const NqlAddr* pTarget, uint32_t nUserWord, uint32_t nIndexGroup,
                                     uint32_t nIndexOffset, uint32_t nReadLength, uint32_t nWriteLength,
                                     const void* pData) = 0;

protected:
    ~IOvxTimedRequester() = default;
};

/// Requests in the name of another address, which gets the responses.
struct IOvxRequesterFrom : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000017);

    virtual HRESULT SendReadRequestFrom(const NqlAddr* pSource, const NqlAddr* pTarget, uint32_t nInvokeId,
                                        uint32_t nIndexGroup, uint32_t nIndexOffset, uint32_t nLength) = 0;
    virtual HRESULT SendReadWriteRequestFrom(const NqlAddr* pSource, const NqlAddr* pTarget,
                                             uint32_t nInvokeId, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                             uint32_t nReadLength, uint32_t nWriteLength,
                                             const void* pData) = 0;
    virtual HRESULT SendWriteRequestFrom(const NqlAddr* pSource, const NqlAddr* pTarget, uint32_t nInvokeId,
                                         uint32_t nIndexGroup, uint32_t nIndexOffset, uint32_t nLength,
                                         const void* pData) = 0;

protected:
    ~IOvxRequesterFrom() = default;
};

} // namespace km
