#pragma once

#include "host/Router.h"
#include "kmfilter/LoggerPorts.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace km::host
{

/// The fields of a log record of 304 bytes at the most, as a module's log sink sends it.
struct LogRecordFields
{
    uint64_t nTime;
    uint32_t nLogClass;
    std::string sender; ///< Up to the first zero, 16 characters at the most.
    uint32_t nEventId;
    std::vector<uint8_t> arguments;

    /// Nothing when the bytes are too few for the header or for the arguments that it announces.
    static std::optional<LogRecordFields> Decode(Bytes record);
};

/// A message that one of the logger ports received: a DeviceNotification whose data are a log record, or a
/// Write request.
struct LoggedMessage
{
    NqlHeader header;     ///< Its target port tells which logger got it.
    uint32_t nIndexGroup; ///< Of a Write request; 0 for a notification.
    uint32_t nIndexOffset;
    std::vector<uint8_t> data; ///< The data that the payload carries, without their length.
    std::optional<LogRecordFields> record;
};

/// The runtime's logger ports on the router's own net id: the logger (100), the event logger (110) and the
/// record logger (131). They keep what they receive, in the order of arrival. A Write request is answered
/// with its result; notifications are not answered. Any thread may use them.
class LoggerPorts
{
public:
    static constexpr uint16_t LOGGER = LOGGER_PORT;
    static constexpr uint16_t EVENT_LOGGER = EVENT_LOGGER_PORT;
    static constexpr uint16_t RECORD_LOGGER = RECORD_LOGGER_PORT;

    explicit LoggerPorts(Router& router);
    LoggerPorts(const LoggerPorts&) = delete;
    LoggerPorts& operator=(const LoggerPorts&) = delete;
    ~LoggerPorts();

    /// All messages so far, oldest first.
    std::vector<LoggedMessage> Messages() const;
    /// Those of one port.
    std::vector<LoggedMessage> MessagesAt(uint16_t nPort) const;
    /// Waits until `nCount` messages have arrived in all; false when they stay away.
    bool AwaitCount(size_t nCount, std::chrono::milliseconds patience = std::chrono::seconds(30)) const;

private:
    static void Receive(void* pPorts, NqlHeader* pPacket);
    /// The message, or nothing for a packet that is none; `result` is what a Write is answered.
    static std::optional<LoggedMessage> Read(const NqlHeader& packet, OvxError& result);

    Router& m_router;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<LoggedMessage> m_messages;
};

} // namespace km::host
