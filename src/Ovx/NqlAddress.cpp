#include "Ovx/NqlAddress.h"

#include <algorithm>
#include <optional>

namespace km
{
namespace
{

constexpr size_t PREFIX_SIZE = 4;
constexpr int NET_ID_NUMBERS = 6;

bool HaveSamePrefix(const NqlNetId& a, const NqlNetId& b)
{
    return std::equal(a.b, a.b + PREFIX_SIZE, b.b);
}

bool Skip(std::u16string_view& text, char16_t c)
{
    const bool bThere = text.starts_with(c);
    text.remove_prefix(bThere ? 1 : 0);
    return bThere;
}

/// The low byte of a decimal number, which may have white space and a sign in front.
std::optional<uint8_t> TakeNumber(std::u16string_view& text)
{
    text.remove_prefix(std::min(text.find_first_not_of(u" \t\n\v\f\r"), text.size()));
    const bool bNegative = !Skip(text, u'+') && Skip(text, u'-');
    const std::u16string_view digits = text.substr(0, text.find_first_not_of(u"0123456789"));
    if (digits.empty())
        return std::nullopt;
    text.remove_prefix(digits.size());

    uint8_t n = 0;
    for (const char16_t digit : digits)
        n = uint8_t(n * 10 + (digit - u'0'));
    return uint8_t(bNegative ? -n : n);
}

/// How many numbers of the text stand where the pattern has a '#'.
int Scan(std::u16string_view text, std::u16string_view pattern, NqlNetId& id)
{
    int nNumbers = 0;
    for (const char16_t expected : pattern)
    {
        const std::optional<uint8_t> number = expected == u'#' ? TakeNumber(text) : std::nullopt;
        if (number)
            id.b[nNumbers++] = *number;
        else if (expected == u'#' || !Skip(text, expected))
            break;
    }
    return nNumbers;
}

} // namespace

bool HasNetIdSuffix(const NqlNetId& id)
{
    return id.b[PREFIX_SIZE] != 0 && id.b[PREFIX_SIZE + 1] != 0;
}

bool IsLocalNetId(const NqlNetId& id)
{
    return HaveSamePrefix(id, NqlNetId{}) && HasNetIdSuffix(id);
}

void ClearNetIdPrefix(NqlNetId& id)
{
    std::fill_n(id.b, PREFIX_SIZE, 0);
}

bool MakeNetIdLocal(NqlNetId& id, const NqlNetId& own)
{
    const bool bOwn = HaveSamePrefix(id, own);
    if (bOwn)
        ClearNetIdPrefix(id);
    return bOwn;
}

bool CompleteNetId(NqlNetId& id, const NqlNetId& own)
{
    const bool bLocal = IsLocalNetId(id);
    if (bLocal)
        std::copy_n(own.b, PREFIX_SIZE, id.b);
    return bLocal;
}

NqlNetId ResolveNetId(NqlNetId id, const NqlNetId& own)
{
    CompleteNetId(id, own);
    return id;
}

int ParseNetId(NqlNetId& id, std::u16string_view text)
{
    if (Scan(text, u"#.#.#.#.#.#", id) == NET_ID_NUMBERS)
        return NET_ID_NUMBERS;

    const int nNumbers = Scan(text, u"[#.#.#.#].#.#", id);
    ClearNetIdPrefix(id);
    if (nNumbers != NET_ID_NUMBERS)
        id = {};
    return nNumbers;
}

} // namespace km
