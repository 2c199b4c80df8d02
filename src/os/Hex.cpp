#include "os/Hex.h"

#include <algorithm>
#include <charconv>

namespace km
{
namespace
{

constexpr std::string_view DIGITS = "0123456789abcdef";
constexpr int BASE = 16;

} // namespace

bool IsHexChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsValidHex(std::string_view text)
{
    return text.size() % 2 == 0 && std::ranges::all_of(text, IsHexChar);
}

size_t HexDecodedLength(std::string_view text)
{
    return text.size() / 2;
}

size_t HexEncode(std::span<const uint8_t> data, std::span<char> out)
{
    if (2 * uint64_t(data.size()) >= out.size())
        return 0;

    size_t nWritten = 0;
    for (const uint8_t nByte : data)
    {
        out[nWritten++] = DIGITS[nByte / BASE];
        out[nWritten++] = DIGITS[nByte % BASE];
    }
    out[nWritten] = '\0';
    return nWritten;
}

size_t HexDecode(std::string_view text, std::span<uint8_t> out)
{
    const size_t nLength = HexDecodedLength(text);
    if (nLength > out.size() || !IsValidHex(text))
        return 0;

    for (size_t i = 0; i < nLength; ++i)
    {
        const char* pPair = &text[2 * i];
        std::from_chars(pPair, pPair + 2, out[i], BASE);
    }
    return nLength;
}

} // namespace km
