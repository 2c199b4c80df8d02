#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace km::platform
{

constexpr size_t MAX_DIRECTORY_PATH_LENGTH = 259;

enum class DirectoryError : uint32_t
{
    None = 0,
    PathNotFound = 3,
    AccessDenied = 5,
    Failed = 31,
    DiskFull = 112,
    InvalidName = 123,
    AlreadyExists = 183,
    NameTooLong = 206,
};

/// Creates one directory, whose parent must exist. Both "\" and "/" separate names.
DirectoryError CreateDirectory(std::u16string_view path);

} // namespace km::platform
