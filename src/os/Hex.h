#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace km
{

/// Letters may be of either case.
bool IsHexChar(char c);

/// Whether the text is an even number of hex digits.
bool IsValidHex(std::string_view text);

size_t HexDecodedLength(std::string_view text);

/// Writes two lower-case digits for each byte and a NUL, and returns the number of digits.
/// When they do not fit: 0, and nothing is written.
size_t HexEncode(std::span<const uint8_t> data, std::span<char> out);

/// Returns the number of bytes. When the text is not valid or they do not fit: 0, and nothing is written.
size_t HexDecode(std::string_view text, std::span<uint8_t> out);

} // namespace km
