#pragma once

#include "Ovx/Log.h"
#include "Ovx/OvxDeviceR0.h"
#include "kmfilter/LoggerPorts.h"

namespace km
{

/// Sends a server's log records, under its name and with its time, to the logger of its own router.
template <class Server>
class PortLogSink final : public COvxDefaultLogSink
{
public:
    explicit PortLogSink(Server& server) : m_server(server) {}

    OvxError WriteLogRecord(COvxLogRecord& record) override
    {
        if (!m_server.Port().IsRegistered())
            return OvxError::InvalidState;
        record.SetSender(m_server.GetServerName());
        record.SetTime(m_server.QueryCurrentTime());
        const OvxPeer logger{{m_server.Port().GetNetId(), LOGGER_PORT}, 0};
        return m_server.SendDeviceNotificationRequest(logger, record.GetData());
    }

private:
    Server& m_server;
};

} // namespace km
