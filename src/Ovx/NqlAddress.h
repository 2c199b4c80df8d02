#pragma once

#include "kmfilter/Nql.h"

#include <string_view>

// Net ids and addresses are values: they are made, cleared, copied and compared for equality as such, and net
// ids also order by their bytes. A net id in local form, 0.0.0.0.e.f, stands for the own prefix with e.f.

namespace km
{

/// Both bytes of the suffix are other than 0.
bool HasNetIdSuffix(const NqlNetId& id);
bool IsLocalNetId(const NqlNetId& id);
void ClearNetIdPrefix(NqlNetId& id);

/// Clears the prefix when it is the own one, and tells whether it was.
bool MakeNetIdLocal(NqlNetId& id, const NqlNetId& own);
/// Puts the own prefix into an id in local form, and tells whether it was one.
bool CompleteNetId(NqlNetId& id, const NqlNetId& own);
NqlNetId ResolveNetId(NqlNetId id, const NqlNetId& own);

/// Reads "a.b.c.d.e.f", or "[a.b.c.d].e.f" for the local form, keeping the low byte of each number. Answers 6
/// on success; otherwise the id is cleared and the answer is how many numbers of the second form there were.
int ParseNetId(NqlNetId& id, std::u16string_view text);

/// Addresses order as signed 64-bit numbers, which is not the order of their net ids.
constexpr bool IsLessNqlAddr(const NqlAddr& a, const NqlAddr& b)
{
    return std::bit_cast<int64_t>(a) < std::bit_cast<int64_t>(b);
}

constexpr bool IsGreaterNqlAddr(const NqlAddr& a, const NqlAddr& b)
{
    return IsLessNqlAddr(b, a);
}

} // namespace km
