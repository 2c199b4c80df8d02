#pragma once

#include <cstdint>

namespace km
{

/// Names a class, an interface, an event class or a data type.
struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);

/// {n-0000-0000-E000-000000000064}; a variant of an interface counts up the second field.
constexpr GUID BuildInterfaceId(uint32_t n, uint16_t nVariant = 0)
{
    return {n, nVariant, 0, {0xE0, 0, 0, 0, 0, 0, 0, 0x64}};
}

/// {n-0000-0000-F000-000000000064}
constexpr GUID BuildClassId(uint32_t n)
{
    return {n, 0, 0, {0xF0, 0, 0, 0, 0, 0, 0, 0x64}};
}

} // namespace km
