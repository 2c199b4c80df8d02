#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

// Names of modules, registry keys and symbols ignore the case of ASCII letters, and of nothing else.
namespace km::platform
{

constexpr char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

/// Eight bytes as they lie in memory, each folded as `FoldAscii` folds it.
constexpr uint64_t FoldAsciiWord(uint64_t nWord)
{
    constexpr uint64_t EACH = 0x0101010101010101;
    constexpr uint64_t HIGH_BITS = 0x80 * EACH;
    // Adding to the low seven bits of a byte carries into its high bit alone, never into the next byte.
    const uint64_t nLow = nWord & ~HIGH_BITS;
    const uint64_t nFromA = nLow + (0x80 - 'A') * EACH;
    const uint64_t nPastZ = nLow + (0x80 - 'Z' - 1) * EACH;
    const uint64_t nCapitals = nFromA & ~nPastZ & ~nWord & HIGH_BITS;
    return nWord | nCapitals >> 2; // 0x80 >> 2 is the bit between a capital and its small letter.
}

namespace detail
{

/// The first `nEnd` bytes, one by one.
constexpr int CompareFoldedBytes(std::string_view a, std::string_view b, size_t nEnd)
{
    for (size_t i = 0; i < nEnd; ++i)
    {
        const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
        const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
        if (x != y)
            return x - y;
    }
    return 0;
}

inline uint64_t LoadWord(const char* pBytes)
{
    uint64_t nWord = 0;
    std::memcpy(&nWord, pBytes, sizeof nWord);
    return nWord;
}

/// The first `nEnd` bytes, eight at a time where there are eight; `nEnd` is at least eight. The last word
/// ends at `nEnd` and may cover bytes that are known to be equal already.
inline int CompareFoldedWords(std::string_view a, std::string_view b, size_t nEnd)
{
    for (size_t i = 0;; i = std::min(i + sizeof(uint64_t), nEnd - sizeof(uint64_t)))
    {
        const uint64_t x = FoldAsciiWord(LoadWord(a.data() + i));
        const uint64_t y = FoldAsciiWord(LoadWord(b.data() + i));
        if (x != y)
        {
            // Memory holds the first byte lowest: the lowest differing byte decides.
            const int nShift = std::countr_zero(x ^ y) & ~7;
            return int(x >> nShift & 0xFF) - int(y >> nShift & 0xFF);
        }
        if (i + sizeof(uint64_t) == nEnd)
            return 0;
    }
}

} // namespace detail

/// Byte by byte, with the ASCII capitals folded to lower case: below, at or above 0, by the difference of
/// the first folded bytes that differ.
constexpr int CompareIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const size_t nCommon = std::min(a.size(), b.size());
    int nOrder = 0;
    // Short names, as most are, are quicker compared byte by byte.
    if (std::is_constant_evaluated() || std::endian::native != std::endian::little ||
        nCommon < sizeof(uint64_t))
        nOrder = detail::CompareFoldedBytes(a, b, nCommon);
    else
        nOrder = detail::CompareFoldedWords(a, b, nCommon);
    return nOrder != 0 ? nOrder : (a.size() > b.size()) - (a.size() < b.size());
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareIgnoringAsciiCase(a, b) == 0;
}

} // namespace km::platform
