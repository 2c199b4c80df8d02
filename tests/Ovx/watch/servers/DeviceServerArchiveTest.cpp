/*
 * Drives a device server through saving and loading its retain value, and checks the result code,
 * the value and the file afterwards. A SAVECFG request makes the server open, write and close a
 * file at the archive port; LOADCFG makes it open, read and close one. The archive is either the
 * host's service with files on disk or an in-memory stub with scripted steps. The server's timed
 * waits follow one global clock that stands still until a test starts the ticker. A server is
 * registered before it starts, and shut down before it is destroyed.
 */
#include "Ovx/watch/servers/DeviceServer.h"
#include "host/ArchiveService.h"
#include "host/ClientPort.h"
#include "host/TempDirectory.h"
#include "platform/Event.h"
#include "support/Connected.h"
#include "support/TableBuilder.h"
#include "support/TempRegistry.h"

#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

namespace km
{
namespace
{

using table::Blob;
using Data = std::vector<uint8_t>;

constexpr uint16_t SERVER_PORT = 851;
// The invoke ids tell the steps of a save or load apart: the stub scripts and serves each request
// by them, not by its group or offset.
constexpr uint32_t OPEN_WRITE = 0x1001;
constexpr uint32_t WRITE = 0x1002;
constexpr uint32_t CLOSE_WRITE = 0x1003;
constexpr uint32_t OPEN_READ = 0x1004;
constexpr uint32_t READ = 0x1005;
constexpr uint32_t CLOSE_READ = 0x1006;
constexpr uint32_t NO_HANDLE = 0xFFFFFFFF;
constexpr uint32_t HEADER_ERROR = 0x70D;
constexpr uint32_t RESULT_ERROR = 0x706;

/// The clock that the server's timed waits follow here. A ticker moves it on while a test lets steps time
/// out.
std::atomic<uint64_t> g_nDrivenMs = 1;

// Without a ticker the value stays put, so a wait that follows it can't run out. The counter is
// never set back; each test goes on from where the last ticker left it.
uint64_t DrivenMs()
{
    return g_nDrivenMs;
}

/// What the archive service does with a step.
enum class Reply
{
    Answer,
    Refuse,      ///< An open finds no file: the handle 0xFFFFFFFF.
    HeaderError, ///< The answer's header carries an error.
    ResultError, ///< The answer's result word is an error.
    Silent,
    Late, ///< Answered after the next request has come.
    Hold, ///< Answered when the test says so.
};

struct Request
{
    uint32_t nInvokeId;
    uint32_t nGroup;
    uint32_t nOffset;
    Data data; ///< Of a write; for a read, its length as four bytes.
};

/// An archive service at port 10000 that keeps its files in memory and answers in a thread of its own, as
/// each step's script says: for what the host's service cannot do, answer late or when a test says so.
class ArchiveStub
{
public:
    explicit ArchiveStub(host::Router& router) : m_router(router)
    {
        m_router.Bind(ADDRESS, {this, Receive, {}});
    }

    // The port is unbound before the thread is stopped and the inbox emptied: a packet queued
    // after the last loop would be freed by nobody.
    ~ArchiveStub()
    {
        m_router.Unbind(ADDRESS);
        {
            const std::lock_guard lock(m_mutex);
            m_bStopping = true;
            m_changed.notify_all();
        }
        // Joined outside the lock, since the thread must take the mutex again to leave its wait
        // and see the flag. Packets it leaves in the inbox are freed below.
        m_thread.join();
        for (NqlHeader* pPacket : m_inbox)
            m_router.FreePacket(pPacket, nullptr);
    }

    // Appends to the step's queue, from which each request with that id takes one entry. With the
    // queue empty the step is answered normally: a script of one Late makes the first READ late
    // and the second one prompt.
    void Script(uint32_t nInvokeId, Reply reply, uint32_t nTimes = 1)
    {
        const std::lock_guard lock(m_mutex);
        for (uint32_t i = 0; i < nTimes; ++i)
            m_script[nInvokeId].push_back(reply);
    }

    // The release is never taken back, so a Hold that comes later doesn't wait.
    void Release()
    {
        const std::lock_guard lock(m_mutex);
        m_bReleased = true;
        m_changed.notify_all();
    }

    /// Waits until `nCount` requests have come.
    bool AwaitRequests(size_t nCount)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return m_requests.size() >= nCount; });
    }

    std::vector<Request> Requests()
    {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

    void SetFile(const std::string& name, const Data& data)
    {
        const std::lock_guard lock(m_mutex);
        m_files[name] = data;
    }

    std::optional<Data> File(const std::string& name)
    {
        const std::lock_guard lock(m_mutex);
        const auto file = m_files.find(name);
        return file == m_files.end() ? std::nullopt : std::optional(file->second);
    }

private:
    static constexpr NqlAddr ADDRESS{host::Router::NET_ID, COvxDeviceServerBaseR0::ARCHIVE_PORT};

    // Only queues the packet and leaves the answer to the thread in Run. The packet belongs to the
    // stub from here on, and Run or the destructor frees it.
    static void Receive(void* pStub, NqlHeader* pPacket)
    {
        auto& stub = *static_cast<ArchiveStub*>(pStub);
        const std::lock_guard lock(stub.m_mutex);
        stub.m_inbox.push_back(pPacket);
        stub.m_changed.notify_all();
    }

    void Run()
    {
        // The mutex is held except inside the waits, also while an answer is sent, so what Serve
        // and its helpers touch needs no further locking.
        std::unique_lock lock(m_mutex);
        while (true)
        {
            m_changed.wait(lock, [&] { return m_bStopping || !m_inbox.empty(); });
            if (m_bStopping)
                return;
            NqlHeader* pPacket = m_inbox.front();
            m_inbox.pop_front();
            Serve(*pPacket, lock);
            m_router.FreePacket(pPacket, nullptr);
        }
    }

    void Serve(const NqlHeader& packet, std::unique_lock<std::mutex>& lock)
    {
        ByteReader in(DataOf(packet));
        // The payload starts with group, offset and length as three words. Braced initializers are
        // evaluated from left to right, so the group is read before the offset.
        Request request{packet.invokeId, in.U32(), in.U32(), {}};
        const uint32_t nLength = in.U32();
        if (packet.commandId == uint16_t(OvxCommand::Read))
            request.data = Blob().U32(nLength);
        else if (const Bytes data = in.Bytes(nLength); in.Ok())
            request.data.assign(data.begin(), data.end());
        // Recorded before the reply is chosen, so that AwaitRequests returns while the step is
        // still held.
        m_requests.push_back(request);
        m_changed.notify_all();

        // A late answer leaves just before the current request is handled, with the invoke id of
        // its own step. The exchange empties the slot, so it goes out once.
        if (m_late)
            Answer(*std::exchange(m_late, std::nullopt));
        std::deque<Reply>& replies = m_script[packet.invokeId];
        const Reply reply = replies.empty() ? Reply::Answer : replies.front();
        if (!replies.empty())
            replies.pop_front();
        // A scripted reply other than Answer spoils the save, even Silent or Late, and the close
        // then leaves the old file in place.
        if (packet.invokeId == WRITE && reply != Reply::Answer)
            m_bWriteFailed = true;
        // The wait gives the mutex up, so Release, Requests and Receive can get in. Requests that
        // come meanwhile pile up in the inbox, as this is the only thread that serves them.
        if (reply == Reply::Hold)
            m_changed.wait(lock, [&] { return m_bReleased || m_bStopping; });
        if (reply == Reply::Silent)
            return;
        // The header is copied, as a late answer needs it after Run has freed the packet.
        const Pending pending{packet, request, reply};
        if (reply == Reply::Late)
            m_late = pending;
        else
            Answer(pending);
    }

    struct Pending
    {
        NqlHeader header;
        Request request;
        Reply reply;
    };

    void Answer(const Pending& pending)
    {
        const uint32_t nId = pending.request.nInvokeId;
        // A result error answers with two words, the error and a zero where a read has its byte
        // count. Payload isn't called then, so the step changes nothing; with a header error it is
        // called as usual.
        const Blob payload =
            pending.reply == Reply::ResultError ? Blob().U32(RESULT_ERROR).U32(0) : Payload(pending);
        const auto nLength = uint32_t(payload.size());
        host::RouterPacket reply = host::NewPacket(m_router, sizeof(NqlHeader) + nLength);
        if (!reply)
            return;
        *reply = {.target = pending.header.source,
                  .source = pending.header.target,
                  .commandId = pending.header.commandId,
                  .stateFlags = NQL_FLAG_OVX_COMMAND | NQL_FLAG_RESPONSE,
                  .dataLength = nLength,
                  .errorCode = pending.reply == Reply::HeaderError ? HEADER_ERROR : 0,
                  .invokeId = nId};
        ByteWriter(DataOf(*reply)).Bytes(payload);
        host::SendPacket(m_router, std::move(reply));
    }

    /// What the step answers when it succeeds. Only a complete save replaces the file.
    Blob Payload(const Pending& pending)
    {
        const Request& request = pending.request;
        switch (request.nInvokeId)
        {
        // The open's answer is a single word that holds the handle. A refusal doesn't reach
        // OpenForWriting, so the name and data of the previous save stay as they were.
        case OPEN_WRITE:
            return Blob().U32(pending.reply == Reply::Refuse ? NO_HANDLE : OpenForWriting(request));
        case WRITE:
            m_writing.insert(m_writing.end(), request.data.begin(), request.data.end());
            return Blob().U32(0);
        case CLOSE_WRITE:
            if (pending.reply != Reply::HeaderError && !m_bWriteFailed)
                m_files[m_writingName] = m_writing;
            return Blob().U32(0);
        case OPEN_READ:
            return Blob().U32(pending.reply == Reply::Refuse ? NO_HANDLE : OpenForReading(request));
        case READ:
            return ReadChunk(ByteReader(request.data).U32());
        default:
            return Blob().U32(0);
        }
    }

    uint32_t OpenForWriting(const Request& request)
    {
        m_writingName.assign(request.data.begin(), request.data.end());
        m_writing.clear();
        m_bWriteFailed = false;
        return 1;
    }

    // Copies the file, so a SetFile during the read doesn't change what the read returns.
    uint32_t OpenForReading(const Request& request)
    {
        const auto file = m_files.find(std::string(request.data.begin(), request.data.end()));
        if (file == m_files.end())
            return NO_HANDLE;
        m_reading = file->second;
        return 2;
    }

    // Answers with a zero result, the byte count and the bytes, and drops these from the copy.
    // With 8 bytes left and room for 6, the first read gives 6, the next 2, and one after that 0.
    Blob ReadChunk(uint32_t nRoom)
    {
        const size_t nCount = std::min<size_t>(nRoom, m_reading.size());
        Blob chunk;
        chunk.U32(0).U32(nCount).insert(chunk.end(), m_reading.begin(), m_reading.begin() + nCount);
        m_reading.erase(m_reading.begin(), m_reading.begin() + nCount);
        return chunk;
    }

    host::Router& m_router;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<NqlHeader*> m_inbox;
    std::map<std::string, Data> m_files;
    std::map<uint32_t, std::deque<Reply>> m_script;
    std::vector<Request> m_requests;
    // Holds one answer at most. If no further request comes, it is never sent.
    std::optional<Pending> m_late;
    std::string m_writingName;
    Data m_writing;
    Data m_reading;
    bool m_bWriteFailed = false;
    bool m_bReleased = false;
    bool m_bStopping = false;
    // Must stay the last member: the thread starts during initialization and uses the mutex, the
    // queue and the flags declared above.
    std::thread m_thread{[this] { Run(); }};
};

// A base of its own, listed first, so that the registry is constructed before Connected and
// destroyed after it.
struct WithRegistry
{
    TempRegistry registry;
};

/// Device servers on the host, and a client that talks to them.
struct ServersOnHost : WithRegistry, Connected
{
    ServersOnHost() { platform::SetWaitClock(DrivenMs); }

    // The archive of a derived fixture is gone by now. The servers are shut down while the runtime
    // still exists, and only then are the wait clock and the global lock mode set back for the
    // next test.
    ~ServersOnHost() override
    {
        m_bTicking = false;
        if (m_ticker.joinable())
            m_ticker.join();
        for (auto& server : servers)
            StopServer(*server);
        servers.clear();
        platform::SetWaitClock(nullptr);
        RunAsDevice = false;
    }

    // Gives the server the device id 40 plus the number of servers held, so a second one beside
    // the first gets 41. The returned reference stays good while the vector grows, because the
    // servers are held by pointer.
    COvxDeviceServerR0& StartServer(uint16_t nPort = SERVER_PORT, uint32_t nMode = 1)
    {
        servers.emplace_back(
            std::make_unique<COvxDeviceServerR0>(uint16_t(40 + servers.size()), nPort, "Device"));
        COvxDeviceServerR0& server = *servers.back();
        server.Port().Register(runtime.Context());
        int32_t nResult = -1;
        server.StartUp(0, &nResult);
        EXPECT_EQ(nResult, COvxDeviceServerR0::STARTED);
        SetMode(nPort, nMode);
        return server;
    }

    // The server stays in the list, and the destructor stops whatever it finds there, so a test
    // that calls this itself clears the list afterwards.
    void StopServer(COvxDeviceServerR0& server)
    {
        // The archives have given their hold on the stream back.
        EXPECT_EQ(server.InterfaceReferences(), 0);
        server.ShutDown(0, 0);
        server.Port().Unregister();
    }

    /// By port command, as the runtime sets it.
    void SetMode(uint16_t nPort, uint32_t nMode)
    {
        NqlHeader header =
            client.HeaderFor(At(nPort), OvxCommand(COvxDeviceServerBaseR0::COMMAND_ARCHIVE_MODE));
        // Without flags the packet counts as a port command instead of an ordinary request. The
        // check below covers only that an answer came, not its error code.
        header.stateFlags = 0;
        ASSERT_TRUE(client.Request(header, Blob().U32(nMode)));
    }

    /// Lets every wait run out within a fraction of a second.
    void LetTimeRun()
    {
        // Set before the thread starts, or its loop could end at once. One call per test:
        // assigning to a thread that is still joinable terminates the program.
        m_bTicking = true;
        m_ticker = std::thread([this] {
            while (m_bTicking)
            {
                // A wait of 5000 driven milliseconds runs out after some 50 rounds, each about a
                // real millisecond long.
                g_nDrivenMs += 100;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }

    static NqlAddr At(uint16_t nPort) { return {host::Router::NET_ID, nPort}; }

    OvxError Control(OvxState state, uint16_t nPort = SERVER_PORT)
    {
        return client.WriteControl(At(nPort), state).result;
    }

    /// The texts that reached the logger, each its format.
    std::vector<std::string> LoggedTexts() const
    {
        std::vector<std::string> texts;
        // The arguments begin with the format and its NUL, where the string ends; the values
        // behind it are dropped.
        for (const host::LoggedMessage& message : runtime.loggerPorts.MessagesAt(100))
            texts.emplace_back(reinterpret_cast<const char*>(message.record->arguments.data()));
        return texts;
    }

    std::vector<std::unique_ptr<COvxDeviceServerR0>> servers;
    host::ClientPort client{runtime.router};

private:
    std::atomic<bool> m_bTicking = false;
    std::thread m_ticker;
};

/// The host's archive service, with its files on disk.
struct Archives : ServersOnHost
{
    /// The server's retain data as they lie on disk; empty when there is no file.
    std::optional<Data> File() const
    {
        std::ifstream in(directory.Path() / "Device.bootdata", std::ios::binary);
        if (!in)
            return std::nullopt;
        return Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void SetFile(const Data& data) const
    {
        // Opening truncates the old content, and the temporary stream closes the file at the end
        // of the statement, before the server can be asked to read it.
        std::ofstream(directory.Path() / "Device.bootdata", std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }

    TempDirectory directory;
    host::ArchiveService archive{runtime.router, directory.Path()};
};

struct StubbedArchives : ServersOnHost
{
    ArchiveStub archive{runtime.router};
};

struct Lives : Archives, testing::WithParamInterface<std::tuple<bool, uint16_t>>
{
};

TEST_P(Lives, AServerSavesItsValueToDiskAndTheNextLoadsIt)
{
    const auto [bRunAsDevice, nPort] = GetParam();
    registry.WriteSystem(bRunAsDevice ? "RunAsDevice = 1" : "RunAsDevice = 0");
    archive.SetReadFlag(true);
    COvxDeviceServerR0& first = StartServer(nPort);
    EXPECT_EQ(bool(RunAsDevice), bRunAsDevice);
    ASSERT_EQ(client.Write(At(nPort), 0xF100, 4, Blob().U32(42)).result, OvxError::None);
    EXPECT_EQ(Control(OvxState::SAVECFG, nPort), OvxError::None);
    EXPECT_EQ(File(), Blob().U32(1).U32(42));
    EXPECT_EQ(directory.Names(), std::set<std::string>{"Device.bootdata"});
    // The first server is destroyed before the second takes the same port. As nobody writes a
    // value to the second, its 42 can only come from the file.
    StopServer(first);
    servers.clear();

    COvxDeviceServerR0& second = StartServer(nPort, 2);
    EXPECT_EQ(Control(OvxState::LOADCFG, nPort), OvxError::None);
    EXPECT_EQ(second.GetRetainValue(), 42u);
    // The flag bit is no part of the handle, or the read would have found no file.
    EXPECT_EQ(second.GetArchiveReadFlag(), 1u);
    EXPECT_EQ(archive.OpenFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(LockModesAndPorts, Lives,
                         testing::Combine(testing::Bool(), testing::Values(SERVER_PORT, uint16_t(500))));

TEST_F(Archives, ARefusedOpenIsTriedOnceMoreAndASecondRefusalIsNoSave)
{
    StartServer();
    const auto refused = host::ArchiveFault::Result(NO_HANDLE);
    // The first open uses the fault up, so the second try succeeds and with it the save.
    archive.SetFault(host::ArchiveStep::OpenWrite, refused, 1);
    EXPECT_EQ(Control(OvxState::SAVECFG), OvxError::None);
    // The second try asks for index offset 2, which the service keeps under the other kind.
    EXPECT_EQ(directory.Names(), std::set<std::string>{"Device.bootproject"});

    archive.SetFault(host::ArchiveStep::OpenWrite, refused, 2);
    EXPECT_EQ(Control(OvxState::SAVECFG), OvxError::NotFound);
    EXPECT_EQ(directory.Names(), std::set<std::string>{"Device.bootproject"});
}

TEST_F(Archives, AFailingOrSilentStepIsTheAnswerAndLeavesTheValueAndTheFile)
{
    using host::ArchiveFault;
    using host::ArchiveStep;
    struct Row
    {
        OvxState state;
        ArchiveStep step;
        ArchiveFault fault;
        OvxError expected;
    };
    const ArchiveFault header = ArchiveFault::HeaderError(HEADER_ERROR);
    const ArchiveFault result = ArchiveFault::Result(RESULT_ERROR);
    const ArchiveFault silence = ArchiveFault::Silence();
    const std::vector<Row> rows{
        {OvxState::SAVECFG, ArchiveStep::OpenWrite, header, OvxError(HEADER_ERROR)},
        {OvxState::SAVECFG, ArchiveStep::OpenWrite, silence, OvxError::Timeout},
        {OvxState::SAVECFG, ArchiveStep::Write, result, OvxError(RESULT_ERROR)},
        {OvxState::SAVECFG, ArchiveStep::Write, header, OvxError(HEADER_ERROR)},
        {OvxState::SAVECFG, ArchiveStep::Write, silence, OvxError::Timeout},
        {OvxState::SAVECFG, ArchiveStep::CloseWrite, result, OvxError(RESULT_ERROR)},
        {OvxState::SAVECFG, ArchiveStep::CloseWrite, header, OvxError(HEADER_ERROR)},
        {OvxState::SAVECFG, ArchiveStep::CloseWrite, silence, OvxError::Timeout},
        {OvxState::LOADCFG, ArchiveStep::OpenRead, header, OvxError(HEADER_ERROR)},
        {OvxState::LOADCFG, ArchiveStep::OpenRead, silence, OvxError::Timeout},
        {OvxState::LOADCFG, ArchiveStep::Read, result, OvxError(RESULT_ERROR)},
        {OvxState::LOADCFG, ArchiveStep::Read, header, OvxError(HEADER_ERROR)},
        {OvxState::LOADCFG, ArchiveStep::Read, silence, OvxError::Timeout},
        {OvxState::LOADCFG, ArchiveStep::CloseRead, result, OvxError(RESULT_ERROR)},
        {OvxState::LOADCFG, ArchiveStep::CloseRead, silence, OvxError::Timeout},
    };
    // Mode 3 forgives a missing file only.
    COvxDeviceServerR0& server = StartServer(SERVER_PORT, 3);
    // The silent rows need this: only a running clock lets their waits time out.
    LetTimeRun();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << int(row.step) << " " << int(row.fault.kind));
        // Value 5 and file 99 are set anew for each row and differ, so a failed step that carried
        // one over to the other would show.
        ASSERT_EQ(client.Write(At(SERVER_PORT), 0xF100, 4, Blob().U32(5)).result, OvxError::None);
        SetFile(Blob().U32(1).U32(99));
        archive.SetFault(row.step, row.fault, 1);
        EXPECT_EQ(Control(row.state), row.expected);
        // A file read to its end has given its value, whatever its closing brings.
        EXPECT_EQ(server.GetRetainValue(), row.step == ArchiveStep::CloseRead ? 99u : 5u);
        // This holds for the saves too: one whose close fails has already sent the 5, yet the file
        // keeps 99.
        EXPECT_EQ(File(), Blob().U32(1).U32(99));
    }
    // The server is ready for the next save and load.
    ASSERT_EQ(client.Write(At(SERVER_PORT), 0xF100, 4, Blob().U32(5)).result, OvxError::None);
    EXPECT_EQ(Control(OvxState::SAVECFG), OvxError::None);
    EXPECT_EQ(File(), Blob().U32(1).U32(5));
    SetFile(Blob().U32(1).U32(99));
    EXPECT_EQ(Control(OvxState::LOADCFG), OvxError::None);
    EXPECT_EQ(server.GetRetainValue(), 99u);
}

TEST_F(StubbedArchives, AConfirmationAfterItsTimeOutFillsNoBufferAndEndsNoLaterStep)
{
    COvxDeviceServerR0& server = StartServer(SERVER_PORT, 2);
    ASSERT_EQ(client.Write(At(SERVER_PORT), 0xF100, 4, Blob().U32(5)).result, OvxError::None);
    archive.SetFile("Device", Blob().U32(1).U32(99));
    // The read is answered when the close has been asked for, and the close not at all.
    archive.Script(READ, Reply::Late);
    archive.Script(CLOSE_READ, Reply::Silent);
    LetTimeRun();
    EXPECT_EQ(Control(OvxState::LOADCFG), OvxError::Timeout);
    EXPECT_EQ(server.GetRetainValue(), 5u);
    // Open, read and close: the server still closes the file after the read has timed out.
    EXPECT_EQ(archive.Requests().size(), 3u);
}

TEST_F(Archives, AMissingFileIsAnErrorButAWarningInMode3)
{
    StartServer(SERVER_PORT, 2);
    EXPECT_EQ(Control(OvxState::LOADCFG), OvxError::NotFound);
    EXPECT_EQ(LoggedTexts(), (std::vector<std::string>{"Boot data not found (file: %s)",
                                                       "Retain Data not found (ErrorCode: 0x%x)"}));
    SetMode(SERVER_PORT, 3);
    EXPECT_EQ(Control(OvxState::LOADCFG), OvxError::None);
    const std::vector<host::LoggedMessage> logged = runtime.loggerPorts.MessagesAt(100);
    // The count includes the two messages of the mode 2 load, so those of mode 3 are at 2 and 3.
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0].record->nLogClass, 0xB4u);
    EXPECT_EQ(logged[2].record->nLogClass, 0xB2u);
    EXPECT_EQ(LoggedTexts()[3], "Retain Data not found (Error/WarningCode: 0x%x)");
    EXPECT_EQ(logged[3].record->arguments,
              Blob().Text("Retain Data not found (Error/WarningCode: 0x%x)").U32(0x70C));
}

TEST_F(Archives, AFileTooShortIsAnErrorAndLeavesTheValue)
{
    COvxDeviceServerR0& server = StartServer(SERVER_PORT, 3);
    // Six bytes, two fewer than a saved file has. Mode 3 lets a missing file pass, but not this
    // one.
    SetFile(Blob().U32(1).U16(7));
    ASSERT_EQ(client.Write(At(SERVER_PORT), 0xF100, 4, Blob().U32(5)).result, OvxError::None);
    EXPECT_EQ(Control(OvxState::LOADCFG), OvxError::NotFound);
    EXPECT_EQ(server.GetRetainValue(), 5u);
}

TEST_F(StubbedArchives, ARequestThatMeetsASaveIsBusyAndTheSaveGoesOn)
{
    COvxDeviceServerR0& server = StartServer(SERVER_PORT, 3);
    ASSERT_EQ(client.Write(At(SERVER_PORT), 0xF100, 4, Blob().U32(8)).result, OvxError::None);
    archive.Script(OPEN_WRITE, Reply::Hold);
    std::atomic<OvxError> first = OvxError::Generic;
    // WriteControl blocks until the save ends, hence the second thread, with a client port of its
    // own.
    std::thread saving([&] {
        host::ClientPort own(runtime.router);
        first = own.WriteControl(At(SERVER_PORT), OvxState::SAVECFG).result;
    });
    // Once the open has reached the archive the save is surely under way; without this wait the
    // requests below could come first.
    ASSERT_TRUE(archive.AwaitRequests(1));
    EXPECT_EQ(Control(OvxState::SAVECFG), OvxError::Busy);
    EXPECT_EQ(Control(OvxState::LOADCFG), OvxError::Busy);
    archive.Release();
    saving.join();
    EXPECT_EQ(first, OvxError::None);
    EXPECT_EQ(archive.File("Device"), Blob().U32(1).U32(8));
    EXPECT_EQ(server.GetRetainValue(), 8u);
}

TEST_F(StubbedArchives, AConfirmationFromElsewhereIsNoConfirmation)
{
    StartServer();
    archive.Script(OPEN_WRITE, Reply::Silent);
    std::atomic<OvxError> result = OvxError::Generic;
    std::thread saving([&] {
        host::ClientPort own(runtime.router);
        result = own.WriteControl(At(SERVER_PORT), OvxState::SAVECFG).result;
    });
    ASSERT_TRUE(archive.AwaitRequests(1));
    // The packet looks like the open's answer, with the response flag, the open's invoke id and a
    // result word of 1, which would do as a handle. But it comes from the client's address, not
    // from the archive port.
    NqlHeader forged = client.HeaderFor(At(SERVER_PORT), OvxCommand::Write);
    forged.stateFlags |= NQL_FLAG_RESPONSE;
    forged.invokeId = OPEN_WRITE;
    ASSERT_TRUE(client.Send(forged, Blob().U32(1)));
    // Started only now, so the wait is still open when the forged packet is sent.
    LetTimeRun();
    saving.join();
    EXPECT_EQ(result, OvxError::Timeout);
    // The open alone: the server neither went on to write nor tried the open again.
    EXPECT_EQ(archive.Requests().size(), 1u);
}

} // namespace
} // namespace km
