#include "host/LoggerPorts.h"

#include "Ovx/Bytes.h"
#include "kmfilter/Ovx.h"

#include <algorithm>

namespace km::host
{
namespace
{

constexpr uint16_t PORTS[] = {LoggerPorts::LOGGER, LoggerPorts::EVENT_LOGGER, LoggerPorts::RECORD_LOGGER};

// The layout of a log record: zeros, the time, zeros, the length of the arguments, the class, the sender, the
// event id, and the arguments in what is left of 304 bytes.
constexpr size_t ZERO_HEAD = 4;
constexpr size_t ZERO_MIDDLE = 8;
constexpr size_t SENDER_SIZE = 16;
constexpr uint32_t MAX_ARG_LENGTH = 254;

} // namespace

std::optional<LogRecordFields> LogRecordFields::Decode(Bytes record)
{
    ByteReader in(record);
    LogRecordFields fields{};
    in.Bytes(ZERO_HEAD);
    fields.nTime = in.U64();
    in.Bytes(ZERO_MIDDLE);
    const uint32_t nArgLength = in.U32();
    fields.nLogClass = in.U32();
    const std::string_view sender = TextOf(in.Bytes(SENDER_SIZE));
    fields.sender = sender.substr(0, sender.find('\0'));
    fields.nEventId = in.U32();
    const Bytes arguments = in.Bytes(nArgLength);
    // A record ends with a zero byte behind its arguments.
    if (!in.Ok() || nArgLength > MAX_ARG_LENGTH || in.Rest().empty())
        return std::nullopt;
    fields.arguments.assign(arguments.begin(), arguments.end());
    return fields;
}

LoggerPorts::LoggerPorts(Router& router) : m_router(router)
{
    for (const uint16_t nPort : PORTS)
        m_router.Bind({Router::NET_ID, nPort}, {this, Receive, {}});
}

LoggerPorts::~LoggerPorts()
{
    for (const uint16_t nPort : PORTS)
        m_router.Unbind({Router::NET_ID, nPort});
}

std::vector<LoggedMessage> LoggerPorts::Messages() const
{
    const std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<LoggedMessage> LoggerPorts::MessagesAt(uint16_t nPort) const
{
    std::vector<LoggedMessage> messages = Messages();
    std::erase_if(messages,
                  [&](const LoggedMessage& message) { return message.header.target.port != nPort; });
    return messages;
}

bool LoggerPorts::AwaitCount(size_t nCount, std::chrono::milliseconds patience) const
{
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, patience, [&] { return m_messages.size() >= nCount; });
}

void LoggerPorts::Receive(void* pPorts, NqlHeader* pPacket)
{
    auto& self = *static_cast<LoggerPorts*>(pPorts);
    OvxError result = OvxError::None;
    std::optional<LoggedMessage> message = Read(*pPacket, result);
    if (message && OvxCommand(pPacket->commandId) == OvxCommand::Write)
        self.m_router.SendResponse(*pPacket, BytesOf(result));
    self.m_router.FreePacket(pPacket, nullptr);
    if (!message)
        return;

    const std::lock_guard lock(self.m_mutex);
    self.m_messages.push_back(std::move(*message));
    self.m_arrived.notify_all();
}

std::optional<LoggedMessage> LoggerPorts::Read(const NqlHeader& packet, OvxError& result)
{
    const auto command = OvxCommand(packet.commandId);
    const bool bRequest =
        (packet.stateFlags & (NQL_FLAG_OVX_COMMAND | NQL_FLAG_RESPONSE)) == NQL_FLAG_OVX_COMMAND;
    if (!bRequest || (command != OvxCommand::DeviceNotification && command != OvxCommand::Write))
        return std::nullopt;

    ByteReader in(DataOf(packet));
    LoggedMessage message{packet, 0, 0, {}, std::nullopt};
    if (command == OvxCommand::Write)
    {
        message.nIndexGroup = in.U32();
        message.nIndexOffset = in.U32();
    }
    const Bytes data = in.Bytes(in.U32());
    result = in.Ok() ? OvxError::None : OvxError::InvalidSize;
    message.data.assign(data.begin(), data.end());
    // What the event logger receives is a message of another layout.
    if (in.Ok() && packet.target.port != EVENT_LOGGER)
        message.record = LogRecordFields::Decode(data);
    return message;
}

} // namespace km::host
