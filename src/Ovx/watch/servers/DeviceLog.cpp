/*
 * Sends a log record to the targets that the LogMessageType setting selects: the logger, the event
 * logger, the record logger, or the logger together with one of the other two. WriteLogRecord
 * stamps the record itself for the logger and the record logger, while SendEventLoggerMessage
 * repacks it into a separate binary message. EventMessageSize measures that message and
 * WriteEventMessage fills it, so the two have to change together.
 */
#include "Ovx/watch/servers/DeviceLog.h"

#include "kmfilter/LoggerPorts.h"
#include "os/Registry.h"

#include <algorithm>
#include <cstring>

namespace km
{
namespace
{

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
// The 31 characters of EVENT_FORMATTER leave one byte of this field. A name longer than 32 would
// make the unsigned subtraction in WriteEventMessage wrap round.
constexpr size_t FORMATTER_NAME_SIZE = 32;
constexpr char EVENT_FORMATTER[] = "KmEventFormatter.KmXmlFormatter";
constexpr char TEXT_ARGUMENT_TYPES[] = "%s%s";
constexpr uint8_t EVENT_FLAG_BASE = 0x01;
constexpr uint8_t EVENT_FLAG_LOG = 0x40;
constexpr uint8_t EVENT_FLAG_ALERT = 0x80;
constexpr uint8_t EVENT_MESSAGE_KIND = 3;
constexpr uint8_t FORM_EVENT = 0;
constexpr uint8_t FORM_TEXT = 1;

// The highest grade wins: a class with both the error and the warning bit gives 7. The value goes
// out as the index offset of the event logger's request.
uint32_t SeverityOf(OvxLogClass nClass)
{
    if (nClass & LOG_GRADE_ERROR)
        return 7;
    if (nClass & LOG_GRADE_WARNING)
        return 6;
    return (nClass & LOG_GRADE_HINT) ? 3 : 0;
}

// A class with only the log flag gives 0x41, one with both flags 0xC1, and one with neither 0x01.
uint8_t EventFlagsOf(OvxLogClass nClass)
{
    uint8_t nFlags = EVENT_FLAG_BASE;
    if (nClass & LOG_FLAG_LOG)
        nFlags |= EVENT_FLAG_LOG;
    if (nClass & LOG_FLAG_ALERT)
        nFlags |= EVENT_FLAG_ALERT;
    return nFlags;
}

/// The record's first argument, a text with its NUL, when it is one.
std::string_view TextOf(const COvxLogRecord& record)
{
    // The search for the NUL stops at the end of the arguments, so a text without one takes them
    // all.
    const Bytes args = record.GetArgData();
    const auto* pText = reinterpret_cast<const char*>(args.data());
    return {pText, strnlen(pText, args.size())};
}

/// The length of the message that `WriteEventMessage` builds.
size_t EventMessageSize(const COvxLogRecord& record, std::string_view serverName)
{
    const bool bText = (record.GetHeader().logClass & LOG_FLAG_PLAIN_TEXT) != 0;
    // With a server name of 6 characters, a plain text needs 78 + 4 + 6 + 1 = 89 bytes besides the
    // record's size; an event with the types "%d" needs 78 + 2 + 1 = 81.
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
    // The fields through the formatter name take 4 + 8 + 4 + 3 + 9 + 4 + 12 + 32 = 76 bytes, and
    // the two-byte length of the types completes EVENT_MESSAGE_HEAD. An event id of 0 goes out as
    // 1.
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
        // The length here is 4 and no NUL follows the types, whereas the other branch counts and
        // writes one. The record's text fills the first "%s" and the server name the second.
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

DeviceLog::DeviceLog(DeviceFrame& frame, const char* pServerName)
    : m_frame(frame), m_pServerName(pServerName), m_nLogMessageType(ReadSystemSetting(u"LogMessageType"))
{
}

OvxError DeviceLog::WriteLogRecord(COvxLogRecord& record)
{
    // A refused record is neither counted nor stamped.
    if (m_nLogBusy != 0)
        return OvxError::Busy;
    ++m_nLogCount;
    OvxError answer = OvxError::None;
    CNqlWorkerPortR0& port = m_frame.Port();
    const NqlNetId ownNetId = port.GetNetId();

    const uint32_t nType = m_nLogMessageType;
    // With two targets, the logger comes last and its answer replaces the event logger's. A type
    // above 4 sends nothing and answers None.
    if (nType == TO_EVENT_LOGGER || nType == TO_EVENT_LOGGER_AND_LOGGER)
        answer = SendEventLoggerMessage(record);
    if (nType == TO_RECORD_LOGGER || nType == TO_RECORD_LOGGER_AND_LOGGER)
    {
        // The record logger gets the port's name as sender and the logger the server's name, so
        // each branch stamps the shared record just before its own send.
        record.SetSender(port.GetName());
        record.SetTime(m_frame.QueryCurrentTime());
        // The record logger's answer is not the caller's concern.
        m_frame.SendWriteRequest({{ownNetId, RECORD_LOGGER_PORT}, 0}, RECORD_LOGGER_GROUP,
                                 RECORD_LOGGER_OFFSET, record.GetData());
    }
    if (nType == TO_LOGGER || nType == TO_EVENT_LOGGER_AND_LOGGER || nType == TO_RECORD_LOGGER_AND_LOGGER)
    {
        record.SetSender(m_pServerName);
        record.SetTime(m_frame.QueryCurrentTime());
        answer = m_frame.SendDeviceNotificationRequest({{ownNetId, LOGGER_PORT}, 0}, record.GetData());
    }
    return answer;
}

OvxError DeviceLog::SendEventLoggerMessage(const COvxLogRecord& record)
{
    const size_t nSize = EventMessageSize(record, m_pServerName);
    void* pBuffer = m_frame.AllocDataBuffer(uint32_t(nSize));
    // Without memory this message is skipped, and the others still go.
    if (!pBuffer)
        return OvxError::None;
    const MutableBytes message(static_cast<uint8_t*>(pBuffer), nSize);
    // Zeroed first, because WriteEventMessage relies on it for the reserved gaps and for the tail
    // that the arguments do not fill.
    std::fill(message.begin(), message.end(), uint8_t(0));
    CNqlWorkerPortR0& port = m_frame.Port();
    WriteEventMessage(message, record, m_pServerName, port.GetPort(), m_frame.QueryCurrentTime());
    const OvxPeer eventLogger{{port.GetNetId(), EVENT_LOGGER_PORT}, EVENT_LOGGER_INVOKE_ID};
    const OvxError result = m_frame.SendWriteRequest(eventLogger, EVENT_LOGGER_GROUP,
                                                     SeverityOf(record.GetHeader().logClass), message);
    // The result is held back until here, so the buffer is freed after a failed send too.
    m_frame.FreeDataBuffer(pBuffer);
    return result;
}

} // namespace km
