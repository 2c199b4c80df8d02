#pragma once

#include "platform/AtomicFile.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The machine's registry, kept in the file that docs/registry.md describes. Every call goes to the disk, so
// none belongs in a real-time task; any thread may call. All fail while the file is damaged, and a read that
// fails leaves its destination as it was.
namespace km::platform::registry
{

bool KeyExists(std::u16string_view key) noexcept;

/// Creates the key and those above it, as far as they are missing.
bool CreateKey(std::u16string_view key) noexcept;

/// Writes the name of a key directly below `key`, without a NUL, and answers its length.
std::optional<size_t> ReadSubKeyName(std::u16string_view key, size_t nIndex,
                                     std::span<char16_t> out) noexcept;

/// Writes the bytes of a value of any type and answers their count. Fails when they do not fit.
std::optional<size_t> ReadBytes(std::u16string_view key, std::u16string_view name,
                                std::span<uint8_t> out) noexcept;

/// Takes a value of any type as wide text, writes it without its NUL and answers its length. Fails when it
/// does not fit.
std::optional<size_t> ReadText(std::u16string_view key, std::u16string_view name,
                               std::span<char16_t> out) noexcept;

/// Both fail when the key does not exist.
bool WriteNumber(std::u16string_view key, std::u16string_view name, uint32_t nValue, Flush flush) noexcept;
bool WriteBytes(std::u16string_view key, std::u16string_view name, std::span<const uint8_t> data) noexcept;

} // namespace km::platform::registry
