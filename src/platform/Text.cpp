#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace km::platform
{
namespace
{

constexpr char32_t FIRST_HIGH_SURROGATE = 0xD800;
constexpr char32_t FIRST_LOW_SURROGATE = 0xDC00;
constexpr char32_t LAST_SURROGATE = 0xDFFF;
constexpr char32_t FIRST_PAIRED = 0x10000;
constexpr char32_t LAST_CODE_POINT = 0x10FFFF;
constexpr unsigned SURROGATE_BITS = 10;
constexpr char32_t SURROGATE_MASK = 0x3FF;

constexpr unsigned TRAIL_BITS = 6;
constexpr char32_t TRAIL_MASK = 0x3F;
constexpr char32_t TRAIL_MARK = 0x80;
/// By the number of trail bytes: the lowest code point that needs them, and the mark of the lead byte.
constexpr std::array<char32_t, 4> LOWEST_CODE_POINT = {0, 0x80, 0x800, FIRST_PAIRED};
constexpr std::array<char32_t, 4> LEAD_MARK = {0, 0xC0, 0xE0, 0xF0};

using Units = std::array<char32_t, 4>;

bool IsSurrogate(char32_t c)
{
    return c >= FIRST_HIGH_SURROGATE && c <= LAST_SURROGATE;
}

std::optional<char32_t> TakeCodePoint(std::string_view& text)
{
    const auto lead = uint8_t(text.front());
    const auto nOnes = size_t(std::countl_one(lead));
    const size_t nTrail = nOnes == 0 ? 0 : nOnes - 1;
    if (nOnes == 1 || nTrail >= LEAD_MARK.size() || nTrail >= text.size())
        return std::nullopt;

    char32_t c = lead ^ LEAD_MARK[nTrail];
    for (const char trail : text.substr(1, nTrail))
    {
        const char32_t bits = uint8_t(trail) ^ TRAIL_MARK;
        if (bits > TRAIL_MASK)
            return std::nullopt;
        c = c << TRAIL_BITS | bits;
    }
    text.remove_prefix(1 + nTrail);
    if (c < LOWEST_CODE_POINT[nTrail] || c > LAST_CODE_POINT || IsSurrogate(c))
        return std::nullopt;
    return c;
}

std::optional<char32_t> TakeCodePoint(std::u16string_view& text)
{
    const char32_t first = text.front();
    text.remove_prefix(1);
    if (!IsSurrogate(first))
        return first;
    if (first >= FIRST_LOW_SURROGATE || text.empty())
        return std::nullopt;

    const char32_t second = text.front();
    text.remove_prefix(1);
    if (second < FIRST_LOW_SURROGATE || second > LAST_SURROGATE)
        return std::nullopt;
    return FIRST_PAIRED + ((first & SURROGATE_MASK) << SURROGATE_BITS | (second & SURROGATE_MASK));
}

size_t EncodeAnsi(char32_t c, Units& units)
{
    const auto nTrail =
        size_t(std::ranges::upper_bound(LOWEST_CODE_POINT, c) - LOWEST_CODE_POINT.begin() - 1);
    for (size_t i = nTrail; i > 0; --i, c >>= TRAIL_BITS)
        units[i] = TRAIL_MARK | (c & TRAIL_MASK);
    units[0] = LEAD_MARK[nTrail] | c;
    return 1 + nTrail;
}

size_t EncodeWide(char32_t c, Units& units)
{
    if (c < FIRST_PAIRED)
    {
        units[0] = c;
        return 1;
    }
    units[0] = FIRST_HIGH_SURROGATE | (c - FIRST_PAIRED) >> SURROGATE_BITS;
    units[1] = FIRST_LOW_SURROGATE | (c & SURROGATE_MASK);
    return 2;
}

struct Converted
{
    size_t nLength = 0;
    bool bWhole = false;

    std::optional<size_t> IfWhole() const { return bWhole ? std::optional(nLength) : std::nullopt; }
};

/// Only counts when `pOut` is null.
template <class To, class From>
Converted Convert(std::basic_string_view<From> text, To* pOut, size_t nRoom)
{
    constexpr auto ENCODE = sizeof(To) == 1 ? EncodeAnsi : EncodeWide;

    size_t nLength = 0;
    while (!text.empty())
    {
        const std::optional<char32_t> c = TakeCodePoint(text);
        Units units{};
        const size_t nUnits = c ? ENCODE(*c, units) : 0;
        if (!c || nUnits > nRoom - nLength)
            return {nLength, false};
        for (size_t i = 0; pOut && i < nUnits; ++i)
            pOut[nLength + i] = To(units[i]);
        nLength += nUnits;
    }
    return {nLength, true};
}

} // namespace

std::optional<size_t> AnsiLength(std::u16string_view text)
{
    return Convert<char>(text, nullptr, SIZE_MAX).IfWhole();
}

std::optional<size_t> WideLength(std::string_view text)
{
    return Convert<char16_t>(text, nullptr, SIZE_MAX).IfWhole();
}

std::optional<size_t> WideToAnsi(std::u16string_view text, std::span<char> out)
{
    return Convert(text, out.data(), out.size()).IfWhole();
}

std::optional<size_t> AnsiToWide(std::string_view text, std::span<char16_t> out)
{
    return Convert(text, out.data(), out.size()).IfWhole();
}

size_t AnsiToWideTruncated(std::string_view text, std::span<char16_t> out)
{
    return Convert(text, out.data(), out.size()).nLength;
}

} // namespace km::platform
