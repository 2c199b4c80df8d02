#include "os/WideFormat.h"

#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace km
{
namespace
{

/// Widths and precisions are held to this, and so is the text of one number.
constexpr int MAX_FIELD = 1024;
constexpr int NO_PRECISION = -1;

/// What stands between "%" and the end of one conversion.
struct Conversion
{
    std::u16string_view flags;
    int nWidth = 0; ///< Negative aligns to the left.
    int nPrecision = NO_PRECISION;
    std::u16string_view size;
    char16_t type = 0;
};

class Formatter
{
public:
    Formatter(std::span<char16_t> out, std::u16string_view format, va_list arguments)
        : m_room(out), m_format(format)
    {
        va_copy(m_arguments, arguments);
    }
    Formatter(const Formatter&) = delete;
    ~Formatter() { va_end(m_arguments); }

    /// Returns the room that is left.
    size_t Run()
    {
        for (;;)
        {
            Put(Take(m_format.find(u'%')));
            const std::u16string_view rest = m_format;
            if (!TakeIf(u'%') || !PutArgument(TakeConversion()))
            {
                Put(rest);
                return m_room.size();
            }
        }
    }

private:
    std::u16string_view Take(size_t nCount)
    {
        const std::u16string_view taken = m_format.substr(0, nCount);
        m_format.remove_prefix(taken.size());
        return taken;
    }

    bool TakeIf(char16_t c) { return !Take(m_format.starts_with(c) ? 1 : 0).empty(); }
    std::u16string_view TakeRunOf(std::u16string_view set) { return Take(m_format.find_first_not_of(set)); }

    int TakeCount()
    {
        if (TakeIf(u'*'))
            return std::clamp(va_arg(m_arguments, int), -MAX_FIELD, MAX_FIELD);
        int nCount = 0;
        for (const char16_t digit : TakeRunOf(u"0123456789"))
            nCount = std::min(nCount * 10 + (digit - u'0'), MAX_FIELD);
        return nCount;
    }

    Conversion TakeConversion()
    {
        Conversion conversion;
        conversion.flags = TakeRunOf(u"-+ #0");
        conversion.nWidth = TakeCount();
        if (conversion.flags.find(u'-') != std::u16string_view::npos)
            conversion.nWidth = -std::abs(conversion.nWidth);
        if (TakeIf(u'.'))
            conversion.nPrecision = TakeCount();
        conversion.size = TakeRunOf(u"hljztL");
        if (!m_format.empty())
            conversion.type = Take(1).front();
        return conversion;
    }

    bool PutArgument(const Conversion& conversion)
    {
        const auto isOneOf = [&](std::u16string_view types) {
            return types.find(conversion.type) != std::u16string_view::npos;
        };
        const std::u16string_view size = conversion.size;

        if (isOneOf(u"diuoxX"))
            return PutInteger(conversion);
        if (isOneOf(u"aAeEfFgG"))
            return size == u"L" ? PutNumber<long double>(conversion, "L") : PutNumber<double>(conversion, "");
        if (conversion.type == u'p')
            return PutNumber<void*>(conversion, "");

        if (conversion.type == u'S' || (conversion.type == u's' && size == u"h"))
            PutNarrow(TakeText<char>(conversion, "(null)"), conversion.nWidth);
        else if (conversion.type == u's')
            PutAligned(TakeText<char16_t>(conversion, u"(null)"), conversion.nWidth);
        else if (conversion.type == u'c')
            PutCharacter(char16_t(va_arg(m_arguments, int)), conversion.nWidth);
        else if (conversion.type == u'%')
            Put(u"%");
        else
            return false;
        return true;
    }

    bool PutInteger(const Conversion& conversion)
    {
        const std::u16string_view size = conversion.size;
        if (size == u"ll" || size == u"j")
            return PutNumber<long long>(conversion, "ll");
        if (size == u"l")
            return PutNumber<long>(conversion, "l");
        if (size == u"z" || size == u"t")
            return PutNumber<size_t>(conversion, "z");
        return PutNumber<int>(conversion, size == u"hh" ? "hh" : size == u"h" ? "h" : "");
    }

    /// Numbers are plain ASCII, so the C library can do them. False for flags without end.
    template <class T>
    bool PutNumber(const Conversion& conversion, const char* pSize)
    {
        std::array<char, 8> flags{};
        if (!platform::WideToAnsi(conversion.flags, std::span(flags).first(flags.size() - 1)))
            return false;
        std::array<char, 16> format{};
        std::snprintf(format.data(), format.size(), "%%%s*.*%s%c", flags.data(), pSize,
                      char(conversion.type));

        std::array<char, MAX_FIELD + 1> text{};
        std::snprintf(text.data(), text.size(), format.data(), conversion.nWidth, conversion.nPrecision,
                      va_arg(m_arguments, T));
        PutNarrow(text.data(), 0);
        return true;
    }

    /// With a precision, the text need not end in a NUL.
    template <class Char>
    std::basic_string_view<Char> TakeText(const Conversion& conversion, const Char* pIfNull)
    {
        const Char* pText = va_arg(m_arguments, const Char*);
        if (!pText)
            return pIfNull;
        size_t nLength = 0;
        while ((conversion.nPrecision < 0 || nLength < size_t(conversion.nPrecision)) && pText[nLength] != 0)
            ++nLength;
        return {pText, nLength};
    }

    void PutCharacter(char16_t c, int nWidth) { PutAligned({&c, 1}, nWidth); }

    void PutNarrow(std::string_view text, int nWidth)
    {
        std::array<char16_t, MAX_FIELD> wide{};
        PutAligned({wide.data(), platform::AnsiToWideTruncated(text, wide)}, nWidth);
    }

    void PutAligned(std::u16string_view text, int nWidth)
    {
        if (nWidth < 0)
            Put(text);
        for (size_t i = text.size(); i < size_t(std::abs(nWidth)); ++i)
            Put(u" ");
        if (nWidth >= 0)
            Put(text);
    }

    void Put(std::u16string_view text) { m_room = m_room.subspan(text.copy(m_room.data(), m_room.size())); }

    std::span<char16_t> m_room;
    std::u16string_view m_format;
    va_list m_arguments;
};

} // namespace

size_t FormatWide(std::span<char16_t> out, std::u16string_view format, va_list arguments)
{
    return out.size() - Formatter(out, format, arguments).Run();
}

} // namespace km
