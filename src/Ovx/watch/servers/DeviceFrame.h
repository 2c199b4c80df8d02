#pragma once

#include "Ovx/NqlWorkerPortR0.h"
#include "Ovx/watch/servers/ServerFrame.h"

namespace km
{

/// The device server's frame: a watch server on a worker port. The parts of the device server work on it.
using DeviceFrame = ServerFrame<CNqlWorkerPortR0>;

} // namespace km
