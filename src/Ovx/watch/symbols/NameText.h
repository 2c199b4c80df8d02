#pragma once

#include "platform/AsciiCase.h"

#include <string_view>

namespace km
{

/// The characters that end a name in a path.
constexpr std::string_view NAME_ENDS = ".[^#<";

/// Orders names byte by byte, with the ASCII capitals folded to lower case: below, at or above 0.
constexpr int CompareNames(std::string_view a, std::string_view b)
{
    return platform::CompareIgnoringAsciiCase(a, b);
}

constexpr bool IsSameName(std::string_view a, std::string_view b)
{
    return platform::EqualsIgnoringAsciiCase(a, b);
}

/// The name that a piece of a path begins with.
constexpr std::string_view NameAt(std::string_view cursor)
{
    return cursor.substr(0, cursor.find_first_of(NAME_ENDS));
}

} // namespace km
