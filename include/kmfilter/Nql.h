#pragma once

#include <compare>
#include <cstdint>

namespace km
{

/// Names a router, written a.b.c.d.e.f: a prefix of four bytes and a suffix of two.
struct NqlNetId
{
    uint8_t b[6];

    friend constexpr auto operator<=>(const NqlNetId&, const NqlNetId&) = default;
};
static_assert(sizeof(NqlNetId) == 6);

struct NqlHeader;
struct NqlPortRegistration;

} // namespace km
