#pragma once

#include "kmfilter/Nql.h"
#include "kmfilter/Results.h"

namespace km
{

/// The `commandId` of a packet with `NQL_FLAG_OVX_COMMAND`.
enum class OvxCommand : uint16_t
{
    ReadDeviceInfo = 1,
    Read = 2,
    Write = 3,
    ReadState = 4,
    WriteControl = 5,
    AddDeviceNotification = 6,
    DeleteDeviceNotification = 7,
    DeviceNotification = 8,
    ReadWrite = 9,
};

enum class OvxState : uint16_t
{
    INVALID = 0,
    IDLE = 1,
    RESET = 2,
    INIT = 3,
    START = 4,
    RUN = 5,
    STOP = 6,
    SAVECFG = 7,
    LOADCFG = 8,
    POWERFAILURE = 9,
    POWERGOOD = 10,
    ERROR = 11,
    SHUTDOWN = 12,
    SUSPEND = 13,
    RESUME = 14,
    CONFIG = 15,
    RECONFIG = 16,
};

enum class OvxTransMode : uint32_t
{
    NOTRANS = 0,
    CLIENTCYCLE = 1,
    CLIENTONCHANGE = 2,
    SERVERCYCLE = 3,
    SERVERONCHANGE = 4,
    TASKCYCLE = 5,    ///< In every run of the task that `nCycleTime` names.
    TASKONCHANGE = 6, ///< The same, sent only when changed.
    CLIENT1REQ = 10,
    FIRSTTASK = 16, ///< Up to `LASTTASK`: like `SERVERCYCLE`, in task 0 to 15.
    LASTTASK = 31,
};

struct OvxVersion
{
    uint8_t nMajor;
    uint8_t nMinor;
    uint16_t nBuild;

    friend constexpr auto operator<=>(const OvxVersion&, const OvxVersion&) = default;
};
static_assert(sizeof(OvxVersion) == 4);

/// Times are in 100-ns units.
struct NotificationAttributes
{
    uint32_t cbLength; ///< Bytes of one sample; 0 for the variable's own length.
    OvxTransMode nTransMode;
    uint32_t nMaxDelay; ///< How long a sample may wait before it is sent.
    uint32_t nCycleTime;
    uint8_t reserved[16] = {};
};
static_assert(sizeof(NotificationAttributes) == 32);

} // namespace km
