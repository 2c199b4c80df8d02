#pragma once

#include "Ovx/watch/servers/ArchiveSession.h"
#include "Ovx/watch/servers/DeviceFrame.h"
#include "Ovx/watch/servers/DeviceLog.h"
#include "Ovx/watch/servers/DeviceServerFacets.h"
#include "Ovx/watch/servers/HandlerRegistry.h"

#include <atomic>
#include <cstdarg>

namespace km
{

/// The device server without its start-up: a watch server on a worker port that logs for the device, keeps
/// a retain value in a file of the runtime's archive service, and lends its Ovx connection to other runtime
/// objects through six interfaces that share one reference count, which never deletes the server.
///
/// It is built of three parts: its log (`DeviceLog`), the archive session of its saves and loads
/// (`ArchiveSession`), and the registry of the handlers and timed requests of other objects
/// (`HandlerRegistry`); its replaceable operations hand the work to them. A save (SAVECFG) or load (LOADCFG)
/// blocks the thread that delivered the WriteControl until the archive service has confirmed each step, so
/// those confirmations must come in another thread.
class COvxDeviceServerBaseR0 : public DeviceFrame, private IArchiveSteps
{
public:
    static constexpr size_t SERVER_NAME_LENGTH = 16;
    static constexpr uint32_t RETAIN_GROUP = 0xF100;
    static constexpr uint32_t RETAIN_VALUE_OFFSET = 4;
    static constexpr uint32_t VERSION_CHECK_OFFSET = 5;
    static constexpr uint16_t ARCHIVE_PORT = ArchiveSession::SERVICE_PORT;
    static constexpr uint32_t ARCHIVE_TIMEOUT_MS = ArchiveSession::TIMEOUT_MS;
    static constexpr uint16_t COMMAND_SYMBOL_VERSION = 250;
    static constexpr uint16_t COMMAND_ARCHIVE_MODE = 253;
    static constexpr uint16_t COMMAND_RETAIN_VALUE = 254;

    /// The port's flags always include 0x0009.
    COvxDeviceServerBaseR0(uint16_t nPort, const char* pName, int32_t nPortKind, int32_t nPortFlags);
    /// Ends the deliveries, waits for the worker thread however long it is busy, and releases what the maps
    /// still hold.
    ~COvxDeviceServerBaseR0() override;

    // The log. Any thread.

    /// A text record: the format is stored first, then its arguments. `InvalidParameter` for a missing or
    /// over-long format, `NoMemory` when the text or the arguments do not fit; else the sink's answer.
    virtual OvxError LogText(uint32_t nClass, const char* pFormat, va_list args);
    /// An event record: only the arguments are stored.
    virtual OvxError LogEvent(uint32_t nClass, uint32_t nEventId, const char* pFormat, va_list args);
    const char* GetServerName() override { return m_serverName; }
    IOvxLogSink& LogSink() { return m_log; }

    // Retain data and archive steps. The steps block the calling thread.

    /// Stores {1, retain value}, or loads them. A load that finds too little data answers the archive's
    /// error and leaves the retain value as it was.
    OvxError SerializeRetainValue(CArchive& archive) override;
    /// Null names the file after the server. `NotFound` when the service opens no file.
    OvxError OpenArchiveWrite(const char* pName) override { return m_archive.OpenWrite(pName); }
    OvxError CloseArchiveWrite() override { return m_archive.CloseWrite(); }
    /// Answers the save's requester, if any, and ends the save.
    void FinishSaveConfig(OvxError result) override { m_archive.FinishSave(result); }
    /// `NotFound`, and one log text, when the service has no such file.
    OvxError OpenArchiveRead(const char* pName, bool bBootData) override
    {
        return m_archive.OpenRead(pName, bBootData);
    }
    OvxError CloseArchiveRead() override { return m_archive.CloseRead(); }
    void FinishLoadConfig(OvxError result) override { m_archive.FinishLoad(result); }
    virtual uint32_t GetArchiveReadFlag() { return m_archive.ReadFlag(); }

    uint32_t GetRetainValue() const { return m_nRetainValue; }
    uint32_t GetArchiveMode() const { return m_archive.Mode(); }

    // Handlers, timed requests and the interfaces. The maps are created and deleted while nothing else uses
    // them: before the port serves, and after it has stopped.

    /// A count of 0 creates no map. `AlreadyExists` when either exists; `NoMemory` when one could not be
    /// made.
    virtual HRESULT CreateHandlerMaps(uint32_t nHandlers, uint32_t nTimedRequests)
    {
        return m_handlers.CreateMaps(nHandlers, nTimedRequests);
    }
    /// Releases every handler and callback still registered.
    virtual HRESULT DeleteHandlerMaps() { return m_handlers.DeleteMaps(); }
    virtual HRESULT AllocBuffer(uint32_t nSize, void** ppOut);
    virtual HRESULT FreeBuffer(void* pBuffer);
    /// Whether port command 250 keeps the client's symbol version.
    virtual bool StoresSymbolVersions() = 0;

    /// The interfaces' shared count and their `QueryInterface`.
    uint32_t AddInterfaceRef() { return uint32_t(++m_nInterfaceRefs); }
    uint32_t ReleaseInterfaceRef() { return uint32_t(--m_nInterfaceRefs); }
    HRESULT QueryServerInterface(const GUID* pIid, void** ppOut);
    int32_t InterfaceReferences() const { return m_nInterfaceRefs; }

    /// SAVECFG and LOADCFG go to the archive session.
    void OnWriteControlIndication(const OvxPeer& source, OvxState state, uint16_t nDeviceState,
                                  Bytes data) override;
    // Requests of an index group with a registered handler go to that handler.
    void OnWriteIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                           Bytes data) override;
    void OnReadIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                          uint32_t nLength) override;
    void OnReadWriteIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                               uint32_t nReadLength, Bytes data) override;
    /// The archive steps' confirmations go to the archive session.
    void DispatchResponse(const OvxPeer& source, OvxCommand command, uint32_t nErrorCode,
                          Bytes payload) override;
    // Confirmations of timed requests go to their callbacks.
    void OnWriteConfirmation(const OvxPeer& source, OvxError result) override;
    void OnReadConfirmation(const OvxPeer& source, OvxError result, Bytes data) override;
    void OnReadWriteConfirmation(const OvxPeer& source, OvxError result, Bytes data) override;

protected:
    /// Port commands 250, 253 and 254; the others go to the worker port.
    void HandlePacket(NqlHeader* pPacket) override;

private:
    void CheckVersion(const OvxPeer& source, Bytes data);
    /// Takes the value of port command 253 or 254 and answers it.
    void TakePortCommand(const NqlHeader& packet);

    char m_serverName[SERVER_NAME_LENGTH + 1]{};
    std::atomic<uint32_t> m_nRetainValue = 0;
    uint32_t m_nPreviousRetainValue = 0;
    std::atomic<int32_t> m_nInterfaceRefs = 0;

    // The parts and the facets know each other by reference, and none calls another while they are built. A
    // facet is built before a part takes it as its interface. The archive session runs its saves and loads
    // through the server's replaceable steps.
    DeviceLog m_log{*this, m_serverName};
    ArchiveStreamFacet m_archiveStream{*this, m_archive};
    ServerFacet m_server{*this, m_handlers};
    ServerLookupFacet m_serverLookup{*this, m_handlers};
    ResponderFacet m_responder{*this};
    TimedRequesterFacet m_timedRequester{*this, m_handlers};
    RequesterFromFacet m_requesterFrom{*this};

    ArchiveSession m_archive{*this, static_cast<IArchiveSteps&>(*this), m_archiveStream, m_log, m_serverName};
    HandlerRegistry m_handlers{*this, m_server};
};

} // namespace km
