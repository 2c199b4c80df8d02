#pragma once

#include "Ovx/Bytes.h"
#include "host/Router.h"
#include "kmfilter/ArchiveService.h"
#include "kmfilter/Ovx.h"

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace km::host
{

/// The steps of the archive protocol, each of which a test can make fail.
enum class ArchiveStep : uint8_t
{
    OpenWrite,
    Write,
    CloseWrite,
    OpenRead,
    Read,
    CloseRead,
};

/// What a step answers in place of doing its work.
struct ArchiveFault
{
    enum class Kind : uint8_t
    {
        Result,      ///< `nCode` in the result word.
        HeaderError, ///< `nCode` as the response header's error code, with no payload.
        Silence,     ///< No answer at all.
    };

    Kind kind;
    uint32_t nCode;

    static constexpr ArchiveFault Result(uint32_t nCode) { return {Kind::Result, nCode}; }
    static constexpr ArchiveFault HeaderError(uint32_t nCode) { return {Kind::HeaderError, nCode}; }
    static constexpr ArchiveFault Silence() { return {Kind::Silence, 0}; }
};

/// The runtime's archive service at `PORT` of the router's net id. It keeps files in one directory that it is
/// given, and reaches nothing outside it. Any thread may call it; any number of files may be open at once, up
/// to `MAX_OPEN`.
///
/// - A Write to `OPEN_WRITE` or `OPEN_READ`, with `BOOT_PROJECT` or `BOOT_DATA` as index offset and a plain
///   file name as data, opens that file; the result word is the handle, or `NOT_OPENED`. The boot project
///   `name` lies in "name.bootproject", boot data in "name.bootdata": no name of one kind is a name of the
///   other. A name with a separator, "..", a NUL, or more than `MAX_NAME` bytes, or an empty one, is refused.
/// - A handle is an index group, with `HANDLE_OFFSET`. A Write of data to a write handle appends them, a
///   Write of none closes it; a Read of n bytes from a read handle answers the next ones, at most n and at
///   most `MAX_READ`, none at the end; a Write of none closes it. Unknown handles are answered
///   `InvalidIndexGroup`, a handle of the other kind `AccessNotPermitted`.
/// - Writing goes to a temporary "name.kind.N.tmp" beside the file. The close flushes it to disk and renames
///   it over the file, so that a reader sees the old file or the new one, whole. A save that fails on its
///   way, is never closed, or outlives the service leaves the old file as it was and its temporary removed.
/// - A reader reads the file as it was when it was opened.
class ArchiveService
{
public:
    static constexpr uint16_t PORT = ARCHIVE_SERVICE_PORT;
    static constexpr uint32_t OPEN_WRITE = ARCHIVE_OPEN_WRITE;
    static constexpr uint32_t OPEN_READ = ARCHIVE_OPEN_READ;
    static constexpr uint32_t BOOT_PROJECT = ARCHIVE_BOOT_PROJECT;
    static constexpr uint32_t BOOT_DATA = ARCHIVE_BOOT_DATA;
    static constexpr uint32_t HANDLE_OFFSET = ARCHIVE_HANDLE_OFFSET;
    static constexpr uint32_t NOT_OPENED = ARCHIVE_NO_HANDLE;
    /// Set in the answer to an open for reading when a test asks for it; the handle lies in the other bits.
    static constexpr uint32_t READ_FLAG = ARCHIVE_READ_FLAG;
    static constexpr size_t MAX_NAME = 200;
    static constexpr uint32_t MAX_READ = 1 << 20;
    static constexpr size_t MAX_OPEN = 64;
    static constexpr uint32_t ALWAYS = UINT32_MAX;

    /// Binds `Address()` on the router. Throws `std::runtime_error` when the directory cannot be opened or
    /// the address is taken.
    ArchiveService(Router& router, const std::filesystem::path& directory);
    ArchiveService(const ArchiveService&) = delete;
    ArchiveService& operator=(const ArchiveService&) = delete;
    /// Unbinds, then drops every file still open: reads end, unfinished saves are thrown away.
    ~ArchiveService();

    static constexpr NqlAddr Address() { return {Router::NET_ID, PORT}; }

    /// The file in the directory that holds `name` of kind `nKind`; nothing for a name or kind refused.
    static std::optional<std::string> FileName(std::string_view name, uint32_t nKind);

    /// Makes the next `nTimes` runs of `step` answer `fault` without doing their work, or heals it with
    /// nothing. A write that is skipped so spoils its save: the close then answers `Generic` and keeps the
    /// old file.
    void SetFault(ArchiveStep step, std::optional<ArchiveFault> fault, uint32_t nTimes = ALWAYS);
    /// Sets `READ_FLAG` in the answers to the opens for reading from now on.
    void SetReadFlag(bool bSet);

    /// Files open now, of both kinds.
    size_t OpenFiles() const;

private:
    /// A file descriptor that is closed with its holder.
    class Descriptor
    {
    public:
        explicit Descriptor(int nFd = -1) : m_nFd(nFd) {}
        Descriptor(Descriptor&& other) noexcept : m_nFd(std::exchange(other.m_nFd, -1)) {}
        Descriptor& operator=(Descriptor&&) = delete;
        ~Descriptor();
        int Get() const { return m_nFd; }

    private:
        int m_nFd;
    };

    struct OpenFile;
    struct Request;

    /// What a request is answered: the result word, and for a Read its data.
    struct Reply
    {
        std::optional<ArchiveFault> fault{};
        uint32_t nResult = 0;
        std::vector<uint8_t> data{};
    };

    struct Injection
    {
        ArchiveFault fault;
        uint32_t nLeft;
    };

    static void Receive(void* pService, NqlHeader* pPacket);
    void Answer(const NqlHeader& request, const Reply& reply);

    // These are called with the lock held.
    Reply Serve(const Request& request);
    Reply ServeHandle(const Request& request);
    Reply Perform(ArchiveStep step, const Request& request, OpenFile* pFile);
    std::optional<ArchiveFault> TakeFault(ArchiveStep step);
    uint32_t OpenForWriting(Bytes name, uint32_t nKind);
    uint32_t OpenForReading(Bytes name, uint32_t nKind);
    uint32_t Adopt(std::unique_ptr<OpenFile> pFile);
    OvxError Append(OpenFile& file, Bytes data);
    std::vector<uint8_t> ReadFrom(OpenFile& file, uint32_t nLength, OvxError& result);
    OvxError Publish(OpenFile& file);

    Router& m_router;
    Descriptor m_directory;
    mutable std::mutex m_mutex;
    std::map<uint32_t, std::unique_ptr<OpenFile>> m_files;
    std::array<std::optional<Injection>, 6> m_faults;
    uint32_t m_nNextHandle = 1;
    uint64_t m_nNextTemporary = 1;
    bool m_bReadFlag = false;
};

} // namespace km::host
