#include "platform/Directory.h"

#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/stat.h>

namespace km::platform
{
namespace
{

constexpr size_t MAX_BYTES_PER_WIDE_CHAR = 3;

DirectoryError ToDirectoryError(int nError)
{
    switch (nError)
    {
    case EEXIST:
        return DirectoryError::AlreadyExists;
    case ENOENT:
    case ENOTDIR:
        return DirectoryError::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return DirectoryError::AccessDenied;
    case ENOSPC:
    case EDQUOT:
        return DirectoryError::DiskFull;
    case ENAMETOOLONG:
        return DirectoryError::NameTooLong;
    default:
        return DirectoryError::Failed;
    }
}

} // namespace

DirectoryError CreateDirectory(std::u16string_view path)
{
    if (path.size() > MAX_DIRECTORY_PATH_LENGTH)
        return DirectoryError::NameTooLong;
    std::array<char, MAX_DIRECTORY_PATH_LENGTH * MAX_BYTES_PER_WIDE_CHAR + 1> name{};
    if (path.find(u'\0') != path.npos || !WideToAnsi(path, name))
        return DirectoryError::InvalidName;
    std::replace(name.begin(), name.end(), '\\', '/');
    return mkdir(name.data(), ACCESSPERMS) == 0 ? DirectoryError::None : ToDirectoryError(errno);
}

} // namespace km::platform
