#pragma once

#include "os/Time.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// Times as ISO 8601 text: 2024-02-29T12:00:00.5

namespace km
{

/// The least room that the formatting functions accept, whatever the time.
constexpr size_t ISO_UNIX32_BUFFER_SIZE = 24;
constexpr size_t ISO_TIME_BUFFER_SIZE = 32;

/// Whether the text begins with year-month-dayThour:minute. Seconds and a fraction may follow; anything
/// behind them is ignored. A text with a number that no field of `CalendarTime` can hold is not a time.
bool IsIsoDateTimeText(std::string_view text);

/// Nothing for a text that is not a time, that has a field out of its range (month 13, February 30, hour
/// 24, second 60), or that names an instant which the base cannot hold. Digits beyond the base's
/// resolution are dropped.
std::optional<TimeUnix32> ParseIsoToUnix32(std::string_view text);
std::optional<TimeNs2000> ParseIsoToNs2000(std::string_view text);
std::optional<TimeFile100ns> ParseIsoToFile100ns(std::string_view text);

/// Writes the text and a NUL; a fraction has no trailing zeros. A buffer below the least size is refused
/// and left as it was.
[[nodiscard]] bool FormatUnix32Iso(TimeUnix32 time, std::span<char> buffer);
[[nodiscard]] bool FormatNs2000Iso(TimeNs2000 time, std::span<char> buffer);
[[nodiscard]] bool FormatFile100nsIso(TimeFile100ns time, std::span<char> buffer);

} // namespace km
