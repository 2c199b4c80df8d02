#pragma once

#include "Ovx/Log.h"
#include "Ovx/watch/servers/DeviceFrame.h"

#include <atomic>

namespace km
{

/// The device server's log: a sink that sends each record to the logger ports of the server's own net id, as
/// the registry's "LogMessageType", read at construction, selects. Any thread may log; the sink keeps no
/// lock, and the port serialises the packets.
class DeviceLog final : public COvxDefaultLogSink
{
public:
    /// Marks the event logger's write requests, whose confirmations the server drops.
    static constexpr uint32_t EVENT_LOGGER_INVOKE_ID = 0x2001;

    /// Sends through `frame`. `pServerName`, the records' sender, lives as long as the log.
    DeviceLog(DeviceFrame& frame, const char* pServerName);

    /// `Busy` while the log is busy. Else the answer of the logger, or of the event logger when the record
    /// goes to that one alone; a message for which there is no memory is skipped.
    OvxError WriteLogRecord(COvxLogRecord& record) override;

private:
    OvxError SendEventLoggerMessage(const COvxLogRecord& record);

    DeviceFrame& m_frame;
    const char* const m_pServerName;
    const uint32_t m_nLogMessageType;
    std::atomic<uint32_t> m_nLogBusy = 0;
    std::atomic<uint32_t> m_nLogCount = 0;
};

} // namespace km
