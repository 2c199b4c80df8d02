/*
 * Runs the whole life of a filter object again and again, with allocations refused at changing
 * places, and checks that nothing is left behind. `Sweep` calls `Scenario` with a kind of refusal
 * and a number, and each call builds a new runtime while library and control object stay the same.
 * Within a run the steps depend on their order: connect, create, configure, walk, filter, then
 * release and disconnect. State that outlives a run would therefore show in the next one.
 */
#include "support/MemorySweep.h"
#include "ObjectFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace km::classes
{
namespace
{

using namespace sweep;

// The answer to a creation that got no memory, as opposed to one that asks for a wrong interface.
constexpr HRESULT NO_OBJECT_MEMORY = HRESULT(0x9811070A);

/// The library, loaded for the whole sweep. One control object is connected to a new runtime in each run.
struct MemorySweep : testing::TestWithParam<FilterClass>
{
    ~MemorySweep() override
    {
        // The control object's code is in the library, so it has to be released first. Both are
        // dropped by hand because the check needs them gone before the members are destroyed.
        control = {};
        library.reset();
        EXPECT_FALSE(host::Library::IsLoaded(KMFILTER_MODULE_PATH));
    }

    /// Connect, create, configure, walk to OP, filter, walk back, release, disconnect.
    bool Scenario(Refusal refusal, uint64_t nRefused)
    {
        // Declared before the object, so that an early exit still destroys the object while its
        // runtime exists.
        host::Runtime runtime;
        host::ObjectServer& server = runtime.objectServer;
        CInterfacePtr<IRuntimeObject> object;
        bool bUnhindered = false;
        {
            RefusingRun run(runtime.allocator, refusal, nRefused);
            // The steps are a lambda so that a failed creation can leave them early and still pass
            // through the release and disconnect below.
            const auto steps = [&] {
                run.Step("connect", [&] {
                    EXPECT_EQ(control->Connect(runtime.Context()), S_OK);
                    return Judge(control->Attach(0), S_OK);
                });
                const bool bCreated = run.Step("create", [&] {
                    void* pObject = nullptr;
                    const HRESULT hr =
                        server.CreateInstance(GetParam().classId, IRuntimeObject::IID, &pObject);
                    // The pointer has to agree with the result: set on success, null on refusal.
                    EXPECT_EQ(pObject != nullptr, hr == S_OK);
                    object.Attach(static_cast<IRuntimeObject*>(pObject));
                    return Judge(hr, S_OK, NO_OBJECT_MEMORY);
                });
                if (!bCreated)
                    return;
                filter = GetParam().Open(object.Get());
                run.Step("configure", [&] {
                    bool bConfigured = false;
                    const Outcome outcome =
                        Judge(filter->Configure(Record::Valid, &bConfigured), S_OK, FLT_EXC_NO_MEMORY);
                    // The out flag and the object's own answer must both follow the outcome, so a
                    // refused configuration never looks like a finished one.
                    EXPECT_EQ(bConfigured, outcome == Outcome::Done);
                    EXPECT_EQ(filter->IsConfigured(), outcome == Outcome::Done);
                    return outcome;
                });
                run.Step("walk to OP", [&] {
                    // Level 0 turns traces on, so that the walk has event texts to allocate and
                    // refusals can strike there too.
                    const host::ParameterList tracing = host::ParameterList().Add(PID_LogLevel, int16_t(0));
                    const Outcome outcome = Judge(object->SetObjState(OP, &server, tracing.Get()), S_OK);
                    ObjState state{};
                    EXPECT_EQ(object->GetObjState(&state), S_OK);
                    // OP is expected whatever was refused: missing memory for a trace must not
                    // stop the walk.
                    EXPECT_EQ(state, OP);
                    return outcome;
                });
                run.Step("filter", [&] { return Settles(); });
                run.Step("walk to INIT",
                         [&] { return Judge(object->SetObjState(INIT, &server, nullptr), S_OK); });
            };
            steps();
            // The wrapper holds a reference to the object, so both go before the disconnect and
            // before the runtime's blocks are counted.
            filter.reset();
            object = {};
            run.Step("disconnect", [&] {
                EXPECT_EQ(control->Detach(), S_OK);
                return Judge(control->Disconnect(), S_OK);
            });
            // Read before the block ends, because `run` does not outlive it.
            bUnhindered = run.Unhindered();
        }
        // Counted once the refusing run is over and all holders are gone, so whatever is left was
        // leaked in this run.
        EXPECT_EQ(runtime.allocator.LiveBlocks(), 0u);
        EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
        EXPECT_EQ(runtime.ForeignReferences(), 0u);
        return bUnhindered;
    }

    /// A steady input gives the steady output, before and after a reset.
    Outcome Settles() const
    {
        for (int nRound = 0; nRound < 2; ++nRound)
        {
            ExpectSettles(*filter, GetParam().fSteadyGain);
            EXPECT_EQ(filter->Reset(), S_OK);
        }
        return Outcome::Done;
    }

    std::optional<host::Library> library{KMFILTER_MODULE_PATH};
    // Uses `library`, so it must stay declared after it: members are initialised in that order.
    CInterfacePtr<IModuleCtrl> control = [this] {
        CInterfacePtr<IModuleCtrl> made;
        EXPECT_EQ(library->Find<decltype(DllGetKmCtrl)>("DllGetKmCtrl")(made.ReleaseAndGetAddress()), S_OK);
        return made;
    }();
    std::unique_ptr<Filter> filter;
};

INSTANTIATE_TEST_SUITE_P(, MemorySweep, testing::ValuesIn(CLASSES), NameOfClass);

TEST_P(MemorySweep, EveryRefusedAllocationIsAnsweredAndForgotten)
{
    for (const Refusal refusal : {Refusal::Once, Refusal::FromThenOn})
    {
        const uint64_t nRuns = Sweep(refusal, [&](Refusal r, uint64_t n) { return Scenario(r, n); });
        // After a failure the second kind of refusal would mostly repeat the same messages.
        if (HasFailure())
            return;
        RecordProperty(refusal == Refusal::Once ? "runsRefusedOnce" : "runsRefusedFromThenOn", int(nRuns));
        // A single run would mean that no allocation was refused and the sweep tested nothing.
        EXPECT_GT(nRuns, 1u);
    }
}

} // namespace
} // namespace km::classes
