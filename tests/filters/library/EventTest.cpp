/*
 * Checks the events that a filter object logs and the last failure message that it keeps, for each
 * row of `CLASSES`. Expected events come from `Failure` and `Trace` and are compared as tuples
 * with what `Brief` takes from the logged ones. `Sent` reads the runtime's logger and moves a mark
 * forward, so its calls within a test build on each other, while `LastMessage` asks the object and
 * may return a failure that was never sent. A failure's id is the low half of its result:
 * 0xA5323002 is logged as 0x3002.
 */
#include "ObjectFixture.h"

namespace km::classes
{
namespace
{

using Manner = host::Logger::Manner;
/// Event id, severity, source and text.
using Event = std::tuple<uint32_t, uint16_t, std::string, std::string>;
using Events = std::vector<Event>;

Event Brief(const host::LoggedEvent& event)
{
    constexpr GUID EVENT_CLASS{0x21CFE895, 0xDBB7, 0x4904, {0x88, 0x43, 0x2C, 0xBE, 0xF6, 0x4C, 0x02, 0x1C}};
    // The tuple leaves the event class out, so it is compared here for every event read.
    EXPECT_EQ(event.eventClass, EVENT_CLASS);
    return {event.nEventId, event.nSeverity, event.source, event.text};
}

struct EventTest : ObjectFixture
{
    void SetUp() override
    {
        // Without an object the next line would call through null, so a fatal failure in the base
        // has to end this method too.
        ASSERT_NO_FATAL_FAILURE(ObjectFixture::SetUp());
        object->SetObjectName("M");
    }

    static std::string Method(const std::string& name)
    {
        return std::string("KmFilter::") + GetParam().pName + "::" + name + "() ";
    }
    static Event Failure(uint32_t nId, const char* pMethod) { return {nId, 3, "M." + Method(pMethod), ""}; }
    static Event Trace(const char* pMethod, const char* pText)
    {
        return {1, 1, "M." + Method(pMethod), Method(pMethod) + pText};
    }

    /// What was sent since the last time that this was asked.
    Events Sent()
    {
        Events events;
        // The logger's list keeps earlier events. `nSeen` stays at the old end, so a second call
        // returns nothing twice.
        for (const auto all = runtime.logger.Events(); nSeen < all.size(); ++nSeen)
            events.push_back(Brief(all[nSeen]));
        return events;
    }

    std::optional<Event> LastMessage() const
    {
        IRtLogMessage* pMessage = nullptr;
        EXPECT_EQ(QueryAs<ILastMessageSource>(object.Get())->GetLastMessage(&pMessage), S_OK);
        // S_OK with a null pointer means that no failure is kept yet.
        return pMessage ? std::optional(Brief(host::Logger::Read(*pMessage))) : std::nullopt;
    }

    size_t nSeen = 0;
    Block out{};
};
INSTANTIATE_TEST_SUITE_P(, EventTest, testing::ValuesIn(CLASSES), NameOfClass);

TEST_P(EventTest, ReportsFromTheFirstSafeOpOnAndSendsWhatReachesTheLevel)
{
    ASSERT_EQ(Walk(PREOP), S_OK);
    filter->Reset();
    EXPECT_EQ(LastMessage(), std::nullopt);

    ASSERT_EQ(Walk(SAFEOP), S_OK);
    filter->Run(INPUT, out);
    EXPECT_EQ(LastMessage(), Failure(0x3002, "Call"));
    // The failed call is kept as last message but not sent at the default level. Going back to
    // INIT does not end reporting, as the `Reset` below shows.
    ASSERT_EQ(Walk(INIT), S_OK);
    EXPECT_EQ(Sent(), Events{});

    // At -1 the failure goes out, yet the walk to OP sends no traces, so -1 does not act as a
    // level below 0.
    SetLevel(-1);
    filter->Reset();
    ASSERT_EQ(Walk(OP), S_OK);
    EXPECT_EQ(Sent(), Events{Failure(0x3002, "Reset")});
}

TEST_P(EventTest, SendsEachFailureUnlessItRepeatsTheOneSentLast)
{
    ASSERT_EQ(Walk(OP, ParameterList().Add(PID_LogLevel, int16_t(3))), S_OK);
    filter->Run(INPUT, out);
    // This has the same id, 0x3002, as the `Call` before it. It replaces the last message but is
    // not sent; after 0x2002 has been sent, the next `Reset` is.
    filter->Reset();
    EXPECT_EQ(LastMessage(), Failure(0x3002, "Reset"));
    filter->Configure(Record::Null);
    filter->Reset();
    filter->Configure(Record::WithoutChannels);
    EXPECT_EQ(Sent(), (Events{Failure(0x3002, "Call"), Failure(0x2002, "ConfigureBaseClass"),
                              Failure(0x3002, "Reset"), Failure(0x2009, "ConfigureBaseClass")}));

    ASSERT_EQ(filter->Configure(Record::Valid), S_OK);
    EXPECT_EQ(filter->Call(INPUT.data(), 8, out.data(), sizeof out), HRESULT(0xA5323004));
    EXPECT_EQ(filter->Call(INPUT.data(), sizeof out, out.data(), 8), HRESULT(0xA5323005));
    EXPECT_EQ(filter->Call(nullptr, sizeof out, out.data(), sizeof out), HRESULT(0xA5323006));
    // The successful `Run` between the two failures does not clear the memory of the last sent
    // event, so 0x3007 is sent once.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(filter->Call(INPUT.data(), sizeof out, nullptr, sizeof out), HRESULT(0xA5323007));
        EXPECT_EQ(filter->Run(INPUT, out), S_OK);
    }
    EXPECT_EQ(Sent(), (Events{Failure(0x3004, "Call"), Failure(0x3005, "Call"), Failure(0x3006, "Call"),
                              Failure(0x3007, "Call")}));
}

TEST_P(EventTest, TracesItsStepsAtLevelZeroForBothKindsOfLogger)
{
    Events traces;
    for (const char* pMethod : {"SetObjStatePS_RT", "SetObjStateSO", "SetObjStateOS", "SetObjStateSP_RT"})
    {
        traces.push_back(Trace(pMethod, ">>> "));
        traces.push_back(Trace(pMethod, "<<< Succeeded"));
    }
    SetLevel(0);
    for (const Manner manner : {Manner::CopiesArguments, Manner::TakesArgumentsOver})
    {
        runtime.logger.SetManner(manner);
        // The second OP changes no state and adds no trace. All traces share id 1 and still go out
        // in a row, so the rule against repeats does not apply to them.
        for (const ObjState target : {OP, OP, INIT})
            ASSERT_EQ(Walk(target), S_OK);
        EXPECT_EQ(Sent(), traces);
    }
    EXPECT_EQ(LastMessage(), std::nullopt);
}

TEST_P(EventTest, ALevelFromAListCountsForTheExitTraceOfItsOwnStep)
{
    ASSERT_EQ(Walk(PREOP), S_OK);
    // The entry trace is judged before the list is read, the exit trace after it. The level 0
    // stays although the step fails, so the next walk sends its entry at 0 and drops its exit at
    // 1.
    EXPECT_TRUE(Failed(Walk(OP, ParameterList().Add(PID_LogLevel, int16_t(0)).Add(1, 0))));
    EXPECT_EQ(Sent(), Events{Trace("SetObjStatePS_RT", "<<< Failed")});
    EXPECT_EQ(Walk(OP, ParameterList().Add(PID_LogLevel, int16_t(1))), S_OK);
    EXPECT_EQ(Sent(), Events{Trace("SetObjStatePS_RT", ">>> ")});
}

TEST_P(EventTest, CutsTheSourceAt510Characters)
{
    ASSERT_EQ(Walk(OP), S_OK);
    // With 470 the whole source fits for each class: 470 + 25 = 495 for CPT1. 495 cuts the method
    // part, 509 ends on the dot, 510 leaves just the name and 511 cuts the name itself.
    for (const size_t nLength : {0, 470, 495, 509, 510, 511, 2000})
    {
        const std::string name(nLength, 'n');
        object->SetObjectName(name.c_str());
        filter->Reset();
        EXPECT_EQ(LastMessage(), Event(0x3002, 3, (name + "." + Method("Reset")).substr(0, 510), ""));
    }
}

TEST_P(EventTest, AnEventThatGotNoMessageDoesNotCountAsSent)
{
    runtime.logger.SetManner(Manner::CreatesNoMessages);
    SetLevel(0);
    ASSERT_EQ(Walk(OP), S_OK);
    EXPECT_EQ(filter->Reset(), FLT_E_OP_NOT_CONFIGURED);
    EXPECT_EQ(LastMessage(), std::nullopt);

    runtime.logger.SetManner(Manner::CopiesArguments);
    // The same failure as above is sent now. Had the lost one been remembered as sent, this would
    // be dropped as a repeat.
    filter->Reset();
    EXPECT_EQ(Sent(), Events{Failure(0x3002, "Reset")});
}

TEST_P(EventTest, WithoutMemoryEventsAreSentWithoutTheirTexts)
{
    runtime.logger.SetManner(Manner::TakesArgumentsOver);
    SetLevel(0);
    runtime.allocator.FailFrom();
    ASSERT_EQ(Walk(SAFEOP), S_OK);
    // Round brackets make two equal events, the entry and the exit trace of the one step. Braces
    // would list elements instead.
    EXPECT_EQ(Sent(), Events(2, {1, 1, "", ""}));

    // Refusing the first or the second allocation gives the same result: the source is dropped
    // whole, not left half built.
    for (const uint64_t nGranted : {0, 1})
    {
        runtime.allocator.FailOnce(nGranted);
        EXPECT_EQ(filter->Reset(), FLT_E_OP_NOT_CONFIGURED);
        EXPECT_EQ(LastMessage(), Event(0x3002, 3, "", ""));
    }
}

} // namespace
} // namespace km::classes
