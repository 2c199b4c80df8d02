/*
 * Splits wide paths into fixed-size parts and creates directory chains one prefix at a time.
 */
#include "os/Path.h"

#include <algorithm>

namespace km
{
namespace
{

void Store(PathPart* pPart, std::u16string_view text)
{
    if (pPart)
        (*pPart)[text.copy(pPart->data(), pPart->size() - 1)] = u'\0';
}

} // namespace

void SplitPathW(std::u16string_view path, char16_t* pDrive, PathPart& dir, PathPart* pName, PathPart* pExt)
{
    if (pDrive)
        *pDrive = u'\0';
    // For `C:\a\b.tar.gz` this leaves `\a\b.tar.gz`, giving directory `\a\`, name `b` and
    // extension `tar.gz`. Without a backslash `find` gives `npos`, and the minimum empties the
    // path.
    path.remove_prefix(std::min(path.find(u'\\'), path.size()));
    const size_t nDirLength = path.empty() ? 0 : path.rfind(u'\\') + 1;
    const std::u16string_view file = path.substr(nDirLength);
    const size_t nDot = file.find(u'.');

    Store(&dir, path.substr(0, nDirLength));
    Store(pName, file.substr(0, nDot));
    Store(pExt, nDot == file.npos ? std::u16string_view() : file.substr(nDot + 1));
}

DirectoryError CreateDirectoryPath(std::u16string_view path)
{
    if (path.size() > platform::MAX_DIRECTORY_PATH_LENGTH)
        return DirectoryError::NameTooLong;

    DirectoryError error = DirectoryError::None;
    for (size_t nEnd = 0; nEnd < path.size();)
    {
        // For `a\b` the prefixes are `a\` and then `a\b`. An error on an earlier prefix does not
        // stop the walk; the next result replaces it.
        nEnd = std::min(path.find_first_of(u"\\/", nEnd), path.size() - 1) + 1;
        error = platform::CreateDirectory(path.substr(0, nEnd));
    }
    return error;
}

} // namespace km
