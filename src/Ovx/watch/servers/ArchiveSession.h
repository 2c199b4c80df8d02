#pragma once

#include "Ovx/Archive.h"
#include "Ovx/Log.h"
#include "Ovx/watch/servers/DeviceFrame.h"
#include "kmfilter/ArchiveService.h"
#include "kmfilter/ArchiveStream.h"
#include "os/Event.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace km
{

/// The operations of a save and a load as the device server offers them, each of which a derived server may
/// replace. The archive session runs SAVECFG and LOADCFG through them.
struct IArchiveSteps
{
    virtual OvxError SerializeRetainValue(CArchive& archive) = 0;
    virtual OvxError OpenArchiveWrite(const char* pName) = 0;
    virtual OvxError CloseArchiveWrite() = 0;
    virtual void FinishSaveConfig(OvxError result) = 0;
    virtual OvxError OpenArchiveRead(const char* pName, bool bBootData) = 0;
    virtual OvxError CloseArchiveRead() = 0;
    virtual void FinishLoadConfig(OvxError result) = 0;

protected:
    ~IArchiveSteps() = default;
};

/// The device server's retain data in a file of the runtime's archive service, one confirmed step at a time.
/// Each step blocks the calling thread until its confirmation has come, in another thread, or for 60 s. One
/// save or load runs at a time; a request that meets one is answered `Busy`.
class ArchiveSession
{
public:
    static constexpr uint16_t SERVICE_PORT = ARCHIVE_SERVICE_PORT;
    static constexpr uint32_t TIMEOUT_MS = 60000;

    /// The requests go out through `frame`, and a save or load runs through `steps`; its data through
    /// `stream`, its texts to `log`. `pServerName` names the file when no other name is given, and lives as
    /// long as the session.
    ArchiveSession(DeviceFrame& frame, IArchiveSteps& steps, IArchiveStream& stream, IOvxLogSink& log,
                   const char* pServerName);

    /// A SAVECFG or LOADCFG: saves or loads as the archive mode says, then answers the requester.
    void Serve(const OvxPeer& source, OvxState state);
    /// Takes a response that answers a step, also one that comes too late; false for any other.
    bool TakeResponse(const OvxPeer& source, OvxCommand command, uint32_t nErrorCode, Bytes payload);

    // The steps themselves, as the server's operations of the same names describe them.

    OvxError OpenWrite(const char* pName);
    OvxError CloseWrite();
    void FinishSave(OvxError result);
    OvxError OpenRead(const char* pName, bool bBootData);
    OvxError CloseRead();
    void FinishLoad(OvxError result);
    HRESULT WriteData(const void* pData, uint32_t nLength);
    HRESULT ReadData(void* pBuffer, uint32_t* pLength);
    uint32_t ReadFlag() const { return m_nReadFlag; }

    /// SAVECFG saves in modes 1 to 3, LOADCFG loads in modes 2 and 3; in mode 3 a missing file is a warning.
    uint32_t Mode() const { return m_nMode; }
    void SetMode(uint32_t nMode) { m_nMode = nMode; }

private:
    /// The step that waits for its confirmation, and what that brought.
    struct StepWait
    {
        uint32_t nInvokeId = 0; ///< 0 while nothing waits.
        bool bConfirmed = false;
        OvxError result = OvxError::None;
        uint32_t nWord = 0;      ///< A write confirmation's result word, which may be a handle.
        MutableBytes room{};     ///< Where a read confirmation's data go.
        uint32_t nDelivered = 0; ///< How many did.
    };

    void Save(const OvxPeer& source);
    void Load(const OvxPeer& source);
    OvxError SaveRetainData();
    OvxError LoadRetainData();
    /// Marks the step as under way and creates the event named after the file.
    OvxError Begin(std::atomic<uint32_t>& step, uint32_t nOpenStep, const char* pFileName);
    OvxError Close(std::atomic<uint32_t>& step, uint32_t nCloseStep, uint32_t& nHandle);
    void Finish(std::atomic<uint32_t>& step, OvxPeer& requester, OvxError result);
    /// Sends one step's request to the archive service and waits for its confirmation.
    StepWait RunStep(uint32_t nInvokeId, OvxCommand command, uint32_t nIndexGroup, uint32_t nIndexOffset,
                     Bytes data, uint32_t nReadLength = 0, MutableBytes room = {});
    /// Takes a confirmation when it is the one that the waiting step expects.
    bool Accept(const OvxPeer& source, OvxError result, uint32_t nWord, Bytes data);

    DeviceFrame& m_frame;
    IArchiveSteps& m_steps;
    IArchiveStream& m_stream;
    IOvxLogSink& m_log;
    const char* const m_pServerName;

    std::atomic<uint32_t> m_nMode = 0;
    /// A save and a load share the event, so only one of them runs at a time.
    std::atomic<bool> m_bBusy = false;
    std::atomic<uint32_t> m_nReadStep = 0; ///< 0 while idle, else the invoke id of the step under way.
    std::atomic<uint32_t> m_nWriteStep = 0;
    uint32_t m_nWriteHandle = 0;
    uint32_t m_nReadHandle = 0;
    uint32_t m_nReadFlag = 0;
    OvxPeer m_saveRequester{};
    OvxPeer m_loadRequester{};
    std::optional<COsEvent> m_event;
    std::mutex m_waitLock;
    StepWait m_wait;
};

} // namespace km
