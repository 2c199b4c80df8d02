#pragma once

#include <span>
#include <string_view>

namespace km
{

/// Copies as much of the text as fits in front of a terminating NUL. An empty buffer is left alone.
inline void CopyText(std::span<char> buffer, std::string_view text)
{
    if (!buffer.empty())
        buffer[text.copy(buffer.data(), buffer.size() - 1)] = '\0';
}

} // namespace km
