#pragma once

#include "os/CountedString.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace km
{

constexpr std::u16string_view KALMORA_KEY = uR"(SOFTWARE\Dravholt\Kalmora3)";
constexpr std::u16string_view SYSTEM_KEY = uR"(SOFTWARE\Dravholt\Kalmora3\System)";
constexpr std::u16string_view SYMBOL_VERSIONS_KEY = uR"(SOFTWARE\Dravholt\Kalmora3\System\SymbolVersions)";

/// The settings under HKEY_LOCAL_MACHINE. Keys and names are counted strings or any other wide text. Each
/// operation goes to the disk, so none belongs in a real-time task.
class CRegistryAccess
{
public:
    using Name = std::u16string_view;

    /// Reads a value, whatever its stored type, as a number, as a text of up to the string's capacity, or as
    /// bytes. When it is missing or too large the default takes its place; without a default that fits, the
    /// answer is false and the destination stays as it was.
    static bool QueryValue(Name key, Name name, uint32_t& nValue, std::optional<uint32_t> nDefault = {});
    static bool QueryValue(Name key, Name name, CCountedWString& text,
                           std::optional<std::u16string_view> defaultText = {});
    static bool QueryValue(Name key, Name name, std::span<uint8_t> data,
                           std::span<const uint8_t> defaultData = {});

    /// The three setters fail when the key does not exist.
    static bool SetDword(uint32_t nValue, Name key, Name name);
    /// The value is on the disk when the call returns.
    static bool SetDwordFlushed(Name key, Name name, uint32_t nValue);
    static bool SetBinary(std::span<const uint8_t> data, Name key, Name name);

    /// The name of a key directly below `key`, with its NUL. False past the last one or when it does not fit.
    static bool EnumSubKey(Name key, uint32_t nIndex, std::span<char16_t> name);
    static bool KeyExists(Name key);
    /// True when the key exists afterwards.
    static bool CreateKey(Name key);
};

/// Whether values may be kept in the registry.
constexpr bool OsPersistEnabled()
{
    return true;
}

/// A number under `SYSTEM_KEY`; `nDefault` when it cannot be read.
uint32_t ReadSystemSetting(std::u16string_view name, uint32_t nDefault = 0);

/// Sets and flushes "SymbolVersion<port>" under `SYMBOL_VERSIONS_KEY`, which it creates if need be.
bool StoreSymbolVersion(uint16_t nPort, uint32_t nVersion);

} // namespace km
