#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace km::platform
{

/// Owns a system string, or nothing: wide text on the platform's heap, with its length in bytes as a u32
/// before it and a NUL after it.
class SysString
{
public:
    /// Nothing when the text is malformed or there is no memory.
    static SysString FromAnsi(std::string_view text);

    /// The first character; null when there is no string.
    const char16_t* Get() const { return m_block ? m_block.get() + PREFIX_CHARS : nullptr; }
    std::u16string_view View() const;
    explicit operator bool() const { return m_block != nullptr; }

private:
    static constexpr size_t PREFIX_CHARS = 2;

    std::unique_ptr<char16_t[]> m_block;
};

} // namespace km::platform
