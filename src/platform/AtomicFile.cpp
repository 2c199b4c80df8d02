#include "platform/AtomicFile.h"

#include <array>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace km::platform
{
namespace
{

constexpr mode_t NEW_FILE_MODE = 0666;
constexpr mode_t PERMISSION_BITS = 0777;
constexpr size_t READ_SIZE = 4096;

class OpenFile
{
public:
    OpenFile(const char* pPath, int nFlags, mode_t mode = 0) : m_nFile(open(pPath, nFlags | O_CLOEXEC, mode))
    {
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (IsOpen())
            close(m_nFile);
    }

    bool IsOpen() const { return m_nFile >= 0; }
    int Get() const { return m_nFile; }

private:
    const int m_nFile;
};

bool WriteAll(const OpenFile& file, std::string_view content)
{
    while (!content.empty())
    {
        const ssize_t nWritten = TEMP_FAILURE_RETRY(write(file.Get(), content.data(), content.size()));
        if (nWritten <= 0)
            return false;
        content.remove_prefix(size_t(nWritten));
    }
    return true;
}

/// Writes the file that is to take the place of `pOldPath`.
bool WriteSuccessor(const char* pPath, const char* pOldPath, std::string_view content)
{
    struct stat old = {};
    const bool bHasOld = stat(pOldPath, &old) == 0;
    if (bHasOld && access(pOldPath, W_OK) != 0)
        return false;

    const mode_t mode = bHasOld ? old.st_mode & PERMISSION_BITS : NEW_FILE_MODE;
    unlink(pPath); // A writer that crashed may have left one.
    const OpenFile file(pPath, O_WRONLY | O_CREAT | O_EXCL, mode);
    if (!file.IsOpen())
        return false;
    if (bHasOld)
    {
        // Only a privileged process may hand the file to its old owner; any other becomes the owner.
        [[maybe_unused]] const int nOwned = fchown(file.Get(), old.st_uid, old.st_gid);
        fchmod(file.Get(), mode);
    }
    // Without the sync, the new name could reach the disk before the content does.
    return WriteAll(file, content) && fsync(file.Get()) == 0;
}

} // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path)
{
    const OpenFile file(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (!file.IsOpen())
        return errno == ENOENT ? std::optional(std::string()) : std::nullopt;
    struct stat status = {};
    if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;

    std::string content;
    std::array<char, READ_SIZE> buffer{};
    while (const ssize_t nRead = TEMP_FAILURE_RETRY(read(file.Get(), buffer.data(), buffer.size())))
    {
        if (nRead < 0)
            return std::nullopt;
        content.append(buffer.data(), size_t(nRead));
    }
    return content;
}

bool ReplaceFile(const std::filesystem::path& path, std::string_view content, Flush flush)
{
    const std::string successor = path.native() + ".new";
    if (!WriteSuccessor(successor.c_str(), path.c_str(), content) ||
        std::rename(successor.c_str(), path.c_str()) != 0)
    {
        unlink(successor.c_str());
        return false;
    }
    if (flush == Flush::No)
        return true;
    const OpenFile folder(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    return folder.IsOpen() && fsync(folder.Get()) == 0;
}

// The lock lies on a file of its own, because the guarded file is another one after each replacement.
WriterLock::WriterLock(const std::filesystem::path& path)
    : m_nFile(open((path.native() + ".lock").c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                   NEW_FILE_MODE)),
      m_bHeld(m_nFile >= 0 && TEMP_FAILURE_RETRY(flock(m_nFile, LOCK_EX)) == 0)
{
}

WriterLock::~WriterLock()
{
    // Closing alone would leave the lock with a child that was forked meanwhile.
    if (m_bHeld)
        flock(m_nFile, LOCK_UN);
    if (m_nFile >= 0)
        close(m_nFile);
}

} // namespace km::platform
