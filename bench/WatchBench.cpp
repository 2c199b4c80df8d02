// Shows how the watch server's requests scale with the symbol table. Each is sent through the router to a
// small and a large table in turns. `small_ns` and `large_ns` are those of the best turn, per request, and
// `ratio` should stay below `limit`.

#include "Ovx/Archive.h"
#include "Ovx/watch/servers/InterfacePortServer.h"
#include "Ovx/watch/symbols/IndexGroups.h"
#include "framework/ModuleFactory.h"
#include "host/ClientPort.h"
#include "host/Runtime.h"
#include "tests/support/TableBuilder.h"

#include <benchmark/benchmark.h>

#include <random>

namespace km
{
namespace
{

constexpr uint32_t MEMORY_GROUP = 0x4020;
constexpr uint32_t VARIABLE_SIZE = 8;
constexpr int REQUESTS_PER_TURN = 2000;
constexpr int TURNS = 50;

struct Host
{
    Host()
    {
        int32_t nResult = 0;
        factory.Connect(runtime.Context());
        factory.Attach(0, nResult);
    }

    ~Host()
    {
        factory.Detach(0, 0);
        factory.Disconnect();
    }

    host::Runtime runtime;
    CModuleFactoryImpl factory;
    host::ClientPort client{runtime.router};
};

std::vector<uint8_t> Checked(host::Answer answer)
{
    if (Failed(answer.result))
        throw std::runtime_error("A request failed with " + std::to_string(uint32_t(answer.result)));
    return std::move(answer.data);
}

/// An archive's stream that counts the bytes and keeps none.
struct Drain : IArchiveStream
{
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT QueryInterface(const GUID*, void**) override { return E_NOTIMPL; }
    HRESULT Unused3() override { return E_NOTIMPL; }
    HRESULT Unused4() override { return E_NOTIMPL; }
    HRESULT Write(uint32_t, const void*, uint32_t nLength) override
    {
        nBytes += nLength;
        return S_OK;
    }
    HRESULT Read(uint32_t, void*, uint32_t* pLength) override
    {
        *pLength = 0;
        return S_OK;
    }

    uint64_t nBytes = 0;
};

/// What the symbols of a plant are.
enum class Points
{
    Plain,
    /// Each symbol is a pointer to its point, which lies where the server maps nothing.
    BehindPointers,
    Persistent,
};

/// A server with a number of symbols, downloaded in no order, and the requests of a client to it.
class Plant : public COvxWatchServerInterfacePortR0
{
public:
    Plant(Host& host, uint16_t nPort, uint32_t nSymbols, Points points = Points::Plain)
        : COvxWatchServerInterfacePortR0(nPort, "Plant", 0),
          m_client(host.client), m_address{host::Router::NET_ID, nPort}, m_memory(nSymbols * VARIABLE_SIZE)
    {
        const bool bPointers = points == Points::BehindPointers;
        m_table.types = {table::Elementary("DINT", 4, 3),
                         table::Struct("Point", VARIABLE_SIZE,
                                       {table::Member("x", "DINT", 0, 4), table::Member("y", "DINT", 4, 4)}),
                         table::PointerTo("Point")};
        if (bPointers)
        {
            m_points.resize(nSymbols * VARIABLE_SIZE);
            m_memory.resize(nSymbols * sizeof(void*));
            for (uint32_t i = 0; i < nSymbols; ++i)
                Store(&m_memory[i * sizeof(void*)], &m_points[i * VARIABLE_SIZE]);
        }
        const uint32_t nSize = bPointers ? sizeof(void*) : VARIABLE_SIZE;
        for (uint32_t i = 0; i < nSymbols; ++i)
            m_table.symbols.push_back({"Main.point" + std::to_string(1'000'000 + i),
                                       bPointers ? "POINTER TO Point" : "Point", MEMORY_GROUP, i * nSize,
                                       nSize, uint16_t(points == Points::Persistent ? 0x1 : 0)});
        std::shuffle(m_table.symbols.begin(), m_table.symbols.end(), std::mt19937());
        m_download = m_table.Download();
        Port().Attach(&host.runtime.objectServer);
        Download();
    }

    uint8_t* GetDataAddress(uint32_t, uint32_t nOffset, uint32_t&) override { return &m_memory.at(nOffset); }
    bool ConfirmMemory(const void* pStart, size_t nLength, Purpose purpose) override
    {
        return !bConfirm || COvxWatchServerInterfacePortR0::ConfirmMemory(pStart, nLength, purpose);
    }

    bool bConfirm = true; ///< Off, memory behind a pointer is taken as it is.

    void Download() { Checked(m_client.Write(m_address, IndexGroup::Download, 0, m_download)); }
    /// The same table again, as an online change that carries every handle over.
    void OnlineChange()
    {
        if (m_change.empty())
        {
            table::Table change = m_table;
            change.nFlags = 1;
            m_change = change.Download();
        }
        Checked(m_client.Write(m_address, IndexGroup::Download, 0, m_change));
    }
    void Read(SymbolHandle nHandle)
    {
        Checked(m_client.Read(m_address, IndexGroup::ValueByHandle, nHandle, 4));
    }
    void Release(SymbolHandle nHandle)
    {
        Checked(m_client.Write(m_address, IndexGroup::ReleaseHandle, nHandle, {}));
    }
    /// Copies the values into their records and saves those.
    void SavePersistent()
    {
        if (Failed(CopyPersistentData(0, nullptr, nullptr, nullptr)))
            throw std::runtime_error("The values were not copied");
        CBufferedArchive archive(&m_drain, ARCHIVE_STORING, 64 * 1024);
        if (Failed(SavePersistentData(archive)))
            throw std::runtime_error("The records were not saved");
    }

    /// Goes round all the symbols.
    SymbolHandle NextHandle(const char* pMember)
    {
        const std::string path = m_table.symbols[m_nNext++ % m_table.symbols.size()].name + pMember;
        return Load<SymbolHandle>(
            Checked(m_client.ReadWrite(m_address, IndexGroup::HandleByName, 0, 4, BytesOfText(path))).data());
    }

    std::vector<SymbolHandle> handles;

private:
    host::ClientPort& m_client;
    NqlAddr m_address;
    std::vector<uint8_t> m_memory;
    std::vector<uint8_t> m_points;
    table::Table m_table;
    table::Blob m_download;
    table::Blob m_change;
    size_t m_nNext = 0;
    Drain m_drain;
};

template <class Request>
void Compare(benchmark::State& state, Plant& small, Plant& large, double fLimit, int nRequests,
             Request request)
{
    const auto secondsEach = [&](Plant& plant) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < nRequests; ++i)
            request(plant, size_t(i));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / nRequests;
    };
    double fSmall = std::numeric_limits<double>::max();
    double fLarge = fSmall;
    for (auto _ : state)
    {
        fSmall = std::min(fSmall, secondsEach(small));
        fLarge = std::min(fLarge, secondsEach(large));
    }
    state.counters["small_ns"] = fSmall * 1e9;
    state.counters["large_ns"] = fLarge * 1e9;
    state.counters["ratio"] = fLarge / fSmall;
    state.counters["limit"] = fLimit;
}

/// A hundred variables from all over the table. `allocations` counts all but the request's own packet.
void ReadByHandle(benchmark::State& state, const char* pMember)
{
    constexpr size_t HANDLES = 100;

    Host host;
    Plant small(host, 851, 100);
    Plant large(host, 852, 100'000);
    for (Plant* pPlant : {&small, &large})
        while (pPlant->handles.size() < HANDLES)
            pPlant->handles.push_back(pPlant->NextHandle(pMember));

    const uint64_t nBefore = host.runtime.allocator.Requests();
    Compare(state, small, large, 1.5, REQUESTS_PER_TURN,
            [](Plant& plant, size_t i) { plant.Read(plant.handles[i % HANDLES]); });
    const auto fReads = double(2 * REQUESTS_PER_TURN * state.iterations());
    state.counters["allocations"] = double(host.runtime.allocator.Requests() - nBefore) / fReads - 1;
}

/// A member's handle is released again, so that each is made anew.
void HandleByName(benchmark::State& state, const char* pMember)
{
    Host host;
    Plant small(host, 851, 1000);
    Plant large(host, 852, 100'000);
    Compare(state, small, large, 4, REQUESTS_PER_TURN, [&](Plant& plant, size_t) {
        if (const SymbolHandle nHandle = plant.NextHandle(pMember); IsDynamicHandle(nHandle))
            plant.Release(nHandle);
    });
}

void Download(benchmark::State& state)
{
    Host host;
    Plant small(host, 851, 10'000);
    Plant large(host, 852, 100'000);
    Compare(state, small, large, 20, 1, [](Plant& plant, size_t) { plant.Download(); });
}

/// One notification on each symbol, sampled and sent in every cycle. `allocations` counts all but the packets
/// that are sent, per cycle.
void NotificationCycle(benchmark::State& state)
{
    constexpr int CYCLES_PER_TURN = 20;
    const NotificationAttributes attributes{VARIABLE_SIZE, OvxTransMode::TASKCYCLE, 0, 0, {}};

    Host host;
    Plant small(host, 851, 1000);
    Plant large(host, 852, 10'000);
    const NqlAddr target{host::Router::NET_ID, 0};
    for (Plant* pPlant : {&small, &large})
    {
        pPlant->CreateNotificationTaskLists(10'000, 1);
        for (uint32_t i = 0; i < pPlant->GetSymbolCount(); ++i)
            Checked(host.client.AddNotification({target.netId, pPlant->Port().GetAddress().port},
                                                IndexGroup::ValueByHandle, pPlant->NextHandle(""),
                                                attributes));
    }

    size_t nSent = 0;
    const uint64_t nBefore = host.runtime.allocator.Requests();
    Compare(state, small, large, 15, CYCLES_PER_TURN, [&](Plant& plant, size_t) {
        plant.DispatchNotificationCycle(0, 0);
        nSent += host.client.TakeAll().size();
    });
    const auto fCycles = double(2 * CYCLES_PER_TURN * state.iterations());
    state.counters["allocations"] = double(host.runtime.allocator.Requests() - nBefore - nSent) / fCycles;
}

/// A notification on the point behind each of a thousand pointers, sampled in every cycle. `confirmed_ns` is
/// the time per notification as the server confirms the memory behind the pointer, `unconfirmed_ns` as one
/// that takes it as it is.
void NotificationBehindPointer(benchmark::State& state)
{
    constexpr uint32_t POINTERS = 1000;
    constexpr int CYCLES_PER_TURN = 20;
    const NotificationAttributes attributes{VARIABLE_SIZE, OvxTransMode::TASKCYCLE, 0, 0, {}};

    Host host;
    Plant plant(host, 851, POINTERS, Points::BehindPointers);
    plant.CreateNotificationTaskLists(10'000, 1);
    for (uint32_t i = 0; i < POINTERS; ++i)
        Checked(host.client.AddNotification({host::Router::NET_ID, 851}, IndexGroup::ValueByHandle,
                                            plant.NextHandle("^"), attributes));

    const auto secondsEach = [&](bool bConfirm) {
        plant.bConfirm = bConfirm;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < CYCLES_PER_TURN; ++i)
        {
            plant.DispatchNotificationCycle(0, 0);
            host.client.TakeAll();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
               (CYCLES_PER_TURN * POINTERS);
    };
    double fConfirmed = std::numeric_limits<double>::max();
    double fUnconfirmed = fConfirmed;
    for (auto _ : state)
    {
        fConfirmed = std::min(fConfirmed, secondsEach(true));
        fUnconfirmed = std::min(fUnconfirmed, secondsEach(false));
    }
    state.counters["confirmed_ns"] = fConfirmed * 1e9;
    state.counters["unconfirmed_ns"] = fUnconfirmed * 1e9;
}

/// One member handle per symbol, each resolved again from its path in every change.
void OnlineChange(benchmark::State& state)
{
    Host host;
    Plant small(host, 851, 10'000);
    Plant large(host, 852, 100'000);
    for (const auto& [pPlant, nHandles] : {std::pair{&small, 10'000}, {&large, 100'000}})
        for (int i = 0; i < nHandles; ++i)
            pPlant->NextHandle(".y");
    Compare(state, small, large, 20, 1, [](Plant& plant, size_t) { plant.OnlineChange(); });
}

/// Each symbol is persistent: its value is copied into its record, and the records go to a stream.
void PersistentSave(benchmark::State& state)
{
    Host host;
    Plant small(host, 851, 10'000, Points::Persistent);
    Plant large(host, 852, 100'000, Points::Persistent);
    Compare(state, small, large, 20, 1, [](Plant& plant, size_t) { plant.SavePersistent(); });
}

BENCHMARK_CAPTURE(ReadByHandle, symbol, "")->Iterations(TURNS);
BENCHMARK_CAPTURE(ReadByHandle, member, ".y")->Iterations(TURNS);
BENCHMARK_CAPTURE(HandleByName, symbol, "")->Iterations(TURNS);
BENCHMARK_CAPTURE(HandleByName, member, ".y")->Iterations(TURNS);
BENCHMARK(Download)->Iterations(TURNS);
BENCHMARK(NotificationCycle)->Iterations(TURNS);
BENCHMARK(NotificationBehindPointer)->Iterations(TURNS);
BENCHMARK(OnlineChange)->Iterations(10);
BENCHMARK(PersistentSave)->Iterations(TURNS);

} // namespace
} // namespace km
