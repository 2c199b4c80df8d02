#pragma once

#include "Ovx/Archive.h"
#include "Ovx/Log.h"
#include "Ovx/Maps.h"
#include "Ovx/NqlWorkerPortR0.h"
#include "Ovx/watch/servers/DeviceServerFacets.h"
#include "Ovx/watch/servers/ServerFrame.h"
#include "kmfilter/ArchiveService.h"
#include "os/Event.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

namespace km
{

/// The device server without its start-up: a watch server on a worker port that logs for the device, keeps
/// a retain value in a file of the runtime's archive service, and lends its Ovx connection to other runtime
/// objects through six interfaces that share one reference count, which never deletes the server.
///
/// Log records go to the logger ports of the server's own net id as the registry's "LogMessageType",
/// read at construction, selects. A save (SAVECFG) or load (LOADCFG) blocks the thread that delivered the
/// WriteControl until the archive service has confirmed each step, so those confirmations must come in
/// another thread. One save or load runs at a time; a request that meets one is answered `Busy`.
class COvxDeviceServerBaseR0 : public ServerFrame<CNqlWorkerPortR0>
{
public:
    static constexpr size_t SERVER_NAME_LENGTH = 16;
    static constexpr uint32_t RETAIN_GROUP = 0xF100;
    static constexpr uint32_t RETAIN_VALUE_OFFSET = 4;
    static constexpr uint32_t VERSION_CHECK_OFFSET = 5;
    static constexpr uint16_t ARCHIVE_PORT = ARCHIVE_SERVICE_PORT;
    static constexpr uint32_t ARCHIVE_TIMEOUT_MS = 60000;
    static constexpr uint16_t COMMAND_SYMBOL_VERSION = 250;
    static constexpr uint16_t COMMAND_ARCHIVE_MODE = 253;
    static constexpr uint16_t COMMAND_RETAIN_VALUE = 254;
    /// Marks the event logger's write requests, whose confirmations the server drops.
    static constexpr uint32_t EVENT_LOGGER_INVOKE_ID = 0x2001;

    /// The port's flags always include 0x0009.
    COvxDeviceServerBaseR0(uint16_t nPort, const char* pName, int32_t nPortKind, int32_t nPortFlags);
    /// Ends the deliveries, waits for the worker thread however long it is busy, and releases what the maps
    /// still hold.
    ~COvxDeviceServerBaseR0() override;

    // Log (DeviceServerLog.cpp). Any thread.

    /// A text record: the format is stored first, then its arguments. `InvalidParameter` for a missing or
    /// over-long format, `NoMemory` when the text or the arguments do not fit; else the sink's answer.
    virtual OvxError LogText(uint32_t nClass, const char* pFormat, va_list args);
    /// An event record: only the arguments are stored.
    virtual OvxError LogEvent(uint32_t nClass, uint32_t nEventId, const char* pFormat, va_list args);
    const char* GetServerName() override { return m_serverName; }
    IOvxLogSink& LogSink() { return m_logSink; }

    // Retain data and archive steps (DeviceServerArchive.cpp). The steps block the calling thread.

    /// Stores {1, retain value}, or loads them. A load that finds too little data answers the archive's
    /// error and leaves the retain value as it was.
    virtual OvxError SerializeRetainValue(CArchive& archive);
    /// Null names the file after the server. `NotFound` when the service opens no file.
    virtual OvxError OpenArchiveWrite(const char* pName);
    virtual OvxError CloseArchiveWrite();
    /// Answers the save's requester, if any, and ends the save.
    virtual void FinishSaveConfig(OvxError result);
    /// `NotFound`, and one log text, when the service has no such file.
    virtual OvxError OpenArchiveRead(const char* pName, bool bBootData);
    virtual OvxError CloseArchiveRead();
    virtual void FinishLoadConfig(OvxError result);
    virtual uint32_t GetArchiveReadFlag() { return m_nReadFlag; }
    HRESULT WriteArchiveData(uint32_t nStreamId, const void* pData, uint32_t nLength);
    HRESULT ReadArchiveData(uint32_t nStreamId, void* pBuffer, uint32_t* pLength);

    uint32_t GetRetainValue() const { return m_nRetainValue; }
    uint32_t GetArchiveMode() const { return m_nArchiveMode; }

    // Handlers, timed requests and the interfaces (DeviceServerHandlers.cpp). Any thread, but the maps are
    // created and deleted while nothing else uses them: before the port serves, and after it has stopped.

    /// A count of 0 creates no map. `AlreadyExists` when either exists; `NoMemory` when one could not be
    /// made.
    virtual HRESULT CreateHandlerMaps(uint32_t nHandlers, uint32_t nTimedRequests);
    /// Releases every handler and callback still registered.
    virtual HRESULT DeleteHandlerMaps();
    virtual HRESULT AllocBuffer(uint32_t nSize, void** ppOut);
    virtual HRESULT FreeBuffer(void* pBuffer);
    /// Whether port command 250 keeps the client's symbol version.
    virtual bool StoresSymbolVersions() = 0;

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

    /// The interfaces' shared count and their `QueryInterface`.
    uint32_t AddInterfaceRef() { return uint32_t(++m_nInterfaceRefs); }
    uint32_t ReleaseInterfaceRef() { return uint32_t(--m_nInterfaceRefs); }
    HRESULT QueryServerInterface(const GUID* pIid, void** ppOut);
    int32_t InterfaceReferences() const { return m_nInterfaceRefs; }

    void OnWriteControlIndication(const OvxPeer& source, OvxState state, uint16_t nDeviceState,
                                  Bytes data) override;
    void OnWriteIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                           Bytes data) override;
    void OnReadIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                          uint32_t nLength) override;
    void OnReadWriteIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                               uint32_t nReadLength, Bytes data) override;
    void DispatchResponse(const OvxPeer& source, OvxCommand command, uint32_t nErrorCode,
                          Bytes payload) override;
    void OnWriteConfirmation(const OvxPeer& source, OvxError result) override;
    void OnReadConfirmation(const OvxPeer& source, OvxError result, Bytes data) override;
    void OnReadWriteConfirmation(const OvxPeer& source, OvxError result, Bytes data) override;

protected:
    /// Port commands 250, 253 and 254; the others go to the worker port.
    void HandlePacket(NqlHeader* pPacket) override;

private:
    /// Sends each record to the loggers that "LogMessageType" names.
    class DeviceLogSink final : public COvxDefaultLogSink
    {
    public:
        explicit DeviceLogSink(COvxDeviceServerBaseR0& server) : m_server(server) {}
        OvxError WriteLogRecord(COvxLogRecord& record) override { return m_server.WriteLogRecord(record); }

    private:
        COvxDeviceServerBaseR0& m_server;
    };

    /// The archive step that waits for its confirmation, and what that brought.
    struct ArchiveWait
    {
        uint32_t nInvokeId = 0; ///< 0 while nothing waits.
        bool bConfirmed = false;
        OvxError result = OvxError::None;
        uint32_t nWord = 0;      ///< A write confirmation's result word, which may be a handle.
        MutableBytes room;       ///< Where a read confirmation's data go.
        uint32_t nDelivered = 0; ///< How many did.
    };

    using HandlerMap = CLockedPtrMap<CInterfacePtr<IOvxIndexGroupHandler>>;
    struct TimedRequest
    {
        TimeFile100ns deadline = 0;
        uint32_t nUserWord = 0;
        CInterfacePtr<IOvxRequestCallback> callback;
    };
    using TimedRequestMap = CLockedKeyMap<TimedRequest>;

    OvxError WriteLogRecord(COvxLogRecord& record);
    OvxError SendEventLoggerMessage(const COvxLogRecord& record);
    void CheckVersion(const OvxPeer& source, Bytes data);

    void SaveConfig(const OvxPeer& source);
    void LoadConfig(const OvxPeer& source);
    OvxError SaveRetainData();
    OvxError LoadRetainData();
    /// Marks the step as under way and creates the event named after the file.
    OvxError BeginArchive(std::atomic<uint32_t>& step, uint32_t nOpenStep, const char* pFileName);
    OvxError CloseArchive(std::atomic<uint32_t>& step, uint32_t nCloseStep, uint32_t& nHandle);
    void FinishArchive(std::atomic<uint32_t>& step, NqlAddr& requester, uint32_t& nInvokeId, OvxError result);
    /// Sends one step's request to the archive service and waits for its confirmation.
    ArchiveWait RunArchiveStep(uint32_t nInvokeId, OvxCommand command, uint32_t nIndexGroup,
                               uint32_t nIndexOffset, Bytes data, uint32_t nReadLength = 0,
                               MutableBytes room = {});
    /// Takes a confirmation when it is the one that the waiting step expects.
    bool AcceptArchiveConfirmation(const OvxPeer& source, OvxError result, uint32_t nWord, Bytes data = {});

    bool ServeByHandler(const OvxPeer& source, OvxCommand command, uint32_t nIndexGroup,
                        uint32_t nIndexOffset, uint32_t nReadLength, Bytes data);
    bool ConfirmTimedRequest(const OvxPeer& source, OvxCommand command, OvxError result, Bytes data);
    void AnswerPortCommand(NqlHeader* pPacket, std::atomic<uint32_t>& value);

    DeviceLogSink m_logSink{*this};
    ArchiveStreamFacet m_archiveStream{*this};
    ServerFacet m_server{*this};
    ServerLookupFacet m_serverLookup{*this};
    ResponderFacet m_responder{*this};
    TimedRequesterFacet m_timedRequester{*this};
    RequesterFromFacet m_requesterFrom{*this};

    char m_serverName[SERVER_NAME_LENGTH + 1]{};
    std::atomic<uint32_t> m_nReadStep = 0;
    std::atomic<uint32_t> m_nWriteStep = 0;
    uint32_t m_nWriteHandle = 0;
    uint32_t m_nReadHandle = 0;
    uint32_t m_nReadFlag = 0;
    NqlAddr m_saveRequester{};
    uint32_t m_nSaveInvokeId = 0;
    NqlAddr m_loadRequester{};
    uint32_t m_nLoadInvokeId = 0;
    std::atomic<uint32_t> m_nArchiveMode = 0;
    const uint32_t m_nLogMessageType;
    std::atomic<uint32_t> m_nRetainValue = 0;
    uint32_t m_nPreviousRetainValue = 0;
    std::optional<COsEvent> m_archiveEvent;
    /// A save and a load share the event, so only one of them runs at a time.
    std::atomic<bool> m_bArchiveBusy = false;
    std::mutex m_waitLock;
    ArchiveWait m_wait;
    std::atomic<uint32_t> m_nLogBusy = 0;
    std::atomic<uint32_t> m_nLogCount = 0;
    std::atomic<int32_t> m_nInterfaceRefs = 0;
    std::unique_ptr<HandlerMap> m_pHandlerMap;
    std::unique_ptr<TimedRequestMap> m_pTimedRequestMap;
    std::atomic<uint32_t> m_nTimedRequestCounter = 0;
};

} // namespace km
