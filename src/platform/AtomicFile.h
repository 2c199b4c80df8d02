#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A file that is only ever read and replaced as a whole. These functions may throw `std::bad_alloc`.
namespace km::platform
{

enum class Flush
{
    No,  ///< A power failure soon after may bring the old content back.
    Yes, ///< The change is on the disk when the call returns.
};

/// Empty for a file that does not exist; nothing for one that cannot be read or is not a regular file.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

/// Readers find the old content or the new one, also after a crash. The file keeps its permissions. The
/// caller holds the `WriterLock`, and the path is absolute.
bool ReplaceFile(const std::filesystem::path& path, std::string_view content, Flush flush);

/// Keeps the file's other writers waiting, in this process and in others.
class WriterLock
{
public:
    explicit WriterLock(const std::filesystem::path& path);
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    ~WriterLock();

    bool IsHeld() const { return m_bHeld; }

private:
    int m_nFile;
    bool m_bHeld;
};

} // namespace km::platform
