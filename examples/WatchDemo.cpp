// A cyclic task filters a signal with the loaded module and publishes its input and output; a client
// subscribes to both, prints the samples that arrive, and keeps them through an online change that moves
// the output and adds a variable.
//
//     watch_demo <module>

#include "Ovx/watch/servers/DeferredServer.h"
#include "Ovx/watch/symbols/IndexGroups.h"
#include "Ovx/watch/symbols/SymbolDescription.h"
#include "RunningFilter.h"
#include "framework/ModuleFactory.h"
#include "host/ClientPort.h"
#include "host/Module.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <span>

using namespace km;
using example::Check;
using example::RunningFilter;

namespace
{

constexpr double SAMPLE_RATE = 1000;    // Hz: one sample per cycle
constexpr uint64_t CYCLE = 10'000;      // 100-ns units: 1 ms
constexpr uint32_t TASK_GROUP = 0x4020; // where the task's variables lie
constexpr uint32_t CYCLES = 120;
constexpr uint32_t CHANGE_AT = 60; // the cycle at which the program changes

/// The task's variables in the first version of its program, and in the second, which adds the error and so
/// moves the output.
struct FirstLayout
{
    double input;
    double output;
};

struct SecondLayout
{
    double input;
    double error;
    double output;
};

const CElementaryTypeDescription LREAL{"LREAL", sizeof(double), DataTypeCode::LREAL};

/// What one version of the program publishes: a symbol data group built from descriptions.
class Publication
{
public:
    explicit Publication(std::span<const CSymbolDescription* const> symbols)
    {
        Check(BuildSymbolBlock(symbols, &m_pGroup), "Describing the variables");
    }

    Publication(const Publication&) = delete;
    Publication& operator=(const Publication&) = delete;
    ~Publication() { OsMemFree(m_pGroup); }

    const SymbolBlockHeader* Group() const { return static_cast<const SymbolBlockHeader*>(m_pGroup); }

private:
    void* m_pGroup = nullptr;
};

/// The task's server: packets wait for the task's cycle, which also samples the notifications.
class TaskServer final : public COvxWatchServerDeferredR0
{
public:
    static constexpr uint16_t PORT = 851;

    TaskServer() : COvxWatchServerDeferredR0(PORT, "Task", 0) {}
    TaskServer(const TaskServer&) = delete;
    TaskServer& operator=(const TaskServer&) = delete;
    ~TaskServer() override { StopDelivery(); }

    /// The memory of the program that runs.
    void Map(std::span<uint8_t> memory) { m_memory = memory; }

    uint8_t* GetDataAddress(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength) override
    {
        if (nGroup != TASK_GROUP || nOffset >= m_memory.size())
            return nullptr;
        nLength = std::min<uint32_t>(nLength, uint32_t(m_memory.size()) - nOffset);
        return &m_memory[nOffset];
    }

private:
    std::span<uint8_t> m_memory;
};

/// The task side of the process: a module of its own, connected to the runtime, with a filter of the
/// loaded module and a server for its variables.
class Task
{
public:
    explicit Task(host::Runtime& runtime) : m_runtime(runtime)
    {
        int32_t nResult = 0;
        m_factory.Connect(runtime.Context());
        m_factory.Attach(0, nResult);
        Check(nResult, "Attaching the task");

        const PT1Config config{
            .fGain = 1, .fT = 0.01, .fSampleRate = SAMPLE_RATE, .nSamples = 1, .nChannels = 1};
        Check(m_filter->Configure(&config, nullptr), "Configuring the filter");

        m_server.Map(AsBytes(m_first));
        Check(m_server.Port().Attach(&runtime.objectServer), "Attaching the server");
        Check(ToHResult(m_server.CreateNotificationTaskLists(uint32_t(CYCLE), 1)), "Creating the task list");
        Check(m_server.AddSymbolDataGroup(m_firstVersion.Group()), "Publishing the variables");
    }

    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    ~Task()
    {
        m_server.ClearNotificationTaskLists();
        // The pools go back to the router while the port is still on it.
        m_server.ResetSymbolData();
        m_server.Port().Detach();
        m_factory.Detach(0, 0);
        m_factory.Disconnect();
    }

    /// One cycle: a new sample is filtered, then the requests that came meanwhile are served and the
    /// notifications sampled.
    void Cycle(uint32_t nCycle)
    {
        m_runtime.rtSystem.Step(CYCLE);
        const double t = nCycle / SAMPLE_RATE;
        const double fInput = (nCycle >= 20 ? 1.0 : 0.0) + 0.1 * std::sin(2 * std::numbers::pi * 50 * t);
        if (m_bSecondVersion)
            Filter(fInput, m_second);
        else
            Filter(fInput, m_first);
        m_server.ProcessDeferred();
    }

    /// The program changes while it runs: the values move to the new layout, and the error is published.
    void ChangeProgram()
    {
        m_second = {.input = m_first.input, .error = 0, .output = m_first.output};
        m_server.Map(AsBytes(m_second));
        m_bSecondVersion = true;
        Check(m_server.ReplaceSymbolDataGroup(m_firstVersion.Group(), m_secondVersion.Group()),
              "Changing the program");
    }

private:
    template <class Layout>
    static std::span<uint8_t> AsBytes(Layout& layout)
    {
        return {reinterpret_cast<uint8_t*>(&layout), sizeof layout};
    }

    template <class Layout>
    void Filter(double fInput, Layout& variables)
    {
        variables.input = fInput;
        Check(m_filter->Call(&variables.input, sizeof(double), &variables.output, sizeof(double)),
              "Filtering");
        if constexpr (requires { variables.error; })
            variables.error = variables.input - variables.output;
    }

    host::Runtime& m_runtime;
    CModuleFactoryImpl m_factory;
    RunningFilter<IFilterPT1> m_filter{m_runtime, CLSID_CPT1, "DemoLag"};
    FirstLayout m_first{};
    SecondLayout m_second{};
    bool m_bSecondVersion = false;
    TaskServer m_server;

    const CSymbolDescription m_input{"Demo.", "input", &LREAL, TASK_GROUP, offsetof(FirstLayout, input)};
    const CSymbolDescription m_output{"Demo.", "output", &LREAL, TASK_GROUP, offsetof(FirstLayout, output)};
    const CSymbolDescription m_error{"Demo.", "error", &LREAL, TASK_GROUP, offsetof(SecondLayout, error)};
    const CSymbolDescription m_movedOutput{"Demo.", "output", &LREAL, TASK_GROUP,
                                           offsetof(SecondLayout, output)};
    const CSymbolDescription* const m_firstSymbols[2] = {&m_input, &m_output};
    const CSymbolDescription* const m_secondSymbols[3] = {&m_error, &m_input, &m_movedOutput};
    const Publication m_firstVersion{m_firstSymbols};
    const Publication m_secondVersion{m_secondSymbols};
};

/// The client: asks by name for handles, subscribes to them, and prints each notification stream.
class Client
{
public:
    Client(host::Runtime& runtime, Task& task, TimeFile100ns start)
        : m_client(runtime.router), m_task(task), m_start(start)
    {
    }

    /// Subscribes to a variable, sampled every 10 ms and sent at least every 30 ms.
    void Subscribe(const char* pName, uint32_t& nCycle)
    {
        const uint32_t nHandle = Ask<uint32_t>(nCycle, OvxCommand::ReadWrite, HandleRequest(pName));
        NotificationAttributes attributes{.cbLength = sizeof(double),
                                          .nTransMode = OvxTransMode::SERVERCYCLE,
                                          .nMaxDelay = uint32_t(30 * CYCLE),
                                          .nCycleTime = uint32_t(10 * CYCLE)};
        ByteWriter request(m_request);
        request.U32(IndexGroup::ValueByHandle).U32(nHandle).Write(attributes);
        m_names[Ask<uint32_t>(nCycle, OvxCommand::AddDeviceNotification, request.Written())] = pName;
        std::printf("subscribed to %s\n", pName);
    }

    /// Prints the samples that have arrived.
    void PrintSamples()
    {
        for (const host::Packet& packet : m_client.TakeAll())
            Print(packet);
    }

private:
    Bytes HandleRequest(const char* pName)
    {
        const std::string_view name(pName);
        ByteWriter request(m_request);
        request.U32(IndexGroup::HandleByName)
            .U32(0)
            .U32(4)
            .U32(uint32_t(name.size()))
            .Bytes(BytesOfText(name));
        return request.Written();
    }

    /// Sends a request, lets the task run until it is answered, and gives the answer's last word.
    template <class T>
    T Ask(uint32_t& nCycle, OvxCommand command, Bytes payload)
    {
        const std::optional<uint32_t> nInvokeId =
            m_client.Send({m_client.Address().netId, TaskServer::PORT}, command, payload);
        if (!nInvokeId)
            throw std::runtime_error("No packet memory");
        m_task.Cycle(nCycle++);
        const std::optional<host::Packet> answer = m_client.Await(*nInvokeId, std::chrono::seconds(1));
        ByteReader in(answer ? Bytes(answer->data) : Bytes());
        const auto result = in.Read<OvxError>();
        if (command == OvxCommand::ReadWrite)
            in.U32(); // the length
        const T value = in.Read<T>();
        if (!in.Ok() || Failed(result))
            throw std::runtime_error(answer ? "The task refused a request with " +
                                                  std::to_string(uint32_t(result))
                                            : std::string("The task did not answer"));
        return value;
    }

    void Print(const host::Packet& packet)
    {
        ByteReader in(packet.data);
        in.U32(); // the stream's length
        for (uint32_t nStamps = in.U32(); nStamps > 0 && in.Ok(); --nStamps)
        {
            const uint64_t time = in.U64();
            std::printf("%5.0f ms", double(time - m_start) / CYCLE);
            for (uint32_t nSamples = in.U32(); nSamples > 0 && in.Ok(); --nSamples)
            {
                const uint32_t nHandle = in.U32();
                const Bytes value = in.Bytes(in.U32());
                std::printf("  %s %7.4f", m_names[nHandle].c_str(), ByteReader(value).Read<double>());
            }
            std::printf("\n");
        }
    }

    host::ClientPort m_client;
    Task& m_task;
    std::map<uint32_t, std::string> m_names;
    uint8_t m_request[128]{};
    const TimeFile100ns m_start;
};

} // namespace

int main(int argc, char** argv)
try
{
    if (argc != 2)
        throw std::runtime_error("usage: watch_demo <module>");

    host::Runtime runtime;
    constexpr TimeFile100ns START = 0x01DA'0000'0000'0000;
    runtime.rtSystem.SetTime(START);
    runtime.rtSystem.SetDeferPackets(true);
    const host::Module module(runtime, argv[1]);
    Task task(runtime);
    Client client(runtime, task, START);

    uint32_t nCycle = 0;
    client.Subscribe("Demo.input", nCycle);
    client.Subscribe("Demo.output", nCycle);
    while (nCycle < CYCLES)
    {
        if (nCycle == CHANGE_AT)
        {
            task.ChangeProgram();
            std::printf("online change in cycle %u: Demo.output moves, Demo.error is added\n", nCycle);
            client.Subscribe("Demo.error", nCycle);
        }
        task.Cycle(nCycle++);
        client.PrintSamples();
    }
    return 0;
}
catch (const std::exception& failure)
{
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
}
