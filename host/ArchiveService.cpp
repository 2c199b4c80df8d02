#include "host/ArchiveService.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace km::host
{

/// A file open under a handle. A file open for writing is its temporary until it is published; whatever
/// ends it otherwise removes the temporary.
struct ArchiveService::OpenFile
{
    OpenFile(Descriptor descriptor, int nDirectoryFd, std::string targetName, std::string temporaryName)
        : fd(std::move(descriptor)), nDirectory(nDirectoryFd), target(std::move(targetName)),
          temporary(std::move(temporaryName))
    {
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (!temporary.empty())
            ::unlinkat(nDirectory, temporary.c_str(), 0);
    }

    bool IsWriting() const { return !target.empty(); }

    Descriptor fd;
    int nDirectory;
    std::string target;    ///< Empty for a file open for reading.
    std::string temporary; ///< Empty once published, and for reading.
    bool bSpoilt = false;  ///< Some data did not reach the temporary, which must then never be published.
};

/// A request as far as this service reads it; `bWhole` when its payload holds what it announces.
struct ArchiveService::Request
{
    OvxCommand command;
    uint32_t nGroup;
    uint32_t nOffset;
    uint32_t nLength;
    Bytes data;
    bool bWhole;

    static Request Decode(const NqlHeader& packet)
    {
        Request request{OvxCommand(packet.commandId), 0, 0, 0, {}, false};
        ByteReader in(DataOf(packet));
        request.nGroup = in.U32();
        request.nOffset = in.U32();
        request.nLength = in.U32();
        if (request.command == OvxCommand::Write)
            request.data = in.Bytes(request.nLength);
        request.bWhole = in.Ok();
        return request;
    }
};

ArchiveService::Descriptor::~Descriptor()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
}

ArchiveService::ArchiveService(Router& router, const std::filesystem::path& directory)
    : m_router(router), m_directory(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (m_directory.Get() < 0)
        throw std::runtime_error("The archive's directory cannot be opened: " + directory.string());
    if (!m_router.Bind(Address(), {this, Receive, {}}))
        throw std::runtime_error("The archive service's address is taken.");
}

ArchiveService::~ArchiveService()
{
    m_router.Unbind(Address());
}

std::optional<std::string> ArchiveService::FileName(std::string_view name, uint32_t nKind)
{
    // Two suffixes of which neither ends the other, so that the two kinds never share a file.
    const char* pSuffix = nKind == BOOT_PROJECT ? ".bootproject" : nKind == BOOT_DATA ? ".bootdata" : nullptr;
    const bool bPlain = !name.empty() && name.size() <= MAX_NAME && name.find_first_of("/\\") == name.npos &&
                        name.find('\0') == name.npos && name.find("..") == name.npos && name != ".";
    if (!pSuffix || !bPlain)
        return std::nullopt;
    return std::string(name) + pSuffix;
}

void ArchiveService::SetFault(ArchiveStep step, std::optional<ArchiveFault> fault, uint32_t nTimes)
{
    const std::lock_guard lock(m_mutex);
    auto& injection = m_faults.at(size_t(step));
    injection.reset();
    if (fault && nTimes != 0)
        injection = Injection{*fault, nTimes};
}

void ArchiveService::SetReadFlag(bool bSet)
{
    const std::lock_guard lock(m_mutex);
    m_bReadFlag = bSet;
}

size_t ArchiveService::OpenFiles() const
{
    const std::lock_guard lock(m_mutex);
    return m_files.size();
}

void ArchiveService::Receive(void* pService, NqlHeader* pPacket)
{
    auto& self = *static_cast<ArchiveService*>(pService);
    const bool bRequest =
        (pPacket->stateFlags & (NQL_FLAG_OVX_COMMAND | NQL_FLAG_RESPONSE)) == NQL_FLAG_OVX_COMMAND;
    if (bRequest)
    {
        std::unique_lock lock(self.m_mutex);
        const Reply reply = self.Serve(Request::Decode(*pPacket));
        // Answered without the lock, so that a requester may send its next request from inside the delivery.
        lock.unlock();
        self.Answer(*pPacket, reply);
    }
    self.m_router.FreePacket(pPacket, nullptr);
}

void ArchiveService::Answer(const NqlHeader& request, const Reply& reply)
{
    const ArchiveFault::Kind kind = reply.fault ? reply.fault->kind : ArchiveFault::Kind::Result;
    if (kind == ArchiveFault::Kind::Silence)
        return;
    if (kind == ArchiveFault::Kind::HeaderError)
    {
        RouterPacket packet = NewPacket(m_router, sizeof(NqlHeader));
        if (!packet)
            return;
        *packet = {.target = request.source,
                   .source = request.target,
                   .commandId = request.commandId,
                   .stateFlags = NQL_FLAG_OVX_COMMAND | NQL_FLAG_RESPONSE,
                   .dataLength = 0,
                   .errorCode = reply.fault->nCode,
                   .invokeId = request.invokeId};
        SendPacket(m_router, std::move(packet));
        return;
    }

    std::vector<uint8_t> payload(2 * sizeof(uint32_t) + reply.data.size());
    ByteWriter out(payload);
    out.U32(reply.fault ? reply.fault->nCode : reply.nResult);
    const auto command = OvxCommand(request.commandId);
    if (command == OvxCommand::Read || command == OvxCommand::ReadWrite)
        out.U32(uint32_t(reply.data.size())).Bytes(reply.data);
    m_router.SendResponse(request, out.Written());
}

ArchiveService::Reply ArchiveService::Serve(const Request& request)
{
    if (request.command != OvxCommand::Read && request.command != OvxCommand::Write)
        return {.nResult = uint32_t(OvxError::ServiceNotSupported)};
    if (request.command == OvxCommand::Write && (request.nGroup == OPEN_WRITE || request.nGroup == OPEN_READ))
    {
        const ArchiveStep step =
            request.nGroup == OPEN_WRITE ? ArchiveStep::OpenWrite : ArchiveStep::OpenRead;
        if (std::optional<ArchiveFault> fault = TakeFault(step))
            return {.fault = fault};
        // Whatever keeps a file from opening is "not opened": any other word would be taken for a handle.
        if (!request.bWhole)
            return {.nResult = NOT_OPENED};
        return Perform(step, request, nullptr);
    }
    if (!request.bWhole)
        return {.nResult = uint32_t(OvxError::InvalidSize)};
    return ServeHandle(request);
}

ArchiveService::Reply ArchiveService::ServeHandle(const Request& request)
{
    const auto found = m_files.find(request.nGroup);
    if (found == m_files.end())
        return {.nResult = uint32_t(OvxError::InvalidIndexGroup)};
    if (request.nOffset != HANDLE_OFFSET)
        return {.nResult = uint32_t(OvxError::InvalidIndexOffset)};

    OpenFile& file = *found->second;
    const bool bRead = request.command == OvxCommand::Read;
    const bool bWrongKind = file.IsWriting() ? bRead : !bRead && !request.data.empty();
    if (bWrongKind)
        return {.nResult = uint32_t(OvxError::AccessNotPermitted)};
    const ArchiveStep step = bRead                  ? ArchiveStep::Read
                             : !file.IsWriting()    ? ArchiveStep::CloseRead
                             : request.data.empty() ? ArchiveStep::CloseWrite
                                                    : ArchiveStep::Write;
    if (std::optional<ArchiveFault> fault = TakeFault(step))
    {
        file.bSpoilt = file.bSpoilt || step == ArchiveStep::Write;
        return {.fault = fault};
    }
    return Perform(step, request, &file);
}

ArchiveService::Reply ArchiveService::Perform(ArchiveStep step, const Request& request, OpenFile* pFile)
{
    OvxError result = OvxError::None;
    switch (step)
    {
    case ArchiveStep::OpenWrite:
        return {.nResult = OpenForWriting(request.data, request.nOffset)};
    case ArchiveStep::OpenRead:
        return {.nResult = OpenForReading(request.data, request.nOffset)};
    case ArchiveStep::Write:
        return {.nResult = uint32_t(Append(*pFile, request.data))};
    case ArchiveStep::Read:
    {
        std::vector<uint8_t> data = ReadFrom(*pFile, request.nLength, result);
        return {.nResult = uint32_t(result), .data = std::move(data)};
    }
    case ArchiveStep::CloseWrite:
        result = Publish(*pFile);
        break;
    case ArchiveStep::CloseRead:
        break;
    }
    m_files.erase(request.nGroup);
    return {.nResult = uint32_t(result)};
}

std::optional<ArchiveFault> ArchiveService::TakeFault(ArchiveStep step)
{
    auto& injection = m_faults.at(size_t(step));
    if (!injection)
        return std::nullopt;
    const ArchiveFault fault = injection->fault;
    if (injection->nLeft != ALWAYS && --injection->nLeft == 0)
        injection.reset();
    return fault;
}

uint32_t ArchiveService::OpenForWriting(Bytes name, uint32_t nKind)
{
    const std::optional<std::string> target = FileName(TextOf(name), nKind);
    if (!target || m_files.size() >= MAX_OPEN)
        return NOT_OPENED;
    // A fresh name of its own, so that two saves of one file never share a temporary. It ends in ".tmp",
    // which no archive file does.
    while (true)
    {
        std::string temporary = *target + "." + std::to_string(m_nNextTemporary++) + ".tmp";
        Descriptor fd(::openat(m_directory.Get(), temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.Get() >= 0)
            return Adopt(
                std::make_unique<OpenFile>(std::move(fd), m_directory.Get(), *target, std::move(temporary)));
        if (errno != EEXIST)
            return NOT_OPENED;
    }
}

uint32_t ArchiveService::OpenForReading(Bytes name, uint32_t nKind)
{
    const std::optional<std::string> target = FileName(TextOf(name), nKind);
    if (!target || m_files.size() >= MAX_OPEN)
        return NOT_OPENED;
    // A link could lead out of the directory: it is not followed. Opening a FIFO or a device could wait for
    // good, with the lock held, so nothing waits, and only a regular file is read.
    Descriptor fd(
        ::openat(m_directory.Get(), target->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status
    {
    };
    if (fd.Get() < 0 || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return NOT_OPENED;
    const uint32_t nHandle = Adopt(std::make_unique<OpenFile>(std::move(fd), m_directory.Get(), "", ""));
    return m_bReadFlag ? nHandle | READ_FLAG : nHandle;
}

uint32_t ArchiveService::Adopt(std::unique_ptr<OpenFile> pFile)
{
    // Handles stay clear of the two open groups, of 0 and of the read flag, and of handles in use.
    const auto isFree = [&](uint32_t n) {
        return n != 0 && n != OPEN_WRITE && n != OPEN_READ && !m_files.contains(n);
    };
    uint32_t nHandle = 0;
    while (!isFree(nHandle))
        nHandle = std::exchange(m_nNextHandle, (m_nNextHandle + 1) & ~READ_FLAG);
    m_files.emplace(nHandle, std::move(pFile));
    return nHandle;
}

OvxError ArchiveService::Append(OpenFile& file, Bytes data)
{
    while (!file.bSpoilt && !data.empty())
    {
        const ssize_t nWritten = ::write(file.fd.Get(), data.data(), data.size());
        if (nWritten < 0 && errno == EINTR)
            continue;
        file.bSpoilt = nWritten <= 0;
        data = data.subspan(file.bSpoilt ? 0 : size_t(nWritten));
    }
    return file.bSpoilt ? OvxError::Generic : OvxError::None;
}

std::vector<uint8_t> ArchiveService::ReadFrom(OpenFile& file, uint32_t nLength, OvxError& result)
{
    std::vector<uint8_t> data(std::min(nLength, MAX_READ));
    size_t nRead = 0;
    while (nRead < data.size())
    {
        const ssize_t n = ::read(file.fd.Get(), data.data() + nRead, data.size() - nRead);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result = OvxError::Generic;
        if (n <= 0)
            break;
        nRead += size_t(n);
    }
    data.resize(result == OvxError::None ? nRead : 0);
    return data;
}

OvxError ArchiveService::Publish(OpenFile& file)
{
    // The data reach the disk before the name does, and the name before the close is answered.
    const bool bDone =
        !file.bSpoilt && ::fsync(file.fd.Get()) == 0 &&
        ::renameat(m_directory.Get(), file.temporary.c_str(), m_directory.Get(), file.target.c_str()) == 0;
    if (!bDone)
        return OvxError::Generic;
    file.temporary.clear();
    ::fsync(m_directory.Get());
    return OvxError::None;
}

} // namespace km::host
