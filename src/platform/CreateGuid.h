#pragma once

#include "kmfilter/Guid.h"

#include <optional>

namespace km::platform
{

/// A random GUID (version 4); none when the system has no random bytes to give.
std::optional<GUID> CreateGuid();

} // namespace km::platform
