#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// Conversion between wide text (UTF-16) and the ANSI code page, which on this platform is UTF-8.
namespace km::platform
{

/// The bytes that the text takes in the ANSI code page; nothing when it is malformed.
std::optional<size_t> AnsiLength(std::u16string_view text);

/// The wide characters that the text takes; nothing when it is malformed.
std::optional<size_t> WideLength(std::string_view text);

/// Answers the bytes written, with no NUL added; nothing when the text is malformed or does not fit.
std::optional<size_t> WideToAnsi(std::u16string_view text, std::span<char> out);

/// Answers the wide characters written, with no NUL added; nothing when the text is malformed or does not
/// fit.
std::optional<size_t> AnsiToWide(std::string_view text, std::span<char16_t> out);

/// Converts up to the first character that is malformed or does not fit whole, and answers the wide
/// characters written.
size_t AnsiToWideTruncated(std::string_view text, std::span<char16_t> out);

} // namespace km::platform
