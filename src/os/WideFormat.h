#pragma once

#include <cstdarg>
#include <cstddef>
#include <span>
#include <string_view>

namespace km
{

/// `vsnprintf` for `char16_t` text, cut to `out`. Returns the characters written and adds no NUL.
/// "%s" and "%c" take wide arguments, "%hs" and "%S" a narrow text. From a conversion that it does not
/// know, such as "%n", the rest of the format is written as it stands.
size_t FormatWide(std::span<char16_t> out, std::u16string_view format, va_list arguments);

} // namespace km
