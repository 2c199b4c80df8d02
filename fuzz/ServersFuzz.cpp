// A deferred task server and a device server on one router, both over the guarded machine: requests and raw
// packets with lying lengths, cycles, online changes, port commands, saves and loads against the archive
// service with its steps failing, and timed requests whose confirmations the input forges.

#include "Ovx/watch/servers/DeferredServer.h"
#include "Ovx/watch/servers/DeviceServer.h"
#include "fuzz/MachineMemory.h"
#include "host/ArchiveService.h"
#include "host/TempDirectory.h"
#include "platform/Event.h"
#include "support/TempRegistry.h"

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <set>

using namespace km;
using namespace km::fuzz;

namespace
{

using table::Blob;

constexpr uint16_t TASK_PORT = 851;
constexpr uint16_t DEVICE_PORT = 852;
constexpr uint16_t DEVICE_ID = 33;
/// A port that nobody has, to which a timed request is answered by the router.
constexpr uint16_t NOBODY = 999;
/// Served by a handler that the device server's host registers.
constexpr uint32_t HANDLER_GROUP = 0x7001;
/// Few timed requests at a time, so that the map runs full.
constexpr uint32_t TIMED_REQUESTS = 4;
/// The task that both servers sample, numbered from 0: the only one of each.
constexpr uint32_t TASK = 0;
constexpr uint32_t ONLINE_CHANGE = 0x1;
constexpr uint32_t DOWNLOAD_GROUP = 0xF00D;

/// The index groups that the requests go to, picked by a byte of the input; at the end the retain group, the
/// handler's, and the groups of the archive's opens.
constexpr uint32_t GROUPS[] = {0x4020, 0x4021, 0x4028, 0xF003, 0xF004, 0xF005, 0xF006, 0xF008, 0xF009, 0xF00B,
                               0xF00C, 0xF011, 0xF012, 0xF014, 0xF016, 0xF018, 0xF019, 0xF01A, 0xF01D, 0xF070,
                               0xF080, 0xF081, 0xF082, 0xF084, 0xF085, 0xF086, 0xF100, 0x7001, 100,    101};
static_assert(GROUPS[27] == HANDLER_GROUP && GROUPS[28] == ARCHIVE_OPEN_WRITE &&
              GROUPS[29] == ARCHIVE_OPEN_READ);

/// The invoke ids that a forged answer may carry: the archive's steps, the event logger's, timed requests.
constexpr uint32_t INVOKE_IDS[] = {0x1001, 0x1002,  0x1003,  0x1004,  0x1005,  0x1006,
                                   0x2001, 0x10000, 0x10001, 0x10002, 0x10003, 0x10004};

uint32_t Group(ByteReader& in)
{
    const uint8_t nPick = in.U8();
    return nPick < std::size(GROUPS) ? GROUPS[nPick] : in.U32();
}

/// The timed waits follow this clock. It stands still, so that no other wait ends early, but while a request
/// reaches the device server each look at it passes a whole archive time-out: a step whose confirmation
/// stays away fails within a real millisecond instead of a minute.
std::atomic<bool> g_bArchiveTimeRuns = false;
std::atomic<uint64_t> g_nWaitMs = 0;

uint64_t WaitClock()
{
    return g_bArchiveTimeRuns ? g_nWaitMs += COvxDeviceServerBaseR0::ARCHIVE_TIMEOUT_MS : g_nWaitMs.load();
}

/// Lets the archive's time run for as long as it lives.
struct ArchiveTimeRuns
{
    ArchiveTimeRuns() { g_bArchiveTimeRuns = true; }
    ~ArchiveTimeRuns() { g_bArchiveTimeRuns = false; }
    ArchiveTimeRuns(const ArchiveTimeRuns&) = delete;
    ArchiveTimeRuns& operator=(const ArchiveTimeRuns&) = delete;
};

/// A server whose data addresses are the machine's, and which counts its locks.
template <class Server>
class OnMachine : public Server
{
public:
    template <class... Args>
    explicit OnMachine(machine::Machine& machine, Args... args) : Server(args...), m_machine(machine)
    {
    }

    uint8_t* GetDataAddress(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength) override
    {
        return m_machine.Map(nGroup, nOffset, nLength);
    }
    void Lock() override { ++nLockDepth; }
    void Unlock() override { --nLockDepth; }

    int nLockDepth = 0;

private:
    machine::Machine& m_machine;
};

/// A runtime object's interface that counts the references to it.
template <class Interface>
struct Counted : Interface
{
    uint32_t AddRef() override { return ++nReferences; }
    uint32_t Release() override { return --nReferences; }
    HRESULT QueryInterface(const GUID*, void** ppOut) override
    {
        *ppOut = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t nReferences = 0;
};

/// Takes the confirmations of the device server's timed requests: each request that was sent is confirmed
/// once at most, and none that was not. The user word tells them apart.
struct Confirmations final : Counted<IOvxRequestCallback>
{
    HRESULT OnReadConfirmation(const NqlAddr*, uint32_t nWord, HRESULT, uint32_t nLength,
                               const void* pData) override
    {
        Confirm(nWord);
        // Every byte announced must be there to read.
        const auto* pBytes = static_cast<const uint8_t*>(pData);
        Require(nLength == 0 || pBytes, "confirmed data lie somewhere");
        nSum = std::accumulate(pBytes, pBytes + nLength, nSum);
        return S_OK;
    }
    HRESULT OnReadWriteConfirmation(const NqlAddr* pSource, uint32_t nWord, HRESULT result, uint32_t nLength,
                                    const void* pData) override
    {
        return OnReadConfirmation(pSource, nWord, result, nLength, pData);
    }
    HRESULT OnWriteConfirmation(const NqlAddr*, uint32_t nWord, HRESULT) override
    {
        Confirm(nWord);
        return S_OK;
    }

    void Confirm(uint32_t nWord)
    {
        Require(awaited.erase(nWord) == 1, "a timed request is confirmed once, and only one that was sent");
    }

    std::set<uint32_t> awaited;
    uint8_t nSum = 0;
};

/// Answers its group at once through the responder: reads with zeros, read-writes with what was written.
struct EchoHandler final : Counted<IOvxIndexGroupHandler>
{
    HRESULT Unused3() override { return E_NOTIMPL; }
    HRESULT Unused6() override { return E_NOTIMPL; }
    HRESULT OnRead(IOvxResponder* pResponder, const NqlAddr* pSource, uint32_t nInvokeId, uint32_t, uint32_t,
                   uint32_t nLength) override
    {
        const std::array<uint8_t, 8> zeros{};
        return pResponder->SendReadResponse(pSource, nInvokeId, S_OK, std::min<uint32_t>(nLength, 8),
                                            zeros.data());
    }
    HRESULT OnReadWrite(IOvxResponder* pResponder, const NqlAddr* pSource, uint32_t nInvokeId, uint32_t,
                        uint32_t, uint32_t nReadLength, uint32_t nWriteLength, const void* pData) override
    {
        return pResponder->SendReadWriteResponse(pSource, nInvokeId, S_OK,
                                                 std::min(nReadLength, nWriteLength), pData);
    }
    HRESULT OnWrite(IOvxResponder* pResponder, const NqlAddr* pSource, uint32_t nInvokeId, uint32_t, uint32_t,
                    uint32_t, const void*) override
    {
        return pResponder->SendWriteResponse(pSource, nInvokeId, S_OK);
    }
};

using TaskServer = OnMachine<COvxWatchServerDeferredR0>;
using DeviceServer = OnMachine<COvxDeviceServerR0>;

/// A request of the client's that is yet to be answered.
struct Pending
{
    bool bRequired; ///< An Ovx request that gets exactly one answer; other packets get one at most.
    bool bDeferred; ///< Set aside by the task server, and answered when its task runs.
};

class Session
{
public:
    Session()
    {
        Require(m_task.Port().Attach(&m_module.runtime.objectServer) == S_OK, "the task server attaches");
        Require(m_task.CreateNotificationTaskLists(10000, TASK + 1) == OvxError::None, "task lists");
        Download(m_task.Port().GetPort());
        StartDevice();
    }

    ~Session()
    {
        // What is set aside is served, and then every request has had its answer.
        RunTask();
        Check();
        StopDevice();
        Require(m_task.ClearNotificationTaskLists() == OvxError::None, "the task lists go");
        m_task.ResetSymbolData();
        m_task.Port().Detach();
        m_module.runtime.rtSystem.SetDeferPackets(false);
        Require(m_task.nLockDepth == 0, "every lock of the task server is undone");
        Require(m_handler.nReferences == 0 && m_confirmations.nReferences == 0,
                "the device server gives back its handler and its callbacks");
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// One step of the input.
    void Step(ByteReader& in)
    {
        switch (in.U8() % 10)
        {
        case 0:
            return Request(in, OvxCommand::Read,
                           [&](Blob& out) { out.U32(Group(in)).U32(in.U32()).U32(in.U16()); });
        case 1:
            return Request(in, OvxCommand::Write,
                           [&](Blob& out) { WithData(out.U32(Group(in)).U32(in.U32()), in); });
        case 2:
            return Request(in, OvxCommand::ReadWrite,
                           [&](Blob& out) { WithData(out.U32(Group(in)).U32(in.U32()).U32(in.U16()), in); });
        case 3:
            // The transmission modes up to those of the task's own cycle.
            return Request(in, OvxCommand::AddDeviceNotification, [&](Blob& out) {
                out.U32(Group(in)).U32(in.U32()).U32(in.U8()).U32(in.U8() % 7).U32(in.U16()).U32(in.U16());
                out.Zeros(16);
            });
        case 4:
            return Request(in, OvxCommand::DeleteDeviceNotification, [&](Blob& out) { out.U32(in.U8()); });
        case 5:
            // SAVECFG and LOADCFG among the states; the device state and the data as they come.
            return Request(in, OvxCommand::WriteControl,
                           [&](Blob& out) { WithData(out.U16(in.U8() % 17).U16(in.U16()), in); });
        case 6:
            return RawPacket(in);
        case 7:
            return Cycle(in);
        case 8:
            return TimedRequest(in);
        default:
            return Confirm(in);
        }
    }

    /// Everything that arrived is what the promises allow.
    void Check()
    {
        Collect();
        m_memory.Rewire();
        Require(m_memory.GuardsHold(), "nothing outside the machine changes");
    }

private:
    NqlAddr At(uint16_t nPort) const { return {host::Router::NET_ID, nPort}; }

    uint16_t PickServer(ByteReader& in) { return in.U8() & 1 ? DEVICE_PORT : TASK_PORT; }

    /// A request to one of the servers, with a fresh invoke id, as `fill` writes it.
    template <class Fill>
    void Request(ByteReader& in, OvxCommand command, Fill fill)
    {
        const uint16_t nPort = PickServer(in);
        Blob data;
        fill(data);
        Send(m_client.HeaderFor(At(nPort), command), data);
    }

    void Send(const NqlHeader& header, Bytes data)
    {
        const bool bOvx = header.stateFlags & NQL_FLAG_OVX_COMMAND;
        const bool bResponse = header.stateFlags & NQL_FLAG_RESPONSE;
        // Every Ovx command is answered but the notification, which is one itself. A port may refuse any
        // other packet, also a response, once.
        const bool bAnswered = header.commandId >= uint16_t(OvxCommand::ReadDeviceInfo) &&
                               header.commandId <= uint16_t(OvxCommand::ReadWrite) &&
                               header.commandId != uint16_t(OvxCommand::DeviceNotification);
        if (!(bOvx && bResponse))
            m_pending[header.invokeId] = {bOvx && !bResponse && bAnswered,
                                          m_bDeferring && header.target.port == TASK_PORT};
        const ArchiveTimeRuns running;
        Require(m_client.Send(header, data), "the client sends");
    }

    /// Any command, flags and error code; an answer may claim to come from the archive service.
    void RawPacket(ByteReader& in)
    {
        const uint16_t nPort = PickServer(in);
        const uint8_t nCommand = in.U8();
        const uint16_t nCommandId = nCommand < 10   ? nCommand
                                    : nCommand < 15 ? uint16_t(240 + nCommand)
                                                    : in.U16();
        NqlHeader header = m_client.HeaderFor(At(nPort), OvxCommand(nCommandId));
        header.stateFlags = in.U16();
        // A confirmation of the input's choosing; other packets keep their fresh invoke ids.
        if ((header.stateFlags & NQL_FLAG_RESPONSE) && (header.stateFlags & NQL_FLAG_OVX_COMMAND))
        {
            const uint8_t nPick = in.U8();
            header.invokeId = nPick < std::size(INVOKE_IDS) ? INVOKE_IDS[nPick] : in.U32();
            header.errorCode = in.U8() & 1 ? in.U32() : 0;
            if (in.U8() & 1)
                header.source = host::ArchiveService::Address();
        }
        const Bytes data = in.Bytes(std::min<size_t>(in.U8(), in.Rest().size()));
        Send(header, data);
    }

    /// The task's cycle, sampling, online changes, whether the real-time system defers, the archive's faults,
    /// and a restart of the device server.
    void Cycle(ByteReader& in)
    {
        switch (in.U8() % 7)
        {
        case 0:
            return RunTask();
        case 1:
            m_time += 10000 * (1 + in.U8());
            Require(m_task.DispatchNotificationCycle(m_time, TASK) == OvxError::None, "the task samples");
            return;
        case 2:
            m_time += 10000 * (1 + in.U8());
            Require(m_device->DispatchNotificationCycle(m_time, TASK) == OvxError::None,
                    "the device samples");
            return;
        case 3:
            m_bDeferring = !m_bDeferring;
            m_module.runtime.rtSystem.SetDeferPackets(m_bDeferring);
            return;
        case 4:
        {
            const uint16_t nPort = PickServer(in);
            Send(m_client.HeaderFor(At(nPort), OvxCommand::Write), ChangedTable(in.U8()));
            return;
        }
        case 5:
            return ArchiveFault(in);
        default:
            StopDevice();
            StartDevice();
            return;
        }
    }

    /// The task's cycle, after which nothing that it set aside is left unanswered.
    void RunTask()
    {
        Require(m_task.ProcessDeferred() == OvxError::None, "the task runs");
        for (auto& [nInvokeId, pending] : m_pending)
            pending.bDeferred = false;
    }

    /// Makes the archive service's next runs of a step fail, by a word, an error or silence.
    void ArchiveFault(ByteReader& in)
    {
        const auto step = host::ArchiveStep(in.U8() % 6);
        const uint8_t nKind = in.U8();
        const uint32_t nCode = nKind & 8 ? ARCHIVE_NO_HANDLE : in.U16();
        const host::ArchiveFault fault = nKind % 3 == 0   ? host::ArchiveFault::Result(nCode)
                                         : nKind % 3 == 1 ? host::ArchiveFault::HeaderError(nCode)
                                                          : host::ArchiveFault::Silence();
        m_archive.SetFault(step, fault, 1 + (nKind >> 6));
    }

    /// A request of the device server's own, to the client or to nobody, whose confirmation goes to the
    /// callback.
    void TimedRequest(ByteReader& in)
    {
        const uint8_t nKind = in.U8();
        const NqlAddr target = nKind & 4 ? At(NOBODY) : m_client.Address();
        const uint32_t nTimeout = in.U16();
        const uint32_t nGroup = Group(in);
        const uint32_t nOffset = in.U32();
        const uint32_t nReadLength = in.U16();
        const Bytes data = in.Bytes(std::min<size_t>(in.U8(), in.Rest().size()));
        const uint32_t nWord = ++m_nUserWord;

        const auto requester = DeviceInterface<IOvxTimedRequester>("the requester");
        // Awaited before the send, because the router may answer inside it.
        m_confirmations.awaited.insert(nWord);
        const auto nLength = uint32_t(data.size());
        HRESULT hr = S_OK;
        switch (nKind % 3)
        {
        case 0:
            hr = requester->ReadRequest(&m_confirmations, nTimeout, &target, nWord, nGroup, nOffset,
                                        nReadLength);
            break;
        case 1:
            hr = requester->WriteRequest(&m_confirmations, nTimeout, &target, nWord, nGroup, nOffset, nLength,
                                         data.data());
            break;
        default:
            hr = requester->ReadWriteRequest(&m_confirmations, nTimeout, &target, nWord, nGroup, nOffset,
                                             nReadLength, nLength, data.data());
            break;
        }
        if (Failed(hr))
            Require(m_confirmations.awaited.erase(nWord) == 1,
                    "a timed request that fails is never confirmed");
    }

    /// Answers a timed request that reached the client, with what the input says: any result, length and
    /// error, another command, or twice.
    void Confirm(ByteReader& in)
    {
        if (m_timedRequests.empty())
            return;
        const uint8_t nHow = in.U8();
        const size_t nIndex = in.U8() % m_timedRequests.size();
        const NqlHeader request = m_timedRequests[nIndex];
        if (!(nHow & 1))
            m_timedRequests.erase(m_timedRequests.begin() + std::ptrdiff_t(nIndex));

        NqlHeader answer = request;
        answer.target = request.source;
        answer.source = request.target;
        answer.stateFlags = NQL_FLAG_OVX_COMMAND | NQL_FLAG_RESPONSE;
        answer.errorCode = nHow & 2 ? in.U16() : 0;
        if (nHow & 4)
            answer.commandId = uint16_t(OvxCommand::Read) + in.U8() % 8;
        Blob payload;
        payload.U32(nHow & 8 ? in.U32() : 0);
        WithData(payload, in);
        if (nHow & 16)
            payload.resize(payload.size() - std::min<size_t>(payload.size(), in.U8() % 8));
        for (int i = nHow & 32 ? 2 : 1; i > 0; --i)
            Send(answer, payload);
    }

    /// Takes what reached the client: answers, each to a request still pending, and requests of the device
    /// server, which the input may confirm. Then no request is left that should have had its answer.
    void Collect()
    {
        for (const host::Packet& packet : m_client.TakeAll())
        {
            const NqlHeader& header = packet.header;
            if (header.stateFlags & NQL_FLAG_RESPONSE)
            {
                Require(m_pending.erase(header.invokeId) == 1, "no request gets a late or a second answer");
                continue;
            }
            const bool bTimed = header.commandId == uint16_t(OvxCommand::Read) ||
                                header.commandId == uint16_t(OvxCommand::Write) ||
                                header.commandId == uint16_t(OvxCommand::ReadWrite);
            if (header.source.port == DEVICE_PORT && bTimed && m_timedRequests.size() < 16)
                m_timedRequests.push_back(header);
        }
        std::erase_if(m_pending, [](const auto& entry) {
            const Pending& pending = entry.second;
            Require(pending.bDeferred || !pending.bRequired, "a request gets an answer");
            return !pending.bDeferred;
        });
    }

    /// One of the device server's interfaces, with a reference of its own.
    template <class Interface>
    CInterfacePtr<Interface> DeviceInterface(const char* pWhat)
    {
        CInterfacePtr<Interface> answer;
        void* pOut = nullptr;
        Require(m_device->QueryServerInterface(&Interface::IID, &pOut) == S_OK, pWhat);
        answer.Attach(static_cast<Interface*>(pOut));
        return answer;
    }

    void StartDevice()
    {
        m_device.emplace(m_memory.machine, DEVICE_ID, DEVICE_PORT, "Device");
        m_device->Port().Register(m_module.runtime.Context());
        int32_t nResult = -1;
        m_device->StartUp(0, &nResult);
        Require(nResult == COvxDeviceServerR0::STARTED, "the device server starts");
        Require(m_device->CreateHandlerMaps(1, TIMED_REQUESTS) == S_OK, "the handler maps");
        Require(DeviceInterface<IOvxServer>("the server interface")
                        ->RegisterIndexGroupHandler(HANDLER_GROUP, &m_handler) == S_OK,
                "the handler");
        Download(DEVICE_PORT);
    }

    void StopDevice()
    {
        Require(m_device->InterfaceReferences() == 0, "the device server's interfaces are given back");
        m_device->ShutDown(0, 0);
        m_device->Port().Unregister();
        Require(m_device->nLockDepth == 0, "every lock of the device server is undone");
        m_device.reset();
    }

    /// The machine's table, downloaded before the input's steps.
    void Download(uint16_t nPort)
    {
        static const Blob request = DownloadRequest(machine::Table());
        const NqlHeader header = m_client.HeaderFor(At(nPort), OvxCommand::Write);
        Send(header, request);
        const std::optional<host::Packet> answer =
            m_client.Await(header.invokeId, std::chrono::milliseconds(0));
        Require(answer && ByteReader(answer->data).U32() == 0, "the machine's table downloads");
        m_pending.erase(header.invokeId);
    }

    static Blob DownloadRequest(const table::Table& table)
    {
        const Blob bytes = table.Download();
        return Blob().U32(DOWNLOAD_GROUP).U32(0).U32(bytes.size()).Append(bytes);
    }

    /// The machine's table as an online change, without the symbol that `nLeftOut` picks, if any: what
    /// referred to it must go, and the rest must carry on.
    static const Blob& ChangedTable(uint8_t nLeftOut)
    {
        static const std::vector<Blob> tables = [] {
            std::vector<Blob> all;
            for (size_t i = 0; i <= machine::Table().symbols.size(); ++i)
            {
                table::Table changed = machine::Table();
                if (i < changed.symbols.size())
                    changed.symbols.erase(changed.symbols.begin() + std::ptrdiff_t(i));
                changed.nFlags = ONLINE_CHANGE;
                all.push_back(DownloadRequest(changed));
            }
            return all;
        }();
        return tables[std::min<size_t>(nLeftOut, tables.size() - 1)];
    }

    static void WithData(Blob& request, ByteReader& in)
    {
        const Bytes data = in.Bytes(std::min<size_t>(in.U8(), in.Rest().size()));
        request.U32(data.size()).Append(data);
    }

    GuardedMachine m_memory;
    Module m_module;
    TempDirectory m_directory;
    host::ArchiveService m_archive{m_module.runtime.router, m_directory.Path()};
    host::ClientPort m_client{m_module.runtime.router};
    TaskServer m_task{m_memory.machine, TASK_PORT, "Task", 0};
    EchoHandler m_handler;
    Confirmations m_confirmations;
    std::optional<DeviceServer> m_device;

    std::map<uint32_t, Pending> m_pending;
    std::deque<NqlHeader> m_timedRequests;
    bool m_bDeferring = false;
    TimeFile100ns m_time = 0;
    uint32_t m_nUserWord = 0;
};

/// Made before any thread runs, since it changes the environment.
TempRegistry& Registry()
{
    static TempRegistry registry;
    return registry;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Saves and symbol versions are flushed to disk; in memory that costs nothing.
    if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm"))
        setenv("TMPDIR", "/dev/shm", 0);
    Registry();
    platform::SetWaitClock(WaitClock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // Each input starts from an empty registry: no symbol versions, the default log message type.
    Registry().WriteSystem();
    Session session;
    ByteReader in(Bytes(pData, nSize));
    while (in.Ok() && !in.Rest().empty())
    {
        session.Step(in);
        session.Check();
    }
    return 0;
}
