#pragma once

#include <cstdint>
#include <string_view>

namespace km::platform
{

/// The number under which the system's tools show the calling thread.
uint32_t CurrentThreadId();

/// Writes to the debug output, which is standard error, in one piece and with nothing added.
void WriteDebugOutput(std::string_view text);

} // namespace km::platform
