#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace km::platform
{

/// One line of the registry's file, whose form is described in docs/registry.md. Its functions may throw
/// `std::bad_alloc`.
struct RegistryLine
{
    enum class Kind
    {
        Remark, ///< A comment or a blank line.
        Key,
        Value,
    };

    /// Nothing when the line is malformed.
    static std::optional<RegistryLine> Parse(std::string_view text);

    /// The text of a line that holds a key, a number or bytes, whatever characters the name has.
    static std::string FormatKey(std::string_view path);
    static std::string FormatValue(std::string_view name, uint32_t nValue);
    static std::string FormatValue(std::string_view name, std::span<const uint8_t> data);

    Kind kind = Kind::Remark;
    std::string text;          ///< As it stands in the file.
    std::string name;          ///< The key's path or the value's name.
    std::vector<uint8_t> data; ///< A number is four bytes, a text is wide characters with their NUL.
};

} // namespace km::platform
