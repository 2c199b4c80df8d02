#include "os/Base64.h"

#include <algorithm>
#include <array>

namespace km
{
namespace
{

constexpr char PAD = '=';
constexpr uint32_t BITS_PER_BYTE = 8;
constexpr uint32_t BITS_PER_CHAR = 6;
constexpr uint32_t CHAR_MASK = (1 << BITS_PER_CHAR) - 1;
constexpr uint32_t CHARS_PER_GROUP = 4;

/// An alphabet, for looking up in both directions.
struct Table
{
    explicit constexpr Table(std::string_view alphabet) : characters(alphabet)
    {
        values.fill(BASE64_NO_VALUE);
        for (size_t i = 0; i < alphabet.size(); ++i)
            values[uint8_t(alphabet[i])] = uint8_t(i);
    }

    std::string_view characters;
    std::array<uint8_t, UINT8_MAX + 1> values{};
};

constexpr Table STANDARD("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
constexpr Table URL_SAFE("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

const Table& TableOf(Base64Alphabet alphabet)
{
    return alphabet == Base64Alphabet::UrlSafe ? URL_SAFE : STANDARD;
}

/// The text up to its first character outside the alphabet.
std::string_view Payload(std::string_view text, Base64Alphabet alphabet)
{
    return {text.begin(), std::ranges::find_if_not(text, [=](char c) { return IsBase64Char(c, alphabet); })};
}

} // namespace

uint64_t Base64EncodedLength(size_t nBytes, Base64Padding padding)
{
    uint64_t nChars = (uint64_t(nBytes) * BITS_PER_BYTE + BITS_PER_CHAR - 1) / BITS_PER_CHAR;
    if (padding == Base64Padding::Padded)
        nChars = (nChars + CHARS_PER_GROUP - 1) / CHARS_PER_GROUP * CHARS_PER_GROUP;
    return nChars + 1;
}

uint64_t Base64EncodedLength(std::string_view text, Base64Padding padding)
{
    return Base64EncodedLength(text.size(), padding);
}

uint8_t Base64DecodeChar(char c, Base64Alphabet alphabet)
{
    return TableOf(alphabet).values[uint8_t(c)];
}

bool IsBase64Char(char c, Base64Alphabet alphabet)
{
    return Base64DecodeChar(c, alphabet) != BASE64_NO_VALUE;
}

bool IsValidBase64(std::string_view text, Base64Alphabet alphabet)
{
    return text.find_first_not_of(PAD, Payload(text, alphabet).size()) == std::string_view::npos;
}

size_t Base64Encode(std::span<const uint8_t> data, std::span<char> out, Base64Padding padding,
                    Base64Alphabet alphabet)
{
    const uint64_t nLength = Base64EncodedLength(data.size(), padding) - 1;
    if (nLength >= out.size())
        return 0;

    const std::string_view characters = TableOf(alphabet).characters;
    size_t nWritten = 0;
    uint32_t nBits = 0;
    uint32_t nPending = 0; // So many of the low bits are still to be written.
    for (const uint8_t nByte : data)
    {
        nBits = nBits << BITS_PER_BYTE | nByte;
        nPending += BITS_PER_BYTE;
        while (nPending >= BITS_PER_CHAR)
        {
            nPending -= BITS_PER_CHAR;
            out[nWritten++] = characters[nBits >> nPending & CHAR_MASK];
        }
    }
    if (nPending != 0)
        out[nWritten++] = characters[nBits << (BITS_PER_CHAR - nPending) & CHAR_MASK];
    while (nWritten < nLength)
        out[nWritten++] = PAD;
    out[nWritten] = '\0';
    return nWritten;
}

size_t Base64Decode(std::string_view text, std::span<uint8_t> out, Base64Alphabet alphabet)
{
    const std::string_view payload = Payload(text, alphabet);
    const auto nLength = size_t(uint64_t(payload.size()) * BITS_PER_CHAR / BITS_PER_BYTE);
    if (!out.data())
        return nLength;
    if (nLength > out.size())
        return 0;

    size_t nWritten = 0;
    uint32_t nBits = 0;
    uint32_t nPending = 0;
    for (const char c : payload)
    {
        nBits = nBits << BITS_PER_CHAR | Base64DecodeChar(c, alphabet);
        nPending += BITS_PER_CHAR;
        if (nPending >= BITS_PER_BYTE)
        {
            nPending -= BITS_PER_BYTE;
            out[nWritten++] = uint8_t(nBits >> nPending);
        }
    }
    if (nWritten < out.size())
        out[nWritten] = 0;
    return nWritten;
}

} // namespace km
