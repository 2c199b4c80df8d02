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

/// Of the first `nEnd` bytes, one by one.
constexpr size_t FoldedBytesAlike(std::string_view a, std::string_view b, size_t nEnd)
{
    size_t i = 0;
    while (i < nEnd && FoldAscii(a[i]) == FoldAscii(b[i]))
        ++i;
    return i;
}

inline uint64_t LoadWord(const char* pBytes)
{
    uint64_t nWord = 0;
    std::memcpy(&nWord, pBytes, sizeof nWord);
    return nWord;
}

/// Of the first `nEnd` bytes, eight at a time; `nEnd` is at least eight. The last word ends at `nEnd` and
/// may cover bytes that are known to be alike already.
inline size_t FoldedWordsAlike(std::string_view a, std::string_view b, size_t nEnd)
{
    for (size_t i = 0;; i = std::min(i + sizeof(uint64_t), nEnd - sizeof(uint64_t)))
    {
        const uint64_t nDifferent =
            FoldAsciiWord(LoadWord(a.data() + i)) ^ FoldAsciiWord(LoadWord(b.data() + i));
        // Memory holds the first byte lowest.
        if (nDifferent != 0)
            return i + size_t(std::countr_zero(nDifferent) / 8);
        if (i + sizeof(uint64_t) == nEnd)
            return nEnd;
    }
}

} // namespace detail

/// How many bytes two texts begin with alike, with the ASCII capitals folded to lower case.
constexpr size_t LengthAlikeIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const size_t nCommon = std::min(a.size(), b.size());
    // Short names, as most are, are quicker compared byte by byte.
    if (std::is_constant_evaluated() || std::endian::native != std::endian::little ||
        nCommon < sizeof(uint64_t))
        return detail::FoldedBytesAlike(a, b, nCommon);
    return detail::FoldedWordsAlike(a, b, nCommon);
}

/// Byte by byte, with the ASCII capitals folded to lower case: below, at or above 0, by the difference of
/// the first folded bytes that differ.
constexpr int CompareIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const size_t nAlike = LengthAlikeIgnoringAsciiCase(a, b);
    if (nAlike < a.size() && nAlike < b.size())
        return static_cast<unsigned char>(FoldAscii(a[nAlike])) -
               static_cast<unsigned char>(FoldAscii(b[nAlike]));
    return (a.size() > b.size()) - (a.size() < b.size());
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareIgnoringAsciiCase(a, b) == 0;
}

} // namespace km::platform
