#pragma once

#include <cstdint>
#include <span>

namespace km
{

/// Writes to the debug output: "RT:" in the real-time context, else the thread's id, and then the text as
/// `FormatWide` makes it; 1023 characters at most in all.
void OsDebugPrint(const char16_t* pFormat, ...);

/// Writes the bytes to the debug output in rows of 16, as hex and as text.
void OsDebugDump(std::span<const uint8_t> data);

} // namespace km
