#include "platform/SysString.h"

#include "platform/Text.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace km::platform
{

SysString SysString::FromAnsi(std::string_view text)
{
    constexpr size_t MAX_CHARS = INT32_MAX / sizeof(char16_t) - PREFIX_CHARS - 1;

    SysString string;
    const std::optional<size_t> nChars = WideLength(text);
    if (!nChars || *nChars > MAX_CHARS)
        return string;

    string.m_block.reset(new (std::nothrow) char16_t[PREFIX_CHARS + *nChars + 1]());
    if (string)
    {
        const auto nBytes = uint32_t(*nChars * sizeof(char16_t));
        std::memcpy(string.m_block.get(), &nBytes, sizeof(nBytes));
        AnsiToWide(text, {string.m_block.get() + PREFIX_CHARS, *nChars});
    }
    return string;
}

std::u16string_view SysString::View() const
{
    uint32_t nBytes = 0;
    if (m_block)
        std::memcpy(&nBytes, m_block.get(), sizeof(nBytes));
    return {Get(), nBytes / sizeof(char16_t)};
}

} // namespace km::platform
