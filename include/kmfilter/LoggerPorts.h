#pragma once

#include <cstdint>

namespace km
{

// The runtime's logger ports on a router's own net id: log records come to the logger as DeviceNotification
// requests and to the record logger as Write requests; the event logger takes Write requests of its own form.
constexpr uint16_t LOGGER_PORT = 100;
constexpr uint16_t EVENT_LOGGER_PORT = 110;
constexpr uint16_t RECORD_LOGGER_PORT = 131;

} // namespace km
