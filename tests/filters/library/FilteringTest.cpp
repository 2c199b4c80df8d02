/*
 * Checks the filtering itself for each class: output settles, a reset starts it over, a failed
 * configuration stops it, and a refused allocation leaves the object usable. The first two tests
 * work on the fixture's object, the last creates a new one per round and uses the fixture's for
 * reference output. Outputs are compared for exact equality, as the same input from the same start
 * has to give the same values.
 */
#include "ObjectFixture.h"

namespace km::classes
{
namespace
{

using FilteringTest = ObjectFixture;
INSTANTIATE_TEST_SUITE_P(, FilteringTest, testing::ValuesIn(CLASSES), NameOfClass);

TEST_P(FilteringTest, SettlesAndStartsOverInEveryStateWithoutAllocating)
{
    bool bConfigured = false;
    ASSERT_EQ(filter->Configure(Record::Valid, &bConfigured), S_OK);
    EXPECT_TRUE(bConfigured);
    // Output right after configuring is the reference for what `Reset` has to restore.
    Block first{};
    EXPECT_EQ(filter->Run(INPUT, first), S_OK);

    SetLevel(0);
    for (const ObjState state : {INIT, PREOP, SAFEOP, OP})
    {
        ASSERT_EQ(Walk(state), S_OK);
        EXPECT_TRUE(filter->IsConfigured());
        // Counted after the walk, because walking with traces on may allocate. From here on
        // filtering and resetting must not.
        const uint64_t nRequests = runtime.allocator.Requests();
        ExpectSettles(*filter, GetParam().fSteadyGain);

        Block out{};
        EXPECT_EQ(filter->Reset(), S_OK);
        EXPECT_EQ(filter->Run(INPUT, out), S_OK);
        EXPECT_EQ(out, first);
        EXPECT_EQ(runtime.allocator.Requests(), nRequests);
    }
}

TEST_P(FilteringTest, RunsOnlyWhileItsLatestConfigurationHasSucceeded)
{
    const auto expectUnconfigured = [&] {
        // Starts as a copy of INPUT, so that a refused call that still writes to its output shows
        // up.
        Block out = INPUT;
        EXPECT_FALSE(filter->IsConfigured());
        EXPECT_EQ(filter->Run({}, out), HRESULT(0xA5323002));
        EXPECT_EQ(filter->Reset(), HRESULT(0xA5323002));
        EXPECT_EQ(out, INPUT);
    };
    expectUnconfigured();
    for (const auto& [record, nResult] :
         {std::pair(Record::Null, 0xA5322002), {Record::WithoutChannels, 0xA5322009}})
    {
        // Each round starts from a working configuration, which shows that a failed one discards
        // it instead of keeping the old one.
        EXPECT_EQ(filter->Configure(Record::Valid), S_OK);
        EXPECT_TRUE(filter->IsConfigured());
        bool bConfigured = true;
        EXPECT_EQ(filter->Configure(record, &bConfigured), HRESULT(nResult));
        EXPECT_FALSE(bConfigured);
        expectUnconfigured();
    }
}

TEST_P(FilteringTest, SurvivesEveryRefusedAllocationOfAConfiguration)
{
    Block expected{};
    ASSERT_EQ(filter->Configure(Record::Valid), S_OK);
    ASSERT_EQ(filter->Run(INPUT, expected), S_OK);

    // Each round lets one more allocation through before refusing one. The loop ends at the first
    // round in which `Configure` no longer reaches the refusal.
    for (uint64_t nGranted = 0;; ++nGranted)
    {
        SCOPED_TRACE(nGranted);
        const auto fresh = server.Create<IRuntimeObject>(GetParam().classId);
        const auto starved = GetParam().Open(fresh.Get());
        ASSERT_EQ(fresh->SetObjState(OP, &server, ParameterList().Add(PID_LogLevel, int16_t(3)).Get()), S_OK);

        bool bConfigured = true;
        runtime.allocator.FailOnce(nGranted);
        const HRESULT hr = starved->Configure(Record::Valid, &bConfigured);
        // In the last round the refusal is still pending and would otherwise hit some later
        // allocation.
        runtime.allocator.StopFailing();
        if (hr == S_OK)
            break;

        ASSERT_EQ(hr, HRESULT(0xE8910102));
        EXPECT_FALSE(bConfigured || starved->IsConfigured());
        // Level 3 keeps traces out, so each failed round adds one event: round 0 leaves 1, round 1
        // leaves 2.
        ASSERT_EQ(runtime.logger.Events().size(), nGranted + 1);
        const host::LoggedEvent event = runtime.logger.Events().back();
        EXPECT_EQ(std::tuple(event.eventClass, event.nEventId, event.nSeverity),
                  std::tuple(GUID{}, uint32_t(hr), 3));

        Block out{};
        EXPECT_EQ(starved->Configure(Record::Valid), S_OK);
        EXPECT_EQ(starved->Run(INPUT, out), S_OK);
        EXPECT_EQ(out, expected);
    }
    // An empty log would mean that no allocation was ever refused and the loop proved nothing.
    EXPECT_FALSE(runtime.logger.Events().empty());
}

} // namespace
} // namespace km::classes
