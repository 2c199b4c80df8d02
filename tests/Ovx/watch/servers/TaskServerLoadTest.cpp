// Several clients load the task server at once while its task cycles and its table changes. Every request
// must be answered once, with a result that is legal for it, and every packet must come back.

#include "Ovx/watch/servers/DeferredServer.h"
#include "Ovx/watch/symbols/IndexGroups.h"
#include "support/LoadClient.h"

#include <barrier>
#include <thread>

namespace km
{
namespace
{

using namespace load;
using Delivery = host::Router::Delivery;

constexpr uint32_t CLIENTS = 4;
constexpr uint32_t ROUNDS = 200;
constexpr uint32_t BURST = 10;
/// In this round the task waits until every client has sent a burst that together overfills the ring.
constexpr uint32_t STALL_ROUND = ROUNDS / 2;
constexpr uint32_t STALL_BURST = 30;
constexpr uint32_t RING_SIZE = 100;
constexpr uint32_t CHANGES = 10;

/// The server of a cyclic task whose program is the machine.
using TaskServer = MachineServerOf<COvxWatchServerDeferredR0>;

struct TaskServerLoad : WatchFixtureOf<TaskServer>, testing::WithParamInterface<Delivery>
{
    TaskServerLoad()
    {
        EXPECT_EQ(Download(LoadTable(false)), OvxError::None);
        EXPECT_EQ(server.CreateNotificationTaskLists(TASK_CYCLE, 1), OvxError::None);
        runtime.router.SetDelivery(GetParam());
        runtime.rtSystem.SetDeferPackets(true);
        for (uint32_t i = 0; i < CLIENTS; ++i)
            clients.push_back(std::make_unique<LoadClient>(runtime.router, i, Target()));
    }

    /// The task: the program counts its cycles, then the requests that came meanwhile are served and the
    /// notifications sampled. Once, when every client has come to the stall, it waits for their bursts.
    void RunTask()
    {
        bool bStalled = false;
        while (!bStop)
        {
            if (!bStalled && nAtStall == CLIENTS)
            {
                bStalled = true;
                stall.arrive_and_wait();
                stall.arrive_and_wait();
                runtime.router.WaitUntilIdle();
            }
            ++memory.counter;
            EXPECT_EQ(server.ProcessDeferred(), OvxError::None);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        server.ProcessDeferred();
    }

    void RunClient(LoadClient& loader)
    {
        for (uint32_t nRound = 0; nRound < ROUNDS; ++nRound)
        {
            if (nRound == STALL_ROUND)
            {
                ++nAtStall;
                stall.arrive_and_wait();
                loader.Send(STALL_BURST);
                nRefusedUntilStall += loader.Refused();
                stall.arrive_and_wait();
                loader.Collect();
                nRefusedThroughStall += loader.Refused();
            }
            else
                loader.Round(BURST);
            ++nRounds;
        }
        loader.Finish();
        ++nRounds;
    }

    /// Changes the table now and then, as the program is changed online, by a download of its own.
    void RunChanges()
    {
        host::ClientPort port(runtime.router);
        for (uint32_t i = 0; i < CHANGES; ++i)
        {
            const uint32_t nDue = (i + 1) * CLIENTS * ROUNDS / (CHANGES + 1);
            while (nRounds < nDue)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            table::Table table = LoadTable(i % 2 == 0);
            table.nFlags = ONLINE_CHANGE;
            const OvxError result = Change(port, table.Download(), 0xC0000000 | i);
            EXPECT_EQ(result, OvxError::None);
            if (result == OvxError::Timeout)
                break;
        }
        EXPECT_TRUE(port.TakeAll().empty()) << "A further answer to a change";
    }

    /// Downloads until the ring takes it; the answer.
    OvxError Change(host::ClientPort& port, const table::Blob& download, uint32_t nInvokeId)
    {
        constexpr uint32_t ATTEMPTS = 60'000;
        const table::Blob payload =
            table::Blob().U32(IndexGroup::Download).U32(0).U32(download.size()).Append(download);
        NqlHeader header = port.HeaderFor(Target(), OvxCommand::Write);
        header.invokeId = nInvokeId;
        for (uint32_t i = 0; i < ATTEMPTS; ++i)
        {
            EXPECT_TRUE(port.Send(header, payload));
            const std::optional<host::Packet> answer = port.Await(nInvokeId);
            if (!answer)
                return OvxError::Timeout;
            if (answer->header.errorCode != NQL_ERROR_QUEUE_FULL)
                return answer->header.errorCode != 0 ? OvxError(answer->header.errorCode)
                                                     : ByteReader(answer->data).Read<OvxError>();
            // The ring stays full until the task has served some of it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return OvxError::Busy;
    }

    std::vector<std::unique_ptr<LoadClient>> clients;
    std::barrier<> stall{CLIENTS + 1};
    std::atomic<uint32_t> nAtStall = 0;
    std::atomic<uint32_t> nRounds = 0;
    std::atomic<uint32_t> nRefusedUntilStall = 0;
    std::atomic<uint32_t> nRefusedThroughStall = 0;
    std::atomic<bool> bStop = false;
};

TEST_P(TaskServerLoad, AnswersEveryRequestOnceAndGivesEveryPacketBack)
{
    std::thread task([&] { RunTask(); });
    std::vector<std::thread> threads;
    for (const auto& pClient : clients)
        threads.emplace_back([&, pClient = pClient.get()] { RunClient(*pClient); });
    threads.emplace_back([&] { RunChanges(); });
    for (std::thread& thread : threads)
        thread.join();
    // A pool that the router still carries reaches the ring before the task's last cycle.
    runtime.router.WaitUntilIdle();
    bStop = true;
    task.join();
    runtime.router.WaitUntilIdle();

    for (const auto& pClient : clients)
        pClient->ExpectNothingMore();
    // Four bursts of 30 into a ring of 100 that nobody drains.
    EXPECT_GE(nRefusedThroughStall - nRefusedUntilStall, CLIENTS * STALL_BURST - RING_SIZE);

    // Symbol data and samplers live in packets too. The table's pools go back through requests that are now
    // served at once.
    runtime.rtSystem.SetDeferPackets(false);
    EXPECT_EQ(server.ClearNotificationTaskLists(), OvxError::None);
    server.ResetSymbolData();
    runtime.router.WaitUntilIdle();
    EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
    EXPECT_EQ(runtime.memoryService.LiveGrants(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Deliveries, TaskServerLoad, testing::Values(Delivery::Direct, Delivery::OwnThread),
                         [](const testing::TestParamInfo<Delivery>& delivery) {
                             return delivery.param == Delivery::Direct ? "Direct" : "OwnThread";
                         });

} // namespace
} // namespace km
