#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The program and the shared objects that are loaded in this process.
namespace km::platform
{

/// The lowest address of a loaded module's image; null for none. It does not keep the module loaded.
using ModuleHandle = const void*;

/// The characters that a module's path may take, with its NUL.
constexpr size_t MODULE_PATH_LENGTH = 260;

struct ModuleImage
{
    const void* pBase;
    uint32_t nSize;
    std::array<char, MODULE_PATH_LENGTH> path; ///< Absolute, cut to fit and terminated.
};

/// The module that this code is linked into.
ModuleHandle GetOwnModule();

/// The module whose file has this name, in any case of its ASCII letters; the own one before any other.
/// "Name.dll" also finds "Name.so".
ModuleHandle FindModule(std::u16string_view name);

/// Nothing for a handle that is no loaded module's.
std::optional<ModuleImage> QueryModule(ModuleHandle hModule);

/// What follows the last separator of a path; all of it when there is none.
constexpr std::string_view FileNameOf(std::string_view path)
{
    return path.substr(path.rfind('/') + 1);
}

} // namespace km::platform
