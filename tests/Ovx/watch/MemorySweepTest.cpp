#include "support/MemorySweep.h"
#include "Ovx/watch/persist/RestoreRun.h"
#include "support/FileStream.h"
#include "support/NotificationStream.h"

#include <string>

namespace km
{
namespace
{

using namespace sweep;
using enum OvxError;

constexpr uint32_t ONLINE_CHANGE = 0x1;
constexpr uint32_t PERSISTENT = 0x1;
constexpr uint32_t DYNAMIC = 1u << 23;

/// The machine, with its counter and its point kept over a restart.
table::Table Kept()
{
    table::Table table = machine::Table();
    for (table::Symbol& symbol : table.symbols)
        if (symbol.name == "Main.counter" || symbol.name == "Main.point")
            symbol.nFlags |= PERSISTENT;
    return table;
}

/// The same after an online change that puts Point's x behind its y.
table::Table Swapped()
{
    table::Table table = Kept();
    for (table::Type& type : table.types)
        if (type.name == "Point")
            std::swap(type.members[0].nOffset, type.members[1].nOffset);
    table.nFlags = ONLINE_CHANGE;
    return table;
}

/// A module connected to the runtime, a watch server over a machine on its router, and a client.
struct Station
{
    explicit Station(host::Runtime& host) : runtime(host)
    {
        int32_t nResult = 0;
        factory.Connect(runtime.Context());
        factory.Attach(0, nResult);
        runtime.rtSystem.SetTime(START_TIME);
        // Packets are delivered inside the sender's call: an answer that is not there at once never comes.
        client.SetPatience({});
    }

    ~Station()
    {
        server.reset();
        factory.Detach(0, 0);
        factory.Disconnect();
    }

    NqlAddr Target() const { return {client.Address().netId, MachineServer::PORT}; }

    host::Answer ReadWrite(uint32_t nGroup, uint32_t nOffset, uint32_t nLength, Bytes data)
    {
        return client.ReadWrite(Target(), nGroup, nOffset, nLength, data);
    }

    host::Answer Write(uint32_t nGroup, uint32_t nOffset, Bytes data)
    {
        return client.Write(Target(), nGroup, nOffset, data);
    }

    host::Answer Json(const std::string& request)
    {
        return ReadWrite(0xF070, 0, 512, table::Blob().Text(request));
    }

    host::Runtime& runtime;
    CModuleFactoryImpl factory;
    machine::Machine memory;
    std::optional<MachineServer> server{std::in_place, memory};
    host::ClientPort client{runtime.router};
    FileStream file{"km-sweep"};
};

/// One run of the scenario with its handles, as it goes.
class WatchScenario
{
public:
    WatchScenario(Station& station, RefusingRun& run) : m_station(station), m_run(run) {}

    /// Success, the lack of memory that a request documents, or no answer when its packet was refused. A
    /// request whose answer is lost may have done its work; `m_bUnanswered` tells the repeat.
    Outcome Answered(OvxError result)
    {
        m_bUnanswered = result == Timeout && m_run.MayHaveRefusedTheAnswer();
        if (m_bUnanswered)
            return Outcome::Short;
        return Judge(result, None, NoMemory);
    }

    /// The same for a request that answers `again` when it is repeated after it has been done.
    Outcome AnsweredOnce(OvxError result, OvxError again)
    {
        if (!std::exchange(m_bUnanswered, false))
            return Answered(result);
        return result == again ? Outcome::Done : Judge(result, None, None);
    }

    Outcome Answered(const host::Answer& answer) { return Answered(answer.result); }

    /// Asks for a handle by name; `nDynamic` is the handle's dynamic bit.
    Outcome Handle(const char* pPath, uint32_t nDynamic, uint32_t& nHandle)
    {
        const host::Answer answer =
            m_station.ReadWrite(0xF003, 0, 4, table::Blob().Append(std::string_view(pPath)));
        const Outcome outcome = Answered(answer);
        if (outcome == Outcome::Done)
        {
            nHandle = answer.As<uint32_t>();
            EXPECT_EQ(nHandle & DYNAMIC, nDynamic) << pPath;
        }
        return outcome;
    }

    /// Reads a DINT by handle, and expects the value when it is read.
    Outcome Reads(uint32_t nHandle, int32_t nExpected)
    {
        const host::Answer answer = m_station.client.Read(m_station.Target(), 0xF005, nHandle, 4);
        const Outcome outcome = Answered(answer);
        if (outcome == Outcome::Done)
        {
            EXPECT_EQ(answer.As<int32_t>(), nExpected);
        }
        return outcome;
    }

    /// Answers a JSON request, and expects the response when there is one.
    Outcome Json(const std::string& request, const std::string& expected)
    {
        const host::Answer answer = m_station.Json(request);
        const Outcome outcome = Answered(answer);
        if (outcome == Outcome::Done)
        {
            EXPECT_EQ(std::string(answer.data.begin(), answer.data.end()), expected + '\0');
        }
        return outcome;
    }

    /// One task cycle. The counter's sample arrives, or was sent without memory for its packet: a cycle does
    /// not look at what its sends answer.
    Outcome Cycle(int32_t nCounter)
    {
        m_station.runtime.rtSystem.Step(TASK_CYCLE);
        const OvxError result = m_station.server->DispatchNotificationCycle(0, 0);
        const TimeFile100ns time = m_station.server->GetCurrentTime();
        const std::vector<Notification> sent = TakeNotifications(m_station.client);
        if (result == None && sent.empty() && m_run.MayHaveRefusedTheAnswer())
            return Outcome::Short;
        EXPECT_EQ(result, None);
        EXPECT_EQ(sent.size(), 1u);
        if (result != None || sent.size() != 1)
            return Outcome::Unknown;
        EXPECT_EQ(sent[0].stream, Stream(1).Stamp(time, 1).Sample(m_nNotification, BytesOfValue(nCounter)));
        return Outcome::Done;
    }

    Outcome Save()
    {
        m_station.file.Replace({});
        const OvxError copied = m_station.server->CopyPersistentData(0, nullptr, nullptr, nullptr);
        if (copied != None)
            return Judge(copied, None, NoMemory);
        CBufferedArchive archive(&m_station.file, ARCHIVE_STORING, 64);
        return Judge(m_station.server->SavePersistentData(archive), None, NoMemory);
    }

    /// Restores the saved values over others. Without memory a restore tells that it restored not all.
    Outcome Restore(int32_t nCounter, machine::Point point)
    {
        m_station.memory.counter = 0;
        m_station.memory.point = {};
        m_station.file.Rewind();
        uint8_t nResult = 0xFF;
        CBufferedArchive archive(&m_station.file, ARCHIVE_LOADING, 16);
        EXPECT_EQ(m_station.server->RestorePersistentDataFromStream(archive, nResult, nullptr), None);
        if (nResult != uint8_t(RestoreResult::All) && m_run.Refused())
            return Outcome::Short;
        EXPECT_EQ(nResult, uint8_t(RestoreResult::All));
        EXPECT_EQ(m_station.memory.counter, nCounter);
        EXPECT_EQ(m_station.memory.point.x, point.x);
        EXPECT_EQ(m_station.memory.point.y, point.y);
        return Outcome::Done;
    }

    /// Download, handles, notification, JSON, online change, save, restore.
    void Steps()
    {
        m_station.memory.counter = -7;
        m_station.memory.point = {11, 22};
        m_run.Step("attach", [&] {
            return Judge(m_station.server->Port().Attach(&m_station.runtime.objectServer), S_OK);
        });
        m_run.Step("task lists",
                   [&] { return Answered(m_station.server->CreateNotificationTaskLists(TASK_CYCLE, 1)); });
        m_run.Step("download", [&] { return Answered(m_station.Write(0xF00D, 0, Kept().Download())); });
        m_run.Step("static handle", [&] { return Handle("Main.counter", 0, m_nCounter); });
        m_run.Step("dynamic handle", [&] { return Handle("Main.pPoint^.y", DYNAMIC, m_nBehind); });
        m_run.Step("read", [&] { return Reads(m_nCounter, -7); });
        m_run.Step("read behind", [&] { return Reads(m_nBehind, 22); });
        m_run.Step("write", [&] {
            const Outcome outcome = Answered(m_station.Write(0xF005, m_nCounter, BytesOfValue(1234)));
            if (outcome == Outcome::Done || !m_bUnanswered)
            {
                EXPECT_EQ(m_station.memory.counter, outcome == Outcome::Done ? 1234 : -7);
            }
            return outcome;
        });
        m_run.Step("add notification", [&] {
            // An add whose answer was lost may have made the client's first notification.
            if (std::exchange(m_bUnanswered, false))
            {
                const OvxError deleted = m_station.client.DeleteNotification(m_station.Target(), 1).result;
                EXPECT_TRUE(deleted == None || deleted == NotificationHandleInvalid)
                    << std::hex << uint32_t(deleted);
            }
            const host::Answer answer = m_station.client.AddNotification(
                m_station.Target(), 0xF005, m_nCounter, Attributes(OvxTransMode::TASKCYCLE));
            m_nNotification = answer.As<uint32_t>();
            return Answered(answer);
        });
        m_run.Step("cycle", [&] { return Cycle(1234); });
        m_run.Step("json read", [&] {
            return Json(R"({"symbol":"Main.counter"})", R"({"symbol":"Main.counter","value":1234})");
        });
        m_run.Step("json write", [&] {
            const Outcome outcome = Json(R"({"symbol":"Main.point","value":{"y":5}})",
                                         R"({"symbol":"Main.point","value":{"x":11,"y":5}})");
            if (outcome == Outcome::Done)
            {
                EXPECT_EQ(m_station.memory.point.y, 5);
            }
            return outcome;
        });
        m_run.Step("online change",
                   [&] { return Answered(m_station.Write(0xF00D, 0, Swapped().Download())); });
        m_run.Step("carried over", [&] { return Reads(m_nCounter, 1234); });
        m_run.Step("moved", [&] { return Reads(m_nBehind, 11); });
        m_run.Step("save", [&] { return Save(); });
        m_run.Step("restore", [&] { return Restore(1234, {11, 5}); });
        m_run.Step("delete notification", [&] {
            return AnsweredOnce(
                m_station.client.DeleteNotification(m_station.Target(), m_nNotification).result,
                NotificationHandleInvalid);
        });
        m_run.Step("release", [&] {
            return AnsweredOnce(m_station.Write(0xF006, m_nBehind, {}).result, InvalidIndexOffset);
        });
    }

private:
    Station& m_station;
    RefusingRun& m_run;
    uint32_t m_nCounter = 0;
    uint32_t m_nBehind = 0;
    uint32_t m_nNotification = 0;
    bool m_bUnanswered = false;
};

bool Scenario(Refusal refusal, uint64_t nRefused)
{
    host::Runtime runtime;
    bool bUnhindered = false;
    {
        Station station(runtime);
        RefusingRun run(runtime.allocator, refusal, nRefused);
        WatchScenario(station, run).Steps();
        station.server->ResetSymbolData();
        station.server->Port().Detach();
        bUnhindered = run.Unhindered();
    }
    EXPECT_EQ(runtime.allocator.LiveBlocks(), 0u);
    EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
    EXPECT_EQ(runtime.ForeignReferences(), 0u);
    return bUnhindered;
}

TEST(MemorySweep, EveryRefusedAllocationIsAnsweredAndForgotten)
{
    for (const Refusal refusal : {Refusal::Once, Refusal::FromThenOn})
    {
        const uint64_t nRuns = Sweep(refusal, Scenario);
        if (HasFailure())
            return;
        testing::Test::RecordProperty(refusal == Refusal::Once ? "runsRefusedOnce" : "runsRefusedFromThenOn",
                                      int(nRuns));
        EXPECT_GT(nRuns, 1u);
    }
}

} // namespace
} // namespace km
