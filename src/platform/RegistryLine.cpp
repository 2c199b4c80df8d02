#include "platform/RegistryLine.h"

#include "platform/Text.h"

#include <charconv>

namespace km::platform
{
namespace
{

using Bytes = std::vector<uint8_t>;

constexpr std::string_view BLANKS = " \t\r";
constexpr std::string_view BYTES_PREFIX = "hex:";
constexpr std::string_view HEX_NUMBER_PREFIX = "0x";
/// What must be escaped in a name because the line's syntax would claim it.
constexpr std::string_view RESERVED = "%=#[]\"";
constexpr int HEX = 16;
constexpr int DECIMAL = 10;

std::string_view Trim(std::string_view text)
{
    const size_t nFirst = text.find_first_not_of(BLANKS);
    return nFirst == text.npos ? "" : text.substr(nFirst, text.find_last_not_of(BLANKS) + 1 - nFirst);
}

std::optional<std::string_view> Between(std::string_view text, char open, char close)
{
    if (text.size() < 2 || text.front() != open || text.back() != close)
        return std::nullopt;
    return text.substr(1, text.size() - 2);
}

std::optional<uint32_t> ParseNumber(std::string_view digits, int nBase)
{
    uint32_t nValue = 0;
    const char* pEnd = digits.data() + digits.size();
    const auto result = std::from_chars(digits.data(), pEnd, nValue, nBase);
    return result.ec == std::errc() && result.ptr == pEnd ? std::optional(nValue) : std::nullopt;
}

std::optional<uint32_t> ParseLeadingByte(std::string_view text)
{
    return text.size() >= 2 ? ParseNumber(text.substr(0, 2), HEX) : std::nullopt;
}

std::string FormatByte(char prefix, uint8_t nByte)
{
    constexpr std::string_view DIGITS = "0123456789ABCDEF";
    return {prefix, DIGITS[nByte / HEX], DIGITS[nByte % HEX]};
}

std::string Escape(std::string_view name)
{
    std::string escaped;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const auto c = uint8_t(name[i]);
        const bool bOuterBlank = c == ' ' && (i == 0 || i + 1 == name.size());
        if (c < ' ' || bOuterBlank || RESERVED.find(name[i]) != RESERVED.npos)
            escaped += FormatByte('%', c);
        else
            escaped += name[i];
    }
    return escaped;
}

/// The result is well-formed text.
std::optional<std::string> Unescape(std::string_view text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i)
    {
        std::optional<uint32_t> c = uint8_t(text[i]);
        if (text[i] == '%')
        {
            c = ParseLeadingByte(text.substr(i + 1));
            i += 2;
        }
        if (!c)
            return std::nullopt;
        plain += char(*c);
    }
    return WideLength(plain) ? std::optional(plain) : std::nullopt;
}

template <class T>
Bytes BytesOf(const T* pItems, size_t nCount)
{
    const auto* pBytes = reinterpret_cast<const uint8_t*>(pItems);
    return {pBytes, pBytes + nCount * sizeof(T)};
}

std::optional<Bytes> ParseText(std::string_view escaped)
{
    const std::optional<std::string> text = Unescape(escaped);
    if (!text)
        return std::nullopt;
    std::u16string wide(text->size(), u'\0');
    wide.resize(AnsiToWideTruncated(*text, wide));
    return BytesOf(wide.c_str(), wide.size() + 1);
}

std::optional<Bytes> ParseBytes(std::string_view text)
{
    Bytes data;
    for (text = Trim(text); !text.empty(); text = Trim(text.substr(2)))
    {
        const std::optional<uint32_t> nByte = ParseLeadingByte(text);
        if (!nByte)
            return std::nullopt;
        data.push_back(uint8_t(*nByte));
    }
    return data;
}

std::optional<Bytes> ParseData(std::string_view text)
{
    if (const std::optional<std::string_view> quoted = Between(text, '"', '"'))
        return ParseText(*quoted);
    if (text.starts_with(BYTES_PREFIX))
        return ParseBytes(text.substr(BYTES_PREFIX.size()));

    const std::optional<uint32_t> nValue = text.starts_with(HEX_NUMBER_PREFIX)
                                               ? ParseNumber(text.substr(HEX_NUMBER_PREFIX.size()), HEX)
                                               : ParseNumber(text, DECIMAL);
    return nValue ? std::optional(BytesOf(&*nValue, 1)) : std::nullopt;
}

} // namespace

std::optional<RegistryLine> RegistryLine::Parse(std::string_view text)
{
    const std::string_view content = Trim(text);
    if (content.empty() || content.starts_with('#'))
        return RegistryLine{Kind::Remark, std::string(text), {}, {}};

    if (content.starts_with('['))
    {
        const std::optional<std::string_view> escaped = Between(content, '[', ']');
        const std::optional<std::string> path = escaped ? Unescape(Trim(*escaped)) : std::nullopt;
        if (!path)
            return std::nullopt;
        return RegistryLine{Kind::Key, std::string(text), *path, {}};
    }

    const size_t nEquals = content.find('=');
    if (nEquals == content.npos)
        return std::nullopt;
    const std::optional<std::string> name = Unescape(Trim(content.substr(0, nEquals)));
    const std::optional<Bytes> data = ParseData(Trim(content.substr(nEquals + 1)));
    if (!name || !data)
        return std::nullopt;
    return RegistryLine{Kind::Value, std::string(text), *name, *data};
}

std::string RegistryLine::FormatKey(std::string_view path)
{
    return '[' + Escape(path) + ']';
}

std::string RegistryLine::FormatValue(std::string_view name, uint32_t nValue)
{
    return Escape(name) + " = " + std::to_string(nValue);
}

std::string RegistryLine::FormatValue(std::string_view name, std::span<const uint8_t> data)
{
    std::string text = Escape(name).append(" = ").append(BYTES_PREFIX);
    for (const uint8_t nByte : data)
        text += FormatByte(' ', nByte);
    return text;
}

} // namespace km::platform
