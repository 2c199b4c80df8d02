#pragma once

#include "Ovx/watch/WatchServerR0.h"

namespace km
{

/// Hands each of the items to the server's own indication, which answers within the call, and gathers the
/// answers. An item that fails does not fail the sum; one that gets no answer reports `AccessNotPermitted`.
using SumCommand = OvxError (*)(COvxWatchServerR0& server, uint32_t nCount, Bytes data, DataAnswer& answer);

/// Null for an index group that is no sum command.
SumCommand FindSumCommand(uint32_t nIndexGroup);

} // namespace km
