#pragma once

#include <algorithm>
#include <string_view>

// Names of modules, registry keys and symbols ignore the case of ASCII letters, and of nothing else.
namespace km::platform
{

constexpr char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

/// Byte by byte, with the ASCII capitals folded to lower case: below, at or above 0.
constexpr int CompareIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    {
        const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
        const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
        if (x != y)
            return x - y;
    }
    return (a.size() > b.size()) - (a.size() < b.size());
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareIgnoringAsciiCase(a, b) == 0;
}

} // namespace km::platform
