#include "os/Registry.h"

#include "platform/Registry.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>

namespace km
{

namespace registry = platform::registry;

bool CRegistryAccess::QueryValue(Name key, Name name, uint32_t& nValue, std::optional<uint32_t> nDefault)
{
    std::array<uint8_t, sizeof(uint32_t)> bytes{};
    if (registry::ReadBytes(key, name, bytes))
        nValue = std::bit_cast<uint32_t>(bytes);
    else if (nDefault)
        nValue = *nDefault;
    else
        return false;
    return true;
}

bool CRegistryAccess::QueryValue(Name key, Name name, CCountedWString& text,
                                 std::optional<std::u16string_view> defaultText)
{
    const std::span<char16_t> room = text.Room();
    if (const std::optional<size_t> nChars = registry::ReadText(key, name, room))
        text.SetChars(*nChars);
    else if (defaultText && defaultText->size() <= room.size())
        text.SetChars(defaultText->copy(room.data(), room.size()));
    else
        return false;
    return true;
}

bool CRegistryAccess::QueryValue(Name key, Name name, std::span<uint8_t> data,
                                 std::span<const uint8_t> defaultData)
{
    if (registry::ReadBytes(key, name, data))
        return true;
    if (defaultData.empty() || defaultData.size() > data.size())
        return false;
    std::ranges::copy(defaultData, data.begin());
    return true;
}

bool CRegistryAccess::SetDword(uint32_t nValue, Name key, Name name)
{
    return registry::WriteNumber(key, name, nValue, platform::Flush::No);
}

bool CRegistryAccess::SetDwordFlushed(Name key, Name name, uint32_t nValue)
{
    return registry::WriteNumber(key, name, nValue, platform::Flush::Yes);
}

bool CRegistryAccess::SetBinary(std::span<const uint8_t> data, Name key, Name name)
{
    return registry::WriteBytes(key, name, data);
}

bool CRegistryAccess::EnumSubKey(Name key, uint32_t nIndex, std::span<char16_t> name)
{
    if (name.empty())
        return false;
    const std::optional<size_t> nChars = registry::ReadSubKeyName(key, nIndex, name.first(name.size() - 1));
    if (nChars)
        name[*nChars] = u'\0';
    return nChars.has_value();
}

bool CRegistryAccess::KeyExists(Name key)
{
    return registry::KeyExists(key);
}

bool CRegistryAccess::CreateKey(Name key)
{
    return registry::CreateKey(key);
}

uint32_t ReadSystemSetting(std::u16string_view name, uint32_t nDefault)
{
    uint32_t nValue = 0;
    CRegistryAccess::QueryValue(SYSTEM_KEY, name, nValue, nDefault);
    return nValue;
}

bool StoreSymbolVersion(uint16_t nPort, uint32_t nVersion)
{
    std::array<char, sizeof("SymbolVersion65535")> narrow{};
    std::snprintf(narrow.data(), narrow.size(), "SymbolVersion%d", nPort);
    std::array<char16_t, narrow.size()> name{};
    platform::AnsiToWide(narrow.data(), name);
    // A fresh registry has no such key yet.
    return CRegistryAccess::CreateKey(SYMBOL_VERSIONS_KEY) &&
           CRegistryAccess::SetDwordFlushed(SYMBOL_VERSIONS_KEY, name.data(), nVersion);
}

} // namespace km
