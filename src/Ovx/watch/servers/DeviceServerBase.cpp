// The device server's construction, its index group 0xF100 and port commands, and the requests that it hands
// to its parts.

#include "Ovx/watch/servers/DeviceServerBase.h"

#include "os/QueryInterface.h"
#include "os/Registry.h"

#include <cstring>

namespace km
{
namespace
{

// Added to whatever port flags a derived class passes in.
constexpr int32_t SERVER_PORT_FLAGS = 0x0009;
constexpr uint32_t RETAIN_DATA_VERSION = 1;
constexpr OvxLogClass VERSION_LOG_CLASS = 0x34;

/// Orders versions by major, then minor, then build.
uint32_t VersionRank(const OvxVersion& version)
{
    // Major and minor take 8 bits each and the build 16, so the parts do not overlap and the words
    // compare as versions do: 2.1.5 gives 0x02010005, which is above 0x02000384 for 2.0.900.
    return uint32_t(version.nMajor) << 24 | uint32_t(version.nMinor) << 16 | version.nBuild;
}

} // namespace

COvxDeviceServerBaseR0::COvxDeviceServerBaseR0(uint16_t nPort, const char* pName, int32_t nPortKind,
                                               int32_t nPortFlags)
    : ServerFrame(nPort, pName, nPortKind, nPortFlags | SERVER_PORT_FLAGS)
{
    // strncpy writes no terminator when the name fills SERVER_NAME_LENGTH, so m_serverName must
    // have a zero character after that length.
    if (pName)
        std::strncpy(m_serverName, pName, SERVER_NAME_LENGTH);
    // The device is the module, and answers with its version.
    m_version = {MODULE_VERSION[0], MODULE_VERSION[1], MODULE_VERSION[2]};
}

COvxDeviceServerBaseR0::~COvxDeviceServerBaseR0()
{
    // No packet may reach the server while it goes; the table stays for the pools that go back.
    CNqlWorkerPortR0::LeaveRouter();
    // The worker ends before the handler maps and the symbol data go, since a packet still being
    // served may use them. COvxDeviceServerR0 has already left the router and ended the worker in
    // its own destructor, so both calls must tolerate a second time.
    CNqlWorkerPortR0::EndWorkerThread();
    DeleteHandlerMaps();
    COvxWatchServerR0::ResetSymbolData();
}

OvxError COvxDeviceServerBaseR0::LogText(uint32_t nClass, const char* pFormat, va_list args)
{
    return LogTextV(&m_log, nClass, pFormat, args);
}

OvxError COvxDeviceServerBaseR0::LogEvent(uint32_t nClass, uint32_t nEventId, const char* pFormat,
                                          va_list args)
{
    return LogEventV(&m_log, nClass, nEventId, pFormat, args);
}

OvxError COvxDeviceServerBaseR0::SerializeRetainValue(CArchive& archive)
{
    // Both directions use the same order, version first and then value; changing it would make
    // saved data unreadable.
    if (archive.IsStoring())
    {
        archive << RETAIN_DATA_VERSION << uint32_t(m_nRetainValue);
        return archive.GetError();
    }
    // Any version is accepted; a value only when all of it arrived.
    uint32_t nVersion = 0;
    uint32_t nValue = 0;
    archive >> nVersion >> nValue;
    if (Failed(archive.GetError()))
        return archive.GetError();
    // The exchange swaps old and new in one step. A value written by a packet at the same moment
    // either becomes the previous value or replaces the loaded one, and is not lost unnoticed
    // between a read and a store.
    m_nPreviousRetainValue = m_nRetainValue.exchange(nValue);
    return OvxError::None;
}

HRESULT COvxDeviceServerBaseR0::AllocBuffer(uint32_t nSize, void** ppOut)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = AllocDataBuffer(nSize);
    // On failure the caller gets a null pointer along with the error.
    return *ppOut ? S_OK : ToHResult(OvxError::NoMemory);
}

HRESULT COvxDeviceServerBaseR0::FreeBuffer(void* pBuffer)
{
    FreeDataBuffer(pBuffer);
    return S_OK;
}

HRESULT COvxDeviceServerBaseR0::QueryServerInterface(const GUID* pIid, void** ppOut)
{
    // The offered interfaces belong to separate parts of the server. The root interface is tied to
    // m_server, so asking for it here yields the same pointer each time.
    return AnswerQuery(pIid, ppOut,
                       {{IFrameworkRoot::IID, &m_server},
                        Offer<IOvxServer>(&m_server),
                        Offer<IOvxServerLookup>(&m_serverLookup),
                        Offer<IArchiveStream>(&m_archiveStream),
                        Offer<IOvxResponder>(&m_responder),
                        Offer<IOvxTimedRequester>(&m_timedRequester),
                        Offer<IOvxRequesterFrom>(&m_requesterFrom)});
}

void COvxDeviceServerBaseR0::OnWriteControlIndication(const OvxPeer& source, OvxState state,
                                                      uint16_t nDeviceState, Bytes data)
{
    // Only the two archive states are handled here; real state changes stay with the watch server.
    if (state != OvxState::SAVECFG && state != OvxState::LOADCFG)
        return COvxWatchServerR0::OnWriteControlIndication(source, state, nDeviceState, data);
    m_archive.Serve(source, state);
}

void COvxDeviceServerBaseR0::OnWriteIndication(const OvxPeer& source, uint32_t nIndexGroup,
                                               uint32_t nIndexOffset, Bytes data)
{
    // Handlers are asked first, so one that serves this group and offset takes precedence over the
    // retain value and the version check.
    if (m_handlers.Serve(source, OvxCommand::Write, nIndexGroup, nIndexOffset, 0, data))
        return;
    if (nIndexGroup != RETAIN_GROUP ||
        (nIndexOffset != RETAIN_VALUE_OFFSET && nIndexOffset != VERSION_CHECK_OFFSET))
        return COvxWatchServerR0::OnWriteIndication(source, nIndexGroup, nIndexOffset, data);

    // Both offsets take exactly four bytes: the retain value as one word, or a version as one byte
    // each for major and minor and two for the build.
    if (data.size() != sizeof(uint32_t))
        return void(SendWriteResponse(source, OvxError::InvalidSize));
    if (nIndexOffset == VERSION_CHECK_OFFSET)
        return CheckVersion(source, data);
    m_nRetainValue = ByteReader(data).U32();
    SendWriteResponse(source, OvxError::None);
}

void COvxDeviceServerBaseR0::CheckVersion(const OvxPeer& source, Bytes data)
{
    // OnWriteIndication has already checked for four bytes, so these reads cannot run short.
    ByteReader in(data);
    OvxVersion required{};
    required.nMajor = in.U8();
    required.nMinor = in.U8();
    required.nBuild = in.U16();
    // An equal version is enough: a server at 3.1.10 satisfies 3.1.10 and 3.0.500, but not 3.1.11.
    if (VersionRank(m_version) >= VersionRank(required))
        return void(SendWriteResponse(source, OvxError::None));
    km::LogText(&m_log, VERSION_LOG_CLASS, "Invalid server version (%d.%d.%d required and %d.%d.%d found)",
                required.nMajor, required.nMinor, required.nBuild, m_version.nMajor, m_version.nMinor,
                m_version.nBuild);
    SendWriteResponse(source, OvxError::Incompatible);
}

void COvxDeviceServerBaseR0::OnReadIndication(const OvxPeer& source, uint32_t nIndexGroup,
                                              uint32_t nIndexOffset, uint32_t nLength)
{
    if (m_handlers.Serve(source, OvxCommand::Read, nIndexGroup, nIndexOffset, nLength, {}))
        return;
    // Only the retain value can be read here. The version check offset is for writing, and a read
    // of it goes on to the watch server.
    if (nIndexGroup != RETAIN_GROUP || nIndexOffset != RETAIN_VALUE_OFFSET)
        return COvxWatchServerR0::OnReadIndication(source, nIndexGroup, nIndexOffset, nLength);
    if (nLength != sizeof(uint32_t))
        return void(SendReadResponse(source, OvxError::InvalidSize, {}));
    // The atomic is read once into a plain word, whose bytes make up the answer.
    const uint32_t nValue = m_nRetainValue;
    SendReadResponse(source, OvxError::None, BytesOf(nValue));
}

void COvxDeviceServerBaseR0::OnReadWriteIndication(const OvxPeer& source, uint32_t nIndexGroup,
                                                   uint32_t nIndexOffset, uint32_t nReadLength, Bytes data)
{
    // What no handler takes goes to ServerFrame, whereas plain reads and writes fall back to the
    // watch server.
    if (!m_handlers.Serve(source, OvxCommand::ReadWrite, nIndexGroup, nIndexOffset, nReadLength, data))
        ServerFrame::OnReadWriteIndication(source, nIndexGroup, nIndexOffset, nReadLength, data);
}

void COvxDeviceServerBaseR0::DispatchResponse(const OvxPeer& source, OvxCommand command, uint32_t nErrorCode,
                                              Bytes payload)
{
    // The archive sees each response first; one that it takes goes no further, so its steps do not
    // reach the confirmation methods below.
    if (!m_archive.TakeResponse(source, command, nErrorCode, payload))
        COvxWatchServerR0::DispatchResponse(source, command, nErrorCode, payload);
}

void COvxDeviceServerBaseR0::OnWriteConfirmation(const OvxPeer& source, OvxError result)
{
    // A handler's own confirmation is matched before the invoke id is compared. The event logger's
    // confirmations, with id 0x2001, end here because nobody waits for them.
    if (m_handlers.Confirm(source, OvxCommand::Write, result, {}) ||
        source.nInvokeId == DeviceLog::EVENT_LOGGER_INVOKE_ID)
        return;
    COvxWatchServerR0::OnWriteConfirmation(source, result);
}

void COvxDeviceServerBaseR0::OnReadConfirmation(const OvxPeer& source, OvxError result, Bytes data)
{
    // A confirmation that no handler recognises belongs to the watch server.
    if (!m_handlers.Confirm(source, OvxCommand::Read, result, data))
        COvxWatchServerR0::OnReadConfirmation(source, result, data);
}

void COvxDeviceServerBaseR0::OnReadWriteConfirmation(const OvxPeer& source, OvxError result, Bytes data)
{
    if (!m_handlers.Confirm(source, OvxCommand::ReadWrite, result, data))
        COvxWatchServerR0::OnReadWriteConfirmation(source, result, data);
}

void COvxDeviceServerBaseR0::HandlePacket(NqlHeader* pPacket)
{
    switch (pPacket->commandId)
    {
    case COMMAND_SYMBOL_VERSION:
        // The sender's port and the invoke id are all that is used of this packet, and no reply is
        // sent from here. It is ignored if it is a response, if the class stores no symbol
        // versions or if persisting is off.
        if (!IsResponse(pPacket) && StoresSymbolVersions() && OsPersistEnabled())
            StoreSymbolVersion(pPacket->source.port, pPacket->invokeId);
        return;
    case COMMAND_ARCHIVE_MODE:
    case COMMAND_RETAIN_VALUE:
        return TakePortCommand(*pPacket);
    default:
        return CNqlWorkerPortR0::HandlePacket(pPacket);
    }
}

void COvxDeviceServerBaseR0::TakePortCommand(const NqlHeader& packet)
{
    // An answer to such a command, from a peer of the same kind, is no command.
    if (IsResponse(&packet))
        return;
    // A payload of any other length changes neither the archive mode nor the retain value, and is
    // answered with NQL_ERROR_DATA_LENGTH.
    const bool bTaken = packet.dataLength == sizeof(uint32_t);
    if (bTaken && packet.commandId == COMMAND_ARCHIVE_MODE)
        m_archive.SetMode(ByteReader(DataOf(packet)).U32());
    else if (bTaken)
        m_nRetainValue = ByteReader(DataOf(packet)).U32();
    // The reply is a copy cut down to the header, so the value is not echoed. If no memory is left
    // for it, the command has still taken effect but the sender hears nothing.
    if (PacketPtr reply = CopyPacketResized(&packet, sizeof(NqlHeader)))
        ReplyWithError(std::move(reply), bTaken ? 0 : NQL_ERROR_DATA_LENGTH);
}

} // namespace km
