#pragma once

#include "kmfilter/RtSystem.h"

namespace km
{

/// What the JSON access asks of the watch server beyond its access to variables.
struct IJsonServer
{
    /// The time that a "timestamp" answers; 0 when the server has none.
    virtual TimeFile100ns GetTimestamp() = 0;

protected:
    ~IJsonServer() = default;
};

} // namespace km
