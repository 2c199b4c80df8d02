#include "platform/CreateGuid.h"

#include <unistd.h>

namespace km::platform
{

std::optional<GUID> CreateGuid()
{
    constexpr uint16_t VERSION_MASK = 0xF000;
    constexpr uint16_t VERSION_RANDOM = 0x4000;
    constexpr uint8_t VARIANT_MASK = 0xC0;
    constexpr uint8_t VARIANT_STANDARD = 0x80;

    GUID guid{};
    if (getentropy(&guid, sizeof(guid)) != 0)
        return std::nullopt;
    guid.Data3 = (guid.Data3 & ~VERSION_MASK) | VERSION_RANDOM;
    guid.Data4[0] = (guid.Data4[0] & ~VARIANT_MASK) | VARIANT_STANDARD;
    return guid;
}

} // namespace km::platform
