/*
 * Saves or loads the retain data as a chain of blocking requests to the archive service: open,
 * write or read chunks, close, finish. Serve admits one request at a time and goes through the
 * IArchiveSteps operations, while the session's own open, close and data methods send their
 * requests through RunStep. RunStep arms m_wait, sends, and sleeps on m_event until TakeResponse
 * has Accept fill m_wait under m_waitLock. An open creates the event and the finish destroys it,
 * so the steps work only between those two.
 */
#include "Ovx/watch/servers/ArchiveSession.h"

#include <cstdio>

namespace km
{
namespace
{

// The steps' invoke ids, by which their confirmations are known.
constexpr uint32_t STEP_OPEN_WRITE = 0x1001;
constexpr uint32_t STEP_WRITE = 0x1002;
constexpr uint32_t STEP_CLOSE_WRITE = 0x1003;
constexpr uint32_t STEP_OPEN_READ = 0x1004;
constexpr uint32_t STEP_READ = 0x1005;
constexpr uint32_t STEP_CLOSE_READ = 0x1006;

constexpr uint32_t GROUP_OPEN_WRITE = ARCHIVE_OPEN_WRITE;
constexpr uint32_t GROUP_OPEN_READ = ARCHIVE_OPEN_READ;
constexpr uint32_t OFFSET_OPEN = ARCHIVE_BOOT_DATA;          ///< For writing; for reading, the boot data.
constexpr uint32_t OFFSET_OPEN_AGAIN = ARCHIVE_BOOT_PROJECT; ///< For writing; for reading, the boot project.
constexpr uint32_t OFFSET_HANDLE = ARCHIVE_HANDLE_OFFSET;
constexpr uint32_t NO_HANDLE = ARCHIVE_NO_HANDLE;
constexpr uint32_t READ_FLAG_BIT = ARCHIVE_READ_FLAG;

constexpr uint32_t ARCHIVE_BUFFER_SIZE = 0x4000;
constexpr uint32_t MODE_WARN_MISSING = 3;
constexpr OvxLogClass RETAIN_LOG_CLASS = 0x14;

bool SavesIn(uint32_t nMode)
{
    return nMode >= 1 && nMode <= 3;
}

bool LoadsIn(uint32_t nMode)
{
    return nMode == 2 || nMode == 3;
}

// OpenRead passes bWarnOnly as true in mode 3. That changes only the class of the log record; the
// open still answers NotFound.
OvxLogClass NotFoundClass(bool bBootData, bool bWarnOnly)
{
    if (bWarnOnly)
        return bBootData ? 0xB2 : 0x92;
    return bBootData ? 0xB4 : 0x94;
}

// The ids run without a gap from 0x1001 to 0x1006, so testing both ends is enough; a new step must
// keep the run unbroken.
bool IsArchiveStep(uint32_t nInvokeId)
{
    return nInvokeId >= STEP_OPEN_WRITE && nInvokeId <= STEP_CLOSE_READ;
}

} // namespace

ArchiveSession::ArchiveSession(DeviceFrame& frame, IArchiveSteps& steps, IArchiveStream& stream,
                               IOvxLogSink& log, const char* pServerName)
    : m_frame(frame), m_steps(steps), m_stream(stream), m_log(log), m_pServerName(pServerName)
{
}

void ArchiveSession::Serve(const OvxPeer& source, OvxState state)
{
    // The one under way keeps its requester, its handle and the shared event.
    if (m_bBusy.exchange(true))
        return void(m_frame.SendWriteControlResponse(source, OvxError::Busy));
    // Any state but SAVECFG is taken as a load. The flag is cleared only after the finish step has
    // run.
    state == OvxState::SAVECFG ? Save(source) : Load(source);
    m_bBusy = false;
}

bool ArchiveSession::TakeResponse(const OvxPeer& source, OvxCommand command, uint32_t nErrorCode,
                                  Bytes payload)
{
    const bool bWrite = command == OvxCommand::Write;
    // Other ids and commands are left to the caller. Past this test the answer is true, even when
    // Accept drops a late or repeated confirmation.
    if (!IsArchiveStep(source.nInvokeId) || (!bWrite && command != OvxCommand::Read))
        return false;

    // A confirmation of the other command belongs to no step.
    if ((source.nInvokeId == STEP_READ) == bWrite)
        return true;
    // Decoded here, because an open's result word is a handle, and no error may pass for one.
    ByteReader in(payload);
    // A write confirmation is read as one word, a read confirmation as a result word, a length and
    // that many bytes.
    const uint32_t nWord = in.U32();
    const uint32_t nLength = bWrite ? 0 : in.U32();
    const Bytes data = in.Bytes(nLength);
    const bool bOpen = source.nInvokeId == STEP_OPEN_WRITE || source.nInvokeId == STEP_OPEN_READ;
    // A word of 7 becomes OvxError(7) for a write or a close, but for an open it stays in nWord as
    // handle 7 and the result becomes None. A nonzero nErrorCode overrides whatever the payload
    // holds.
    OvxError result = OvxError(nWord);
    if (nErrorCode != 0)
        result = OvxError(nErrorCode);
    else if (!in.Ok())
        result = OvxError::InvalidSize;
    else if (bOpen)
        result = OvxError::None;
    Accept(source, result, Failed(result) ? NO_HANDLE : nWord, data);
    return true;
}

void ArchiveSession::Save(const OvxPeer& source)
{
    // Stored before any step runs, since FinishSave answers whoever is kept here. Outside modes 1
    // to 3 no file is opened and the finish step gets None.
    m_saveRequester = source;
    m_steps.FinishSaveConfig(SavesIn(m_nMode) ? SaveRetainData() : OvxError::None);
}

void ArchiveSession::Load(const OvxPeer& source)
{
    // Mode 1 saves but does not load, so the finish step then gets None without an open.
    m_loadRequester = source;
    m_steps.FinishLoadConfig(LoadsIn(m_nMode) ? LoadRetainData() : OvxError::None);
}

OvxError ArchiveSession::SaveRetainData()
{
    OvxError result = m_steps.OpenArchiveWrite(nullptr);
    if (Failed(result))
        return result;
    {
        // The inner scope destroys the archive before the close, so its destructor cannot write to
        // a closed file.
        CBufferedArchive archive(&m_stream, ARCHIVE_STORING, ARCHIVE_BUFFER_SIZE);
        result = m_steps.SerializeRetainValue(archive);
        // The last chunk counts too, so it is not left to the destructor.
        archive.Flush();
        // The serializer's own error is kept; the archive's error, which covers the flush, counts
        // only when the serializer reported none.
        if (!Failed(result))
            result = archive.GetError();
    }
    // The close runs even after a failed save, and its error is answered only when the save itself
    // went well.
    const OvxError closed = m_steps.CloseArchiveWrite();
    return Failed(result) ? result : closed;
}

OvxError ArchiveSession::LoadRetainData()
{
    OvxError result = m_steps.OpenArchiveRead(nullptr, true);
    // In mode 3 a missing file counts as a load with nothing read, so the finish step gets None.
    // No handle was given, so nothing is closed.
    if (result == OvxError::NotFound && m_nMode == MODE_WARN_MISSING)
    {
        LogText(&m_log, RETAIN_LOG_CLASS, "Retain Data not found (Error/WarningCode: 0x%x)",
                uint32_t(result));
        return OvxError::None;
    }
    if (Failed(result))
    {
        LogText(&m_log, RETAIN_LOG_CLASS, "Retain Data not found (ErrorCode: 0x%x)", uint32_t(result));
        return result;
    }
    {
        CBufferedArchive archive(&m_stream, ARCHIVE_LOADING, ARCHIVE_BUFFER_SIZE);
        result = m_steps.SerializeRetainValue(archive);
    }
    // An opened file is closed whether or not the values could be read, and the first error wins.
    const OvxError closed = m_steps.CloseArchiveRead();
    return Failed(result) ? result : closed;
}

OvxError ArchiveSession::Begin(std::atomic<uint32_t>& step, uint32_t nOpenStep, const char* pFileName)
{
    // The step stays nonzero from the open until Finish, also when the open fails, so a second
    // open in between gets Busy. A failed open therefore needs its finish too.
    if (step != 0)
        return OvxError::Busy;
    step = nOpenStep;
    char name[260];
    // A long name is cut at 259 characters and still ends with a NUL.
    std::snprintf(name, sizeof name, "%s%s_ARCHIVE_EVENT", EVENT_NAME_PREFIX, pFileName);
    m_event.emplace(name);
    if (m_event->IsValid())
        return OvxError::None;
    m_event.reset();
    return OvxError::NoMemory;
}

OvxError ArchiveSession::OpenWrite(const char* pName)
{
    const char* pFile = pName ? pName : m_pServerName;
    if (const OvxError error = Begin(m_nWriteStep, STEP_OPEN_WRITE, pFile); Failed(error))
        return error;

    // Only an answer of NO_HANDLE moves on to the second offset; an error or a timeout ends the
    // open at once.
    for (const uint32_t nOffset : {OFFSET_OPEN, OFFSET_OPEN_AGAIN})
    {
        const StepWait step =
            RunStep(STEP_OPEN_WRITE, OvxCommand::Write, GROUP_OPEN_WRITE, nOffset, BytesOfText(pFile));
        if (Failed(step.result))
            return step.result;
        m_nWriteHandle = step.nWord;
        if (m_nWriteHandle != NO_HANDLE)
            return OvxError::None;
    }
    return OvxError::NotFound;
}

OvxError ArchiveSession::CloseWrite()
{
    return Close(m_nWriteStep, STEP_CLOSE_WRITE, m_nWriteHandle);
}

void ArchiveSession::FinishSave(OvxError result)
{
    Finish(m_nWriteStep, m_saveRequester, result);
}

OvxError ArchiveSession::Close(std::atomic<uint32_t>& step, uint32_t nCloseStep, uint32_t& nHandle)
{
    step = nCloseStep;
    const OvxError result = RunStep(nCloseStep, OvxCommand::Write, nHandle, OFFSET_HANDLE, {}).result;
    // After a failed close the handle keeps its value. The step mark stays on the close until
    // Finish clears it.
    if (!Failed(result))
        nHandle = 0;
    return result;
}

void ArchiveSession::Finish(std::atomic<uint32_t>& step, OvxPeer& requester, OvxError result)
{
    // RunStep empties m_wait before it returns, so no late confirmation touches the event
    // destroyed here. A further step without a new open gets InvalidState.
    m_event.reset();
    step = 0;
    // Port 0 means that no requester is stored, so nobody is answered. Clearing it afterwards
    // keeps a second finish from answering twice.
    if (requester.addr.port != 0)
        m_frame.SendWriteControlResponse(requester, result);
    requester = {};
}

OvxError ArchiveSession::OpenRead(const char* pName, bool bBootData)
{
    const char* pFile = pName ? pName : m_pServerName;
    if (const OvxError error = Begin(m_nReadStep, STEP_OPEN_READ, pFile); Failed(error))
        return error;

    const StepWait step = RunStep(STEP_OPEN_READ, OvxCommand::Write, GROUP_OPEN_READ,
                                  bBootData ? OFFSET_OPEN : OFFSET_OPEN_AGAIN, BytesOfText(pFile));
    if (Failed(step.result))
        return step.result;
    // The whole word is compared with NO_HANDLE before the flag bit is split off. Later requests
    // use the handle without that bit, and ReadFlag gives the bit as 0 or 1.
    if (step.nWord != NO_HANDLE)
    {
        m_nReadHandle = step.nWord & ~READ_FLAG_BIT;
        m_nReadFlag = (step.nWord & READ_FLAG_BIT) ? 1 : 0;
        return OvxError::None;
    }
    m_nReadHandle = NO_HANDLE;
    LogText(&m_log, NotFoundClass(bBootData, m_nMode == MODE_WARN_MISSING),
            bBootData ? "Boot data not found (file: %s)" : "Boot project not found (file: %s)", pFile);
    return OvxError::NotFound;
}

OvxError ArchiveSession::CloseRead()
{
    return Close(m_nReadStep, STEP_CLOSE_READ, m_nReadHandle);
}

void ArchiveSession::FinishLoad(OvxError result)
{
    Finish(m_nReadStep, m_loadRequester, result);
}

HRESULT ArchiveSession::WriteData(const void* pData, uint32_t nLength)
{
    m_nWriteStep = STEP_WRITE;
    // Tested before the pointer, so an empty write succeeds even with a null pointer, and sends
    // nothing.
    if (nLength == 0)
        return S_OK;
    if (!pData)
        return ToHResult(OvxError::LengthWithoutData);
    const Bytes data(static_cast<const uint8_t*>(pData), nLength);
    return ToHResult(RunStep(STEP_WRITE, OvxCommand::Write, m_nWriteHandle, OFFSET_HANDLE, data).result);
}

HRESULT ArchiveSession::ReadData(void* pBuffer, uint32_t* pLength)
{
    m_nReadStep = STEP_READ;
    if (!pLength || (!pBuffer && *pLength != 0))
        return E_POINTER;
    // The length is the room on entry and the bytes delivered on return: 0x4000 asked and 100
    // received gives 100, and a failed step gives 0.
    const MutableBytes room(static_cast<uint8_t*>(pBuffer), *pLength);
    const StepWait step =
        RunStep(STEP_READ, OvxCommand::Read, m_nReadHandle, OFFSET_HANDLE, {}, *pLength, room);
    *pLength = Failed(step.result) ? 0 : step.nDelivered;
    return ToHResult(step.result);
}

ArchiveSession::StepWait ArchiveSession::RunStep(uint32_t nInvokeId, OvxCommand command, uint32_t nIndexGroup,
                                                 uint32_t nIndexOffset, Bytes data, uint32_t nReadLength,
                                                 MutableBytes room)
{
    if (!m_event)
        return {.result = OvxError::InvalidState};
    // A signal left over from a step that timed out must not end this one's wait.
    m_event->Reset();
    {
        // Armed before the request goes out, because the confirmation can come in another thread
        // before the send call returns.
        const std::lock_guard guard(m_waitLock);
        m_wait = {.nInvokeId = nInvokeId, .room = room};
    }

    const OvxPeer service{{m_frame.Port().GetNetId(), SERVICE_PORT}, nInvokeId};
    const OvxError sent = command == OvxCommand::Read
                              ? m_frame.SendReadRequest(service, nIndexGroup, nIndexOffset, nReadLength)
                              : m_frame.SendWriteRequest(service, nIndexGroup, nIndexOffset, data);
    // Another server of the same name shares the event, so a signal alone proves nothing.
    bool bConfirmed = false;
    while (!Failed(sent) && !bConfirmed && m_event->Wait(TIMEOUT_MS) == WaitResult::Signalled)
    {
        const std::lock_guard guard(m_waitLock);
        bConfirmed = m_wait.bConfirmed;
    }

    // From here on a confirmation finds nobody waiting, and writes nowhere.
    const std::lock_guard guard(m_waitLock);
    // The outcome is taken from m_wait and not from the loop's flag, so a confirmation that came
    // between the timeout and this lock still counts. The exchange also sets the invoke id back to
    // 0 and drops the room, which is the caller's memory.
    StepWait outcome = std::exchange(m_wait, {});
    if (Failed(sent))
        outcome.result = sent;
    else if (!outcome.bConfirmed)
        outcome.result = OvxError::Timeout;
    return outcome;
}

bool ArchiveSession::Accept(const OvxPeer& source, OvxError result, uint32_t nWord, Bytes data)
{
    const NqlAddr service{m_frame.Port().GetNetId(), SERVICE_PORT};
    const std::lock_guard guard(m_waitLock);
    // A confirmation must come from the service's port on this port's own net id and carry the
    // waiting id. A second one for the same step is dropped, so it cannot overwrite the first.
    if (source.addr != service || m_wait.nInvokeId == 0 || source.nInvokeId != m_wait.nInvokeId ||
        m_wait.bConfirmed)
        return false;
    m_wait.bConfirmed = true;
    m_wait.result = result;
    m_wait.nWord = nWord;
    // More than was asked for is cut.
    const Bytes delivered = data.first(std::min(data.size(), m_wait.room.size()));
    // With room for 100 bytes, a response of 120 delivers 100; a write step has no room and
    // delivers 0.
    std::copy(delivered.begin(), delivered.end(), m_wait.room.begin());
    m_wait.nDelivered = uint32_t(delivered.size());
    if (m_event)
        m_event->Set();
    return true;
}

} // namespace km
