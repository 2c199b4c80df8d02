// SAVECFG and LOADCFG: the retain value in a file of the archive service, one confirmed step at a time.

#include "Ovx/watch/servers/DeviceServerBase.h"
#include "kmfilter/ArchiveService.h"

#include <cstdio>

namespace km
{
namespace
{

// The steps' invoke ids, by which their confirmations are known.
constexpr uint32_t STEP_OPEN_WRITE = 0x1001;
// The ids must form one unbroken run, because IsArchiveStep tests only its two ends: 0x1005
// passes, while the event logger's 0x2001 does not.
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
// An open that succeeds with this word has found no file, which is different from an open that
// fails.
constexpr uint32_t NO_HANDLE = ARCHIVE_NO_HANDLE;
constexpr uint32_t READ_FLAG_BIT = ARCHIVE_READ_FLAG;

constexpr uint32_t ARCHIVE_BUFFER_SIZE = 0x4000;
constexpr uint32_t RETAIN_DATA_VERSION = 1;
constexpr uint32_t MODE_WARN_MISSING = 3;
constexpr OvxLogClass RETAIN_LOG_CLASS = 0x14;

// Mode 1 saves only, modes 2 and 3 save and load, and mode 3 also lets a missing file pass with a
// warning. With 0 or anything above 3 both requests are answered with success and no file is
// touched.
bool SavesIn(uint32_t nMode)
{
    return nMode >= 1 && nMode <= 3;
}

bool LoadsIn(uint32_t nMode)
{
    return nMode == 2 || nMode == 3;
}

// The last digit tells a warning, 2, from an error, 4, and boot data lies 0x20 above the boot
// project: 0x92 becomes 0xB2.
OvxLogClass NotFoundClass(bool bBootData, bool bWarnOnly)
{
    if (bWarnOnly)
        return bBootData ? 0xB2 : 0x92;
    return bBootData ? 0xB4 : 0x94;
}

bool IsArchiveStep(uint32_t nInvokeId)
{
    return nInvokeId >= STEP_OPEN_WRITE && nInvokeId <= STEP_CLOSE_READ;
}

} // namespace

// Filters the confirmations of archive steps out of the normal flow and hands them to the thread
// that waits in RunArchiveStep. Other invoke ids, and commands other than read and write, go on to
// the watch server.
void COvxDeviceServerBaseR0::DispatchResponse(const OvxPeer& source, OvxCommand command, uint32_t nErrorCode,
                                              Bytes payload)
{
    const bool bWrite = command == OvxCommand::Write;
    if (!IsArchiveStep(source.nInvokeId) || (!bWrite && command != OvxCommand::Read))
        return COvxWatchServerR0::DispatchResponse(source, command, nErrorCode, payload);

    // A confirmation of the other command belongs to no step.
    if ((source.nInvokeId == STEP_READ) == bWrite)
        return;
    // Decoded here, because an open's result word is a handle, and no error may pass for one.
    ByteReader in(payload);
    // A write confirmation holds one result word; a read confirmation adds a length and that many
    // bytes. The reader is asked only once, after all reads, whether the payload was long enough.
    const uint32_t nWord = in.U32();
    const uint32_t nLength = bWrite ? 0 : in.U32();
    const Bytes data = in.Bytes(nLength);
    // An open confirmed with error code 0 and word 5 yields success and handle 5. The same word in
    // the confirmation of a close or a write is the error 5.
    const bool bOpen = source.nInvokeId == STEP_OPEN_WRITE || source.nInvokeId == STEP_OPEN_READ;
    OvxError result = OvxError(nWord);
    if (nErrorCode != 0)
        result = OvxError(nErrorCode);
    else if (!in.Ok())
        result = OvxError::InvalidSize;
    else if (bOpen)
        result = OvxError::None;
    // The return value can be ignored: a confirmation that nobody waits for, such as one that
    // comes after the timeout, is simply dropped.
    AcceptArchiveConfirmation(source, result, Failed(result) ? NO_HANDLE : nWord, data);
}

void COvxDeviceServerBaseR0::OnWriteControlIndication(const OvxPeer& source, OvxState state,
                                                      uint16_t nDeviceState, Bytes data)
{
    if (state != OvxState::SAVECFG && state != OvxState::LOADCFG)
        return COvxWatchServerR0::OnWriteControlIndication(source, state, nDeviceState, data);
    // The one under way keeps its requester, its handle and the shared event.
    if (m_bArchiveBusy.exchange(true))
        return void(SendWriteControlResponse(source, OvxError::Busy));
    // Both calls return only after the requester has been answered, so the busy flag covers the
    // whole exchange with the archive service.
    state == OvxState::SAVECFG ? SaveConfig(source) : LoadConfig(source);
    m_bArchiveBusy = false;
}

void COvxDeviceServerBaseR0::SaveConfig(const OvxPeer& source)
{
    // The requester is stored before the work starts, because FinishSaveConfig sends the answer to
    // it whatever the outcome.
    m_saveRequester = source.addr;
    m_nSaveInvokeId = source.nInvokeId;
    FinishSaveConfig(SavesIn(m_nArchiveMode) ? SaveRetainData() : OvxError::None);
}

void COvxDeviceServerBaseR0::LoadConfig(const OvxPeer& source)
{
    m_loadRequester = source.addr;
    m_nLoadInvokeId = source.nInvokeId;
    FinishLoadConfig(LoadsIn(m_nArchiveMode) ? LoadRetainData() : OvxError::None);
}

OvxError COvxDeviceServerBaseR0::SaveRetainData()
{
    // A null name selects m_serverName as the file. After a failed open there is nothing to close,
    // and FinishSaveConfig still clears the step and the event.
    OvxError result = OpenArchiveWrite(nullptr);
    if (Failed(result))
        return result;
    {
        // The inner scope destroys the archive before the file is closed, so whatever its
        // destructor does happens while the handle is still open.
        CBufferedArchive archive(&m_archiveStream, ARCHIVE_STORING, ARCHIVE_BUFFER_SIZE);
        result = SerializeRetainValue(archive);
        // The last chunk counts too, so it is not left to the destructor.
        archive.Flush();
        if (!Failed(result))
            result = archive.GetError();
    }
    // The file is closed even after a failed write, or the service would keep the handle open. The
    // earlier error then takes precedence over the one from closing.
    const OvxError closed = CloseArchiveWrite();
    return Failed(result) ? result : closed;
}

OvxError COvxDeviceServerBaseR0::LoadRetainData()
{
    // In mode 3 a missing file leaves the retain value as it was and LOADCFG succeeds; in mode 2
    // the requester gets NotFound.
    OvxError result = OpenArchiveRead(nullptr, true);
    if (result == OvxError::NotFound && m_nArchiveMode == MODE_WARN_MISSING)
    {
        km::LogText(&m_logSink, RETAIN_LOG_CLASS, "Retain Data not found (Error/WarningCode: 0x%x)",
                    uint32_t(result));
        return OvxError::None;
    }
    if (Failed(result))
    {
        km::LogText(&m_logSink, RETAIN_LOG_CLASS, "Retain Data not found (ErrorCode: 0x%x)",
                    uint32_t(result));
        return result;
    }
    {
        CBufferedArchive archive(&m_archiveStream, ARCHIVE_LOADING, ARCHIVE_BUFFER_SIZE);
        result = SerializeRetainValue(archive);
    }
    const OvxError closed = CloseArchiveRead();
    return Failed(result) ? result : closed;
}

OvxError COvxDeviceServerBaseR0::SerializeRetainValue(CArchive& archive)
{
    if (archive.IsStoring())
    {
        archive << RETAIN_DATA_VERSION << uint32_t(m_nRetainValue);
        return archive.GetError();
    }
    // Any version is accepted; a value only when all of it arrived.
    uint32_t nVersion = 0;
    // Both words are read into locals, so a file that ends early leaves m_nRetainValue untouched.
    uint32_t nValue = 0;
    archive >> nVersion >> nValue;
    if (Failed(archive.GetError()))
        return archive.GetError();
    // With 7 in force and 9 in the file, the previous value becomes 7 and the current one 9.
    m_nPreviousRetainValue = m_nRetainValue.exchange(nValue);
    return OvxError::None;
}

OvxError COvxDeviceServerBaseR0::BeginArchive(std::atomic<uint32_t>& step, uint32_t nOpenStep,
                                              const char* pFileName)
{
    // A nonzero step marks a transfer under way, from here until FinishArchive sets it back to 0.
    // The test and the store are two operations; m_bArchiveBusy lets only one control request at a
    // time get this far.
    if (step != 0)
        return OvxError::Busy;
    step = nOpenStep;
    char name[260];
    // A file called Dev gives the prefix followed by Dev_ARCHIVE_EVENT. A longer name is cut at
    // 259 characters and still ends in a zero.
    std::snprintf(name, sizeof name, "%s%s_ARCHIVE_EVENT", EVENT_NAME_PREFIX, pFileName);
    m_archiveEvent.emplace(name);
    if (m_archiveEvent->IsValid())
        return OvxError::None;
    m_archiveEvent.reset();
    return OvxError::NoMemory;
}

OvxError COvxDeviceServerBaseR0::OpenArchiveWrite(const char* pName)
{
    const char* pFile = pName ? pName : m_serverName;
    if (const OvxError error = BeginArchive(m_nWriteStep, STEP_OPEN_WRITE, pFile); Failed(error))
        return error;

    // The second offset is tried only when the first answers NO_HANDLE; an error ends the attempt
    // at once. If the first answers NO_HANDLE and the second 5, the file is open with handle 5.
    for (const uint32_t nOffset : {OFFSET_OPEN, OFFSET_OPEN_AGAIN})
    {
        const ArchiveWait step =
            RunArchiveStep(STEP_OPEN_WRITE, OvxCommand::Write, GROUP_OPEN_WRITE, nOffset, BytesOfText(pFile));
        if (Failed(step.result))
            return step.result;
        m_nWriteHandle = step.nWord;
        if (m_nWriteHandle != NO_HANDLE)
            return OvxError::None;
    }
    return OvxError::NotFound;
}

OvxError COvxDeviceServerBaseR0::CloseArchiveWrite()
{
    return CloseArchive(m_nWriteStep, STEP_CLOSE_WRITE, m_nWriteHandle);
}

void COvxDeviceServerBaseR0::FinishSaveConfig(OvxError result)
{
    FinishArchive(m_nWriteStep, m_saveRequester, m_nSaveInvokeId, result);
}

OvxError COvxDeviceServerBaseR0::CloseArchive(std::atomic<uint32_t>& step, uint32_t nCloseStep,
                                              uint32_t& nHandle)
{
    // From here on the step shows the closing, and it stays nonzero afterwards: only FinishArchive
    // frees the direction for another transfer.
    step = nCloseStep;
    // The handle serves as the index group, and an empty write to it asks for the close.
    const OvxError result = RunArchiveStep(nCloseStep, OvxCommand::Write, nHandle, OFFSET_HANDLE, {}).result;
    // A failed close leaves the handle in place until the next open replaces it.
    if (!Failed(result))
        nHandle = 0;
    return result;
}

void COvxDeviceServerBaseR0::FinishArchive(std::atomic<uint32_t>& step, NqlAddr& requester,
                                           uint32_t& nInvokeId, OvxError result)
{
    // The event goes before the step returns to 0, because 0 is what admits the next BeginArchive,
    // which creates an event of its own.
    m_archiveEvent.reset();
    step = 0;
    // Port 0 means that no control request is waiting for an answer. The requester is cleared
    // below, so one request gets one answer.
    if (requester.port != 0)
        SendWriteControlResponse({requester, nInvokeId}, result);
    requester = {};
    nInvokeId = 0;
}

OvxError COvxDeviceServerBaseR0::OpenArchiveRead(const char* pName, bool bBootData)
{
    const char* pFile = pName ? pName : m_serverName;
    if (const OvxError error = BeginArchive(m_nReadStep, STEP_OPEN_READ, pFile); Failed(error))
        return error;

    // Unlike writing, reading tries one offset only; the caller chooses between boot data and boot
    // project.
    const ArchiveWait step = RunArchiveStep(STEP_OPEN_READ, OvxCommand::Write, GROUP_OPEN_READ,
                                            bBootData ? OFFSET_OPEN : OFFSET_OPEN_AGAIN, BytesOfText(pFile));
    if (Failed(step.result))
        return step.result;
    // The whole word is compared before the flag bit is taken off, since NO_HANDLE is a value of
    // the complete word.
    if (step.nWord != NO_HANDLE)
    {
        // Later reads and the close use the handle as index group, so it must not carry the flag
        // bit, which is kept apart as 0 or 1.
        m_nReadHandle = step.nWord & ~READ_FLAG_BIT;
        m_nReadFlag = (step.nWord & READ_FLAG_BIT) ? 1 : 0;
        return OvxError::None;
    }
    m_nReadHandle = NO_HANDLE;
    km::LogText(&m_logSink, NotFoundClass(bBootData, m_nArchiveMode == MODE_WARN_MISSING),
                bBootData ? "Boot data not found (file: %s)" : "Boot project not found (file: %s)", pFile);
    return OvxError::NotFound;
}

OvxError COvxDeviceServerBaseR0::CloseArchiveRead()
{
    return CloseArchive(m_nReadStep, STEP_CLOSE_READ, m_nReadHandle);
}

void COvxDeviceServerBaseR0::FinishLoadConfig(OvxError result)
{
    FinishArchive(m_nReadStep, m_loadRequester, m_nLoadInvokeId, result);
}

HRESULT COvxDeviceServerBaseR0::WriteArchiveData(uint32_t, const void* pData, uint32_t nLength)
{
    m_nWriteStep = STEP_WRITE;
    // An empty write must not be sent: with the handle as group, the same offset and no data, it
    // would look like the request that closes the file.
    if (nLength == 0)
        return S_OK;
    if (!pData)
        return ToHResult(OvxError::LengthWithoutData);
    const Bytes data(static_cast<const uint8_t*>(pData), nLength);
    return ToHResult(
        RunArchiveStep(STEP_WRITE, OvxCommand::Write, m_nWriteHandle, OFFSET_HANDLE, data).result);
}

HRESULT COvxDeviceServerBaseR0::ReadArchiveData(uint32_t, void* pBuffer, uint32_t* pLength)
{
    m_nReadStep = STEP_READ;
    // A null buffer is accepted only together with a length of 0.
    if (!pLength || (!pBuffer && *pLength != 0))
        return E_POINTER;
    // The confirmation is copied straight into the caller's buffer. On return the length holds
    // what arrived: 8 when 16384 bytes were asked for and 8 came, 0 on failure.
    const MutableBytes room(static_cast<uint8_t*>(pBuffer), *pLength);
    const ArchiveWait step =
        RunArchiveStep(STEP_READ, OvxCommand::Read, m_nReadHandle, OFFSET_HANDLE, {}, *pLength, room);
    *pLength = Failed(step.result) ? 0 : step.nDelivered;
    return ToHResult(step.result);
}

// Sends one request to the archive service and blocks until its confirmation arrives or the time
// runs out. The confirmation comes in through DispatchResponse, which must therefore run in
// another thread than this one.
COvxDeviceServerBaseR0::ArchiveWait COvxDeviceServerBaseR0::RunArchiveStep(
    uint32_t nInvokeId, OvxCommand command, uint32_t nIndexGroup, uint32_t nIndexOffset, Bytes data,
    uint32_t nReadLength, MutableBytes room)
{
    // The event exists only between BeginArchive and FinishArchive, so a step outside a transfer
    // is refused here.
    if (!m_archiveEvent)
        return {.result = OvxError::InvalidState};
    // A signal left over from a step that timed out must not end this one's wait.
    m_archiveEvent->Reset();
    {
        // The wait is set up before the request is sent, because the confirmation may arrive
        // before the send call returns.
        const std::lock_guard guard(m_waitLock);
        m_wait = {.nInvokeId = nInvokeId, .room = room};
    }

    const OvxPeer service{{Port().GetNetId(), ARCHIVE_PORT}, nInvokeId};
    const OvxError sent = command == OvxCommand::Read
                              ? SendReadRequest(service, nIndexGroup, nIndexOffset, nReadLength)
                              : SendWriteRequest(service, nIndexGroup, nIndexOffset, data);
    // Another server of the same name shares the event, so a signal alone proves nothing.
    bool bConfirmed = false;
    // A signal without a confirmation leads to another wait with the full timeout.
    while (!Failed(sent) && !bConfirmed && m_archiveEvent->Wait(ARCHIVE_TIMEOUT_MS) == WaitResult::Signalled)
    {
        const std::lock_guard guard(m_waitLock);
        bConfirmed = m_wait.bConfirmed;
    }

    // From here on a confirmation finds nobody waiting, and writes nowhere.
    const std::lock_guard guard(m_waitLock);
    // Clearing the wait sets its invoke id to 0, which makes AcceptArchiveConfirmation refuse
    // latecomers, so the caller may reuse its buffer. A confirmation that slipped in just after
    // the timeout but before this lock still counts.
    ArchiveWait outcome = std::exchange(m_wait, {});
    if (Failed(sent))
        outcome.result = sent;
    else if (!outcome.bConfirmed)
        outcome.result = OvxError::Timeout;
    return outcome;
}

bool COvxDeviceServerBaseR0::AcceptArchiveConfirmation(const OvxPeer& source, OvxError result, uint32_t nWord,
                                                       Bytes data)
{
    const NqlAddr service{Port().GetNetId(), ARCHIVE_PORT};
    const std::lock_guard guard(m_waitLock);
    // Only the archive port of the server's own net id can confirm, only the step now waiting, and
    // only once.
    if (source.addr != service || m_wait.nInvokeId == 0 || source.nInvokeId != m_wait.nInvokeId ||
        m_wait.bConfirmed)
        return false;
    m_wait.bConfirmed = true;
    m_wait.result = result;
    m_wait.nWord = nWord;
    // More than was asked for is cut.
    const Bytes delivered = data.first(std::min(data.size(), m_wait.room.size()));
    // Copied under the lock, so the waiter cannot give the buffer back meanwhile. Of 12 bytes for
    // a room of 8, the first 8 are kept; a write step has no room and takes none.
    std::copy(delivered.begin(), delivered.end(), m_wait.room.begin());
    m_wait.nDelivered = uint32_t(delivered.size());
    // Signalled last, when the result, word and data are already in place for the waiter.
    if (m_archiveEvent)
        m_archiveEvent->Set();
    return true;
}

} // namespace km
