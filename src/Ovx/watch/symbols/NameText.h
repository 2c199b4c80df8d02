#pragma once

#include <algorithm>
#include <string_view>

namespace km
{

/// The characters that end a name in a path.
constexpr std::string_view NAME_ENDS = ".[^#<";

/// Orders names byte by byte, with the ASCII capitals folded to lower case: below, at or above 0.
constexpr int CompareNames(std::string_view a, std::string_view b)
{
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    {
        if (a[i] != b[i] && fold(a[i]) != fold(b[i]))
            return fold(a[i]) - fold(b[i]);
    }
    return (a.size() > b.size()) - (a.size() < b.size());
}

constexpr bool IsSameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareNames(a, b) == 0;
}

/// The name that a piece of a path begins with.
constexpr std::string_view NameAt(std::string_view cursor)
{
    return cursor.substr(0, cursor.find_first_of(NAME_ENDS));
}

} // namespace km
