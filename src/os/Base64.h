#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace km
{

enum class Base64Alphabet
{
    Standard, ///< Ends in "+/".
    UrlSafe,  ///< Ends in "-_".
};

enum class Base64Padding
{
    Padded, ///< "=" fills the last group of four characters.
    None,
};

constexpr uint8_t BASE64_NO_VALUE = 64;

/// The room that the text of so many bytes needs, with its NUL. It can exceed 32 bits.
uint64_t Base64EncodedLength(size_t nBytes, Base64Padding padding = Base64Padding::Padded);
uint64_t Base64EncodedLength(std::string_view text, Base64Padding padding = Base64Padding::Padded);

/// 0 to 63, or `BASE64_NO_VALUE` for a character outside the alphabet.
uint8_t Base64DecodeChar(char c, Base64Alphabet alphabet = Base64Alphabet::Standard);
bool IsBase64Char(char c, Base64Alphabet alphabet = Base64Alphabet::Standard);

/// Whether the text is any number of the alphabet's characters and then any number of "=".
bool IsValidBase64(std::string_view text, Base64Alphabet alphabet = Base64Alphabet::Standard);

/// Writes the text and a NUL and returns the text's length. When they do not fit: 0, and nothing is written.
size_t Base64Encode(std::span<const uint8_t> data, std::span<char> out,
                    Base64Padding padding = Base64Padding::Padded,
                    Base64Alphabet alphabet = Base64Alphabet::Standard);

/// Decodes up to the first character outside the alphabet and returns the number of bytes. A NUL follows
/// them if there is room for it. When the bytes do not fit: 0, and nothing is written.
/// An `out` without memory, `{}`, only counts.
size_t Base64Decode(std::string_view text, std::span<uint8_t> out,
                    Base64Alphabet alphabet = Base64Alphabet::Standard);

} // namespace km
