// The device server's construction, its log sink and its index group 0xF100.

#include "Ovx/watch/servers/DeviceServerBase.h"
#include "kmfilter/LoggerPorts.h"

#include "os/Registry.h"

#include <algorithm>
#include <cstring>

namespace km
{
namespace
{

constexpr int32_t SERVER_PORT_FLAGS = 0x0009;

enum LogMessageType : uint32_t
{
    TO_LOGGER = 0,
    TO_EVENT_LOGGER = 1,
    TO_EVENT_LOGGER_AND_LOGGER = 2,
    TO_RECORD_LOGGER = 3,
    TO_RECORD_LOGGER_AND_LOGGER = 4,
};

constexpr uint32_t EVENT_LOGGER_GROUP = 2;
constexpr uint32_t RECORD_LOGGER_GROUP = 100;
constexpr uint32_t RECORD_LOGGER_OFFSET = 810;

/// The fixed part of a message to the event logger; the argument types and data follow.
constexpr size_t EVENT_MESSAGE_HEAD = 78;
constexpr size_t FORMATTER_NAME_SIZE = 32;
constexpr char EVENT_FORMATTER[] = "KmEventFormatter.KmXmlFormatter";
constexpr char TEXT_ARGUMENT_TYPES[] = "%s%s";
constexpr uint8_t EVENT_FLAG_BASE = 0x01;
constexpr uint8_t EVENT_FLAG_LOG = 0x40;
constexpr uint8_t EVENT_FLAG_ALERT = 0x80;
constexpr uint8_t EVENT_MESSAGE_KIND = 3;
constexpr uint8_t FORM_EVENT = 0;
constexpr uint8_t FORM_TEXT = 1;

constexpr OvxLogClass VERSION_LOG_CLASS = 0x34;

uint32_t SeverityOf(OvxLogClass nClass)
{
    if (nClass & LOG_GRADE_ERROR)
        return 7;
    if (nClass & LOG_GRADE_WARNING)
        return 6;
    return (nClass & LOG_GRADE_HINT) ? 3 : 0;
}

uint8_t EventFlagsOf(OvxLogClass nClass)
{
    uint8_t nFlags = EVENT_FLAG_BASE;
    if (nClass & LOG_FLAG_LOG)
        nFlags |= EVENT_FLAG_LOG;
    if (nClass & LOG_FLAG_ALERT)
        nFlags |= EVENT_FLAG_ALERT;
    return nFlags;
}

/// Orders versions by major, then minor, then build.
uint32_t VersionRank(const OvxVersion& version)
{
    return uint32_t(version.nMajor) << 24 | uint32_t(version.nMinor) << 16 | version.nBuild;
}

/// The record's first argument, a text with its NUL, when it is one.
std::string_view TextOf(const COvxLogRecord& record)
{
    const Bytes args = record.GetArgData();
    const auto* pText = reinterpret_cast<const char*>(args.data());
    return {pText, strnlen(pText, args.size())};
}

/// The length of the message that `WriteEventMessage` builds.
size_t EventMessageSize(const COvxLogRecord& record, std::string_view serverName)
{
    const bool bText = (record.GetHeader().logClass & LOG_FLAG_PLAIN_TEXT) != 0;
    return EVENT_MESSAGE_HEAD + record.GetSize() +
           (bText ? std::strlen(TEXT_ARGUMENT_TYPES) + serverName.size() + 1
                  : std::strlen(record.GetArgTypes()) + 1);
}

/// Writes the event logger's message into a zeroed buffer of `EventMessageSize` bytes.
void WriteEventMessage(MutableBytes message, const COvxLogRecord& record, std::string_view serverName,
                       uint16_t nOwnPort, TimeFile100ns time)
{
    const OvxLogData& header = record.GetHeader();
    const bool bText = (header.logClass & LOG_FLAG_PLAIN_TEXT) != 0;
    ByteWriter out(message);
    out.U32(1).U64(time).U32(header.eventId ? header.eventId : 1);
    out.U8(EventFlagsOf(header.logClass)).U8(EVENT_MESSAGE_KIND).U8(bText ? FORM_TEXT : FORM_EVENT);
    out.Reserve(9);
    out.U32(nOwnPort);
    out.Reserve(12);
    const Bytes formatter = bText ? Bytes{} : BytesOfText(EVENT_FORMATTER);
    out.Bytes(formatter).Reserve(FORMATTER_NAME_SIZE - formatter.size());

    const Bytes args = record.GetArgData();
    if (bText)
    {
        out.U16(uint16_t(std::strlen(TEXT_ARGUMENT_TYPES))).Bytes(BytesOfText(TEXT_ARGUMENT_TYPES));
        const std::string_view text = TextOf(record);
        out.Bytes(BytesOfText(text)).U8(0).Bytes(BytesOfText(serverName)).U8(0);
        // What follows the text in the record, then zeros up to the record's size.
        out.Bytes(args.subspan(std::min(args.size(), text.size() + 1)));
    }
    else
    {
        const std::string_view types = record.GetArgTypes();
        out.U16(uint16_t(types.size() + 1)).Bytes(BytesOfText(types)).U8(0).Bytes(args);
    }
}

} // namespace

COvxDeviceServerBaseR0::COvxDeviceServerBaseR0(uint16_t nPort, const char* pName, int32_t nPortKind,
                                               int32_t nPortFlags)
    : ServerFrame(nPort, pName, nPortKind, nPortFlags | SERVER_PORT_FLAGS),
      m_nLogMessageType(ReadSystemSetting(u"LogMessageType"))
{
    if (pName)
        std::strncpy(m_serverName, pName, SERVER_NAME_LENGTH);
    // The device is the module, and answers with its version.
    m_version = {MODULE_VERSION[0], MODULE_VERSION[1], MODULE_VERSION[2]};
}

COvxDeviceServerBaseR0::~COvxDeviceServerBaseR0()
{
    // No packet may reach the server while it goes; the table stays for the pools that go back.
    CNqlWorkerPortR0::LeaveRouter();
    CNqlWorkerPortR0::EndWorkerThread();
    DeleteHandlerMaps();
    COvxWatchServerR0::ResetSymbolData();
}

OvxError COvxDeviceServerBaseR0::LogText(uint32_t nClass, const char* pFormat, va_list args)
{
    return LogTextV(&m_logSink, nClass, pFormat, args);
}

OvxError COvxDeviceServerBaseR0::LogEvent(uint32_t nClass, uint32_t nEventId, const char* pFormat,
                                          va_list args)
{
    return LogEventV(&m_logSink, nClass, nEventId, pFormat, args);
}

OvxError COvxDeviceServerBaseR0::WriteLogRecord(COvxLogRecord& record)
{
    if (m_nLogBusy != 0)
        return OvxError::Busy;
    ++m_nLogCount;
    OvxError answer = OvxError::None;
    const NqlNetId ownNetId = Port().GetNetId();

    const uint32_t nType = m_nLogMessageType;
    if (nType == TO_EVENT_LOGGER || nType == TO_EVENT_LOGGER_AND_LOGGER)
        answer = SendEventLoggerMessage(record);
    if (nType == TO_RECORD_LOGGER || nType == TO_RECORD_LOGGER_AND_LOGGER)
    {
        record.SetSender(Port().GetName());
        record.SetTime(QueryCurrentTime());
        // The record logger's answer is not the caller's concern.
        SendWriteRequest({{ownNetId, RECORD_LOGGER_PORT}, 0}, RECORD_LOGGER_GROUP, RECORD_LOGGER_OFFSET,
                         record.GetData());
    }
    if (nType == TO_LOGGER || nType == TO_EVENT_LOGGER_AND_LOGGER || nType == TO_RECORD_LOGGER_AND_LOGGER)
    {
        record.SetSender(m_serverName);
        record.SetTime(QueryCurrentTime());
        answer = SendDeviceNotificationRequest({{ownNetId, LOGGER_PORT}, 0}, record.GetData());
    }
    return answer;
}

OvxError COvxDeviceServerBaseR0::SendEventLoggerMessage(const COvxLogRecord& record)
{
    const size_t nSize = EventMessageSize(record, m_serverName);
    void* pBuffer = AllocDataBuffer(uint32_t(nSize));
    // Without memory this message is skipped, and the others still go.
    if (!pBuffer)
        return OvxError::None;
    const MutableBytes message(static_cast<uint8_t*>(pBuffer), nSize);
    std::fill(message.begin(), message.end(), uint8_t(0));
    WriteEventMessage(message, record, m_serverName, Port().GetPort(), QueryCurrentTime());
    const OvxPeer eventLogger{{Port().GetNetId(), EVENT_LOGGER_PORT}, EVENT_LOGGER_INVOKE_ID};
    const OvxError result =
        SendWriteRequest(eventLogger, EVENT_LOGGER_GROUP, SeverityOf(record.GetHeader().logClass), message);
    FreeDataBuffer(pBuffer);
    return result;
}

void COvxDeviceServerBaseR0::OnWriteIndication(const OvxPeer& source, uint32_t nIndexGroup,
                                               uint32_t nIndexOffset, Bytes data)
{
    if (ServeByHandler(source, OvxCommand::Write, nIndexGroup, nIndexOffset, 0, data))
        return;
    if (nIndexGroup != RETAIN_GROUP ||
        (nIndexOffset != RETAIN_VALUE_OFFSET && nIndexOffset != VERSION_CHECK_OFFSET))
        return COvxWatchServerR0::OnWriteIndication(source, nIndexGroup, nIndexOffset, data);

    if (data.size() != sizeof(uint32_t))
        return void(SendWriteResponse(source, OvxError::InvalidSize));
    if (nIndexOffset == VERSION_CHECK_OFFSET)
        return CheckVersion(source, data);
    m_nRetainValue = ByteReader(data).U32();
    SendWriteResponse(source, OvxError::None);
}

void COvxDeviceServerBaseR0::CheckVersion(const OvxPeer& source, Bytes data)
{
    ByteReader in(data);
    OvxVersion required{};
    required.nMajor = in.U8();
    required.nMinor = in.U8();
    required.nBuild = in.U16();
    if (VersionRank(m_version) >= VersionRank(required))
        return void(SendWriteResponse(source, OvxError::None));
    km::LogText(&m_logSink, VERSION_LOG_CLASS,
                "Invalid server version (%d.%d.%d required and %d.%d.%d found)", required.nMajor,
                required.nMinor, required.nBuild, m_version.nMajor, m_version.nMinor, m_version.nBuild);
    SendWriteResponse(source, OvxError::Incompatible);
}

void COvxDeviceServerBaseR0::OnReadIndication(const OvxPeer& source, uint32_t nIndexGroup,
                                              uint32_t nIndexOffset, uint32_t nLength)
{
    if (ServeByHandler(source, OvxCommand::Read, nIndexGroup, nIndexOffset, nLength, {}))
        return;
    if (nIndexGroup != RETAIN_GROUP || nIndexOffset != RETAIN_VALUE_OFFSET)
        return COvxWatchServerR0::OnReadIndication(source, nIndexGroup, nIndexOffset, nLength);
    if (nLength != sizeof(uint32_t))
        return void(SendReadResponse(source, OvxError::InvalidSize, {}));
    const uint32_t nValue = m_nRetainValue;
    SendReadResponse(source, OvxError::None, BytesOf(nValue));
}

} // namespace km
