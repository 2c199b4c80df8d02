/*
 * Pins down what the filter engines share as a contract: which faults of a record are found and in
 * which order, what the calls answer in each state, and how an engine comes back from a refused
 * allocation. The check tests feed lists of faults to one template, which spoils a valid record
 * step by step. The typed tests run the same steps on each engine, and take the output of a fresh
 * engine as the measure for one that has been through something.
 */
#include "EngineRecords.h"
#include "filters/core/GrowArray.h"
#include "support/OnRuntimeMemory.h"

namespace km
{
namespace
{

using namespace records;

// Reaches the tests in two ways: returned by `Configure`, or carried by a CNoMemoryException.
constexpr HRESULT NO_MEMORY = HRESULT(0xE8910102);
// Exactly one block of the shared records; the tests of the call sizes below rely on that.
const Values BLOCK = {1, -2, 3, 0.5, 7, -1};
// A number of start values that none of the shared records accepts.
const Values FIVE_VALUES(5, 1.0);

/// One way to spoil a record, and the code that it earns.
template <class Config>
struct Fault
{
    HRESULT hr;
    std::function<void(Config&)> apply;
};

// The change becomes the body of a lambda, so it may hold several statements parted by semicolons.
// A comma outside parentheses would end the macro argument, which is why some changes are wrapped
// in them. Locals are captured by reference and must outlive the list.
#define FAULT(hr, change)                                                                                    \
    {                                                                                                        \
        hr, [&](auto& c) { change; }                                                                         \
    }

// The faults of the common fields, in their order.
#define SHAPE_FAULTS                                                                                         \
    FAULT(FLT_E_CFG_CHANNELS, c.nChannels = 0), FAULT(FLT_E_CFG_CHANNELS, c.nChannels = 101),                \
        FAULT(FLT_E_CFG_SAMPLES, c.nSamples = 0), FAULT(FLT_E_CFG_SAMPLES, c.nSamples = 0x10000000),         \
        FAULT(FLT_E_CFG_SAMPLES, c.nSamples = 0x80000001)
// A size without a pointer, a wrong number of values, a pointer without a size, and 12 bytes,
// which are one and a half values.
#define START_FAULTS(hr)                                                                                     \
    FAULT(hr, (c.pInitValues = nullptr, c.nInitValuesSize = 8)), FAULT(hr, SetStartValues(c, FIVE_VALUES)),  \
        FAULT(hr, (c.pInitValues = FIVE_VALUES.data(), c.nInitValuesSize = 0)),                              \
        FAULT(hr, (c.pInitValues = FIVE_VALUES.data(), c.nInitValuesSize = 12))
// NaN has its own entry because it fails every comparison: a check for `field <= 0` alone would
// let it pass.
#define REAL_FAULTS(hr, field)                                                                               \
    FAULT(hr, c.field = 0), FAULT(hr, c.field = -1), FAULT(hr, c.field = NOT_A_NUMBER),                      \
        FAULT(hr, c.field = INFINITE)

/// Each fault must be found alone, and ahead of all that follow it in the list, by a configured engine.
template <class Engine, class Config = typename Engine::Config>
void ExpectCheckOrder(const std::vector<Fault<Config>>& faults)
{
    const auto valid = Record<Config>();
    auto spoiled = valid;
    // Runs backwards, so `spoiled` holds fault i and all that follow it: of three faults it holds
    // {2}, then {1, 2}, then {0, 1, 2}. The code of fault i can only come out if its check runs
    // ahead of the others. Where two faults change the same field, the earlier one in the list
    // overwrites the later.
    for (size_t i = faults.size(); i-- > 0;)
    {
        auto alone = valid;
        for (Config* pConfig : {&alone, &spoiled})
        {
            Engine engine;
            // Configured first because the faults of dimensions exist only against a running
            // configuration, and because a refusal has to end that configuration too.
            ASSERT_EQ(engine.Configure(&valid), S_OK);
            faults[i].apply(*pConfig);
            EXPECT_EQ(engine.Configure(pConfig), faults[i].hr) << "fault " << i;
            EXPECT_EQ(engine.GetLastResult(), faults[i].hr) << "fault " << i;
            EXPECT_FALSE(engine.IsConfigured()) << "fault " << i;
            // A reset between the refusal and the next valid record must not stand in the way of
            // that record.
            engine.Reset();
            EXPECT_EQ(engine.Configure(&valid), S_OK) << "after fault " << i;
            Filtered(engine, BLOCK);
        }
    }
}

TEST(EngineChecks, DirectForm)
{
    // A negative zero counts as zero.
    const Values zeroFirst = {-0.0, 1, 1};
    // The values behind the dimension faults are legal in themselves; they are refused because
    // they differ from the running configuration and no rebuild is asked for. The leading
    // coefficient is checked ahead of the start values. A size of 7 bytes does not hold even one
    // coefficient.
    ExpectCheckOrder<CIIRCoeffCore>({
        SHAPE_FAULTS, FAULT(FLT_E_CFG_B_NULL, c.pCoeffB = nullptr),
            FAULT(FLT_E_CFG_COEFF_SIZE, c.nCoeffBSize = 7), FAULT(FLT_E_CFG_A_NULL, c.pCoeffA = nullptr),
            FAULT(FLT_E_CFG_COEFF_SIZE, c.nCoeffASize = 7),
            FAULT(FLT_E_CFG_A0_ZERO, c.pCoeffA = zeroFirst.data()),
            FAULT(FLT_E_CFG_A0_ZERO, c.pCoeffA = &NOT_A_NUMBER; c.nCoeffASize = 8),
            FAULT(FLT_E_CFG_A0_ZERO, c.pCoeffA = &INFINITE; c.nCoeffASize = 8),
            START_FAULTS(FLT_E_CFG_INIT_VALUES), FAULT(FLT_E_CFG_DIMENSIONS, c.nSamples = 4),
            FAULT(FLT_E_CFG_DIMENSIONS, c.nChannels = 3), FAULT(FLT_E_CFG_DIMENSIONS, c.nCoeffASize = 16),
            FAULT(FLT_E_CFG_DIMENSIONS, c.nCoeffBSize = 16),
    });
}

TEST(EngineChecks, Cascade)
{
    Values zeroInSecond = SECTIONS;
    // A section takes six values, so index 9 is the fourth value of the second one, its a0. A
    // check of the first section only would miss it.
    zeroInSecond[9] = 0;
    // 56 bytes are one section of 48 and a value more. The zero a0 comes last here, behind the
    // dimensions, whereas the direct form looks at it before the start values.
    ExpectCheckOrder<CIIRSosCore>({
        SHAPE_FAULTS,
        FAULT(FLT_E_CFG_SOS_NULL, c.pSections = nullptr),
        FAULT(FLT_E_CFG_SOS_SIZE, c.nSectionsSize = 0),
        FAULT(FLT_E_CFG_SOS_SIZE, c.nSectionsSize = 56),
        START_FAULTS(FLT_E_CFG_SOS_INIT_VALUES),
        FAULT(FLT_E_CFG_SOS_DIMENSIONS, c.nSamples = 4),
        FAULT(FLT_E_CFG_SOS_DIMENSIONS, c.nChannels = 3),
        FAULT(FLT_E_CFG_SOS_DIMENSIONS, c.nSectionsSize = 96),
        FAULT(FLT_E_CFG_A0_ZERO, c.pSections = zeroInSecond.data()),
    });
}

TEST(EngineChecks, Lags)
{
    constexpr double TOO_SHORT = 0.0002;
    // Shorter still, 1 / (2 T fs) passes pi and its tangent is positive again: refused all the same.
    constexpr double PAST_THE_PERIOD = 0.00013;
    // Lags are refused at both ends, too short and too long. The length that is too long falls
    // with the number of lags: 1e14 for the single one here, 1e6 for two equal ones, and 10 for
    // three at a rate of 10000.
    ExpectCheckOrder<CPT1Core>({
        REAL_FAULTS(FLT_E_CFG_SAMPLE_RATE, fSampleRate),
        REAL_FAULTS(FLT_E_CFG_T1, fT),
        REAL_FAULTS(FLT_E_CFG_GAIN, fGain),
        SHAPE_FAULTS,
        FAULT(FLT_E_CFG_UNSTABLE, c.fT = TOO_SHORT),
        FAULT(FLT_E_CFG_UNSTABLE, c.fT = PAST_THE_PERIOD),
        FAULT(FLT_E_CFG_UNSTABLE, c.fT = 1e14),
        START_FAULTS(FLT_E_CFG_INIT_VALUES),
    });
    ExpectCheckOrder<CPT2Core>({
        REAL_FAULTS(FLT_E_CFG_SAMPLE_RATE, fSampleRate),
        REAL_FAULTS(FLT_E_CFG_T1, fT1),
        REAL_FAULTS(FLT_E_CFG_T2, fT2),
        REAL_FAULTS(FLT_E_CFG_GAIN, fGain),
        SHAPE_FAULTS,
        FAULT(FLT_E_CFG_UNSTABLE, c.fT1 = TOO_SHORT),
        FAULT(FLT_E_CFG_UNSTABLE, c.fT2 = PAST_THE_PERIOD),
        FAULT(FLT_E_CFG_UNSTABLE, c.fT1 = c.fT2 = 1e6),
        START_FAULTS(FLT_E_CFG_INIT_VALUES),
    });
    // The short T3 sets the rate back because the faults pile up from the end, and the one after
    // it has left 10000 in the record. At that rate 1 / (2 * 0.0002 * 10000) is 0.25, far below pi
    // / 2, and T3 would not be too short.
    ExpectCheckOrder<CPT3Core>({
        REAL_FAULTS(FLT_E_CFG_SAMPLE_RATE, fSampleRate), REAL_FAULTS(FLT_E_CFG_T1, fT1),
            REAL_FAULTS(FLT_E_CFG_T2, fT2), REAL_FAULTS(FLT_E_CFG_T3, fT3),
            REAL_FAULTS(FLT_E_CFG_GAIN, fGain), SHAPE_FAULTS,
            FAULT(FLT_E_CFG_UNSTABLE, c.fT3 = TOO_SHORT; c.fSampleRate = RATE),
            FAULT(FLT_E_CFG_UNSTABLE, c.fT1 = c.fT2 = c.fT3 = 10; c.fSampleRate = 10000),
            START_FAULTS(FLT_E_CFG_INIT_VALUES),
    });
    // Orders run from 1 to 10. Stability is judged after the start values here, unlike in the
    // three engines above. The lag of 1e-320 is greater than zero, so it passes the check of T and
    // is refused only as unstable.
    ExpectCheckOrder<CPTnCore>({
        REAL_FAULTS(FLT_E_CFG_SAMPLE_RATE, fSampleRate),
        REAL_FAULTS(FLT_E_CFG_T1, fT),
        REAL_FAULTS(FLT_E_CFG_GAIN, fGain),
        SHAPE_FAULTS,
        FAULT(FLT_E_CFG_PTN_ORDER, c.nOrder = 0),
        FAULT(FLT_E_CFG_PTN_ORDER, c.nOrder = 11),
        START_FAULTS(FLT_E_CFG_INIT_VALUES),
        FAULT(FLT_E_CFG_UNSTABLE, c.fT = TOO_SHORT),
        FAULT(FLT_E_CFG_UNSTABLE, c.fT = PAST_THE_PERIOD),
        FAULT(FLT_E_CFG_UNSTABLE, c.fT = 1e-320),
    });
}

TEST(EngineChecks, MovingAverage)
{
    // The window is checked even before the shape. In the last fault, 0x20000005 values of 8 bytes
    // are 0x100000028 bytes, of which 32 bits keep 0x28 = 40, the size of the five values given.
    ExpectCheckOrder<CMovAvgCore>({
        FAULT(FLT_E_CFG_WINDOW, c.nWindowLength = 0), SHAPE_FAULTS, START_FAULTS(FLT_E_CFG_INIT_VALUES),
            // Five values are what this window's size comes to when it wraps at 32 bits.
            FAULT(FLT_E_CFG_INIT_VALUES, c.nWindowLength = 0x20000005; SetStartValues(c, FIVE_VALUES)),
    });
}

TEST(EngineChecks, AGainHasNoStateAndLooseBytesAreNoCoefficient)
{
    const Values b = {6, 9};
    const Values a = {2, 9};
    // A pointer with a size of 0 is a fault for a filter with state. With one coefficient on each
    // side there is nothing to start, so both sizes are accepted.
    for (const uint32_t nInitValuesSize : {0, 8})
    {
        // 12 and 15 bytes hold one whole coefficient each, so the nines are not read and the gain
        // is 6 / 2 = 3.
        const IIRCoeffConfig config = {a.data(),       12, b.data(), 15, 0, 2, 1, FIVE_VALUES.data(),
                                       nInitValuesSize};
        CIIRCoeffCore engine;
        ASSERT_EQ(engine.Configure(&config), S_OK);
        EXPECT_EQ(Filtered(engine, {1, 2}), (Values{3, 6}));
    }
}

TEST(EngineChecks, AnIntegratorHasNoSteadyStateButRest)
{
    const Values b = {1};
    // The output is the running sum of the input. A constant input other than 0 makes it grow
    // without end, so a start value of 1 has no steady state to be turned into.
    const Values a = {1, -1};
    const Values one = {1};
    const Values zero = {0};
    auto config = DirectFormRecord(b, a);
    CIIRCoeffCore engine;
    SetStartValues(config, one);
    EXPECT_EQ(engine.Configure(&config), FLT_E_CFG_INIT_VALUES);
    SetStartValues(config, zero);
    ASSERT_EQ(engine.Configure(&config), S_OK);
    // Each channel sums its own three samples: 1, 1 - 2, -1 + 3, and then afresh 0.5, 0.5 + 7, 7.5
    // - 1.
    EXPECT_EQ(Filtered(engine, BLOCK), (Values{1, -1, 2, 0.5, 7.5, 6.5}));
}

/// The result of `Configure`, whether it is returned or thrown.
template <class Engine>
HRESULT TryConfigure(Engine& engine, const typename Engine::Config& config)
{
    try
    {
        return engine.Configure(&config);
    }
    catch (const CNoMemoryException& exception)
    {
        return exception.hr;
    }
}

using EngineSizes = OnRuntimeMemory;

TEST_F(EngineSizes, ThatNoMemoryHoldsAreRefused)
{
    // The block just fits 32 bits of bytes; with its history it does not.
    const Values coefficients(9, 1.0);
    // One channel of 0x1FFFFFFF samples takes 0xFFFFFFF8 bytes. Nine coefficients need a history
    // of eight values, and its 64 bytes carry the sum past 32 bits.
    auto direct = DirectFormRecord(coefficients, coefficients);
    direct.nChannels = 1;
    direct.nSamples = 0x1FFFFFFF;
    CIIRCoeffCore directForm;
    EXPECT_EQ(directForm.Configure(&direct), NO_MEMORY);

    auto average = Record<MovAvgConfig>();
    // Times 8 this is 0x400000008 bytes. Cut to 32 bits that would be a request for 8 bytes, which
    // would be granted.
    average.nWindowLength = 0x80000001;
    CMovAvgCore movingAverage;
    EXPECT_EQ(TryConfigure(movingAverage, average), NO_MEMORY);
    EXPECT_FALSE(movingAverage.IsConfigured());
}

// The tests change `record` before they call `FirstOutput`, which reads it at the time of the
// call. Members are reached through `this->` because the base class depends on the engine type.
template <class Engine>
struct EveryEngine : OnRuntimeMemory
{
    /// What a fresh engine makes of `BLOCK`.
    Values FirstOutput()
    {
        Engine fresh;
        EXPECT_EQ(fresh.Configure(&record), S_OK);
        return Filtered(fresh, BLOCK);
    }

    typename Engine::Config record = Record<typename Engine::Config>();
};

using Engines =
    testing::Types<CIIRCoeffCore, CIIRSosCore, CPT1Core, CPT2Core, CPT3Core, CPTnCore, CMovAvgCore>;
TYPED_TEST_SUITE(EveryEngine, Engines);

TYPED_TEST(EveryEngine, KeepsItsRecordAndTellsItsState)
{
    TypeParam engine;
    Values block = BLOCK;
    EXPECT_EQ(engine.Call(block.data(), 0, block.data(), 0), FLT_E_OP_NOT_CONFIGURED);
    engine.Reset();

    ASSERT_EQ(engine.Configure(&this->record), S_OK);
    EXPECT_TRUE(engine.IsConfigured());
    EXPECT_FALSE(engine.ConfigDiffers(&this->record));
    // Source and target are the same record here, so the engine must not clear its own copy before
    // it has read the new one.
    EXPECT_EQ(engine.Configure(engine.GetConfig()), S_OK);

    this->record.nChannels = 101;
    EXPECT_TRUE(engine.ConfigDiffers(&this->record));
    EXPECT_EQ(engine.Configure(&this->record), FLT_E_CFG_CHANNELS);
    EXPECT_TRUE(engine.HasError());
    // The refused record is kept and can be read back; it is not replaced by the last valid one.
    EXPECT_EQ(engine.GetConfig()->nChannels, 101u);

    EXPECT_EQ(engine.Configure(nullptr), FLT_E_CFG_NULL);
    // A null record gives a failing result, yet it leaves the engine empty and not in error, with
    // a zeroed record.
    EXPECT_FALSE(engine.HasError());
    EXPECT_FALSE(engine.IsConfigured());
    EXPECT_EQ(engine.GetConfig()->nChannels, 0u);
}

TYPED_TEST(EveryEngine, RefusesCallsAfterAFailedConfiguration)
{
    TypeParam engine;
    SetStartValues(this->record, FIVE_VALUES);
    const HRESULT hr = engine.Configure(&this->record);
    ASSERT_LT(hr, 0);
    Values block = BLOCK;
    // Most engines answer a call with the code of the failed configuration; the cascade says only
    // that it is not configured.
    const HRESULT hrExpected = std::is_same_v<TypeParam, CIIRSosCore> ? FLT_E_OP_NOT_CONFIGURED : hr;
    EXPECT_EQ(engine.Call(block.data(), BytesOf(block), block.data(), BytesOf(block)), hrExpected);
    EXPECT_EQ(block, BLOCK);
}

TYPED_TEST(EveryEngine, IsUnmovedByRefusedCallsAndWritesOneBlockOnly)
{
    TypeParam engine;
    ASSERT_EQ(engine.Configure(&this->record), S_OK);
    const uint32_t nBytes = BytesOf(BLOCK);
    Values out(BLOCK.size() + 1, 42);
    // Each call breaks several rules at once, and the code tells which is checked first: the input
    // size, the output size, the input pointer, then the output pointer.
    EXPECT_EQ(engine.Call(nullptr, nBytes - 8, nullptr, 0), FLT_E_OP_INPUT_SIZE);
    // The input size must match to the byte, whereas the larger output below is accepted.
    EXPECT_EQ(engine.Call(BLOCK.data(), nBytes + 1, out.data(), BytesOf(out)), FLT_E_OP_INPUT_SIZE);
    EXPECT_EQ(engine.Call(nullptr, nBytes, nullptr, nBytes - 1), FLT_E_OP_OUTPUT_SIZE);
    EXPECT_EQ(engine.Call(nullptr, nBytes, nullptr, nBytes), FLT_E_OP_INPUT_NULL);
    EXPECT_EQ(engine.Call(BLOCK.data(), nBytes, nullptr, nBytes), FLT_E_OP_OUTPUT_NULL);
    EXPECT_EQ(out, Values(out.size(), 42));

    // Had a refused call moved the state, the output would differ from that of a fresh engine. The
    // trailing 42 shows that nothing is written past the block.
    Values expected = this->FirstOutput();
    expected.push_back(42);
    EXPECT_EQ(engine.Call(BLOCK.data(), nBytes, out.data(), BytesOf(out)), S_OK);
    EXPECT_EQ(out, expected);
}

TYPED_TEST(EveryEngine, RecoversFromEveryRefusedAllocation)
{
    const Values one = {0.5};
    SetStartValues(this->record, one);
    const Values expected = this->FirstOutput();
    auto smaller = this->record;
    // One channel only, so an engine used before has to change its dimensions in the configuration
    // under test.
    smaller.nChannels = 1;

    for (const bool bUsedBefore : {false, true})
    {
        for (const bool bRebuildAfter : {false, true})
        {
            // Grants one request more on each turn, so that each request of `Configure` is the
            // refused one once. The loop ends when the configuration gets through without meeting
            // the refusal.
            for (uint64_t nGranted = 0;; ++nGranted)
            {
                SCOPED_TRACE(testing::Message() << bUsedBefore << bRebuildAfter << ", granted " << nGranted);
                TypeParam engine;
                ASSERT_EQ(bUsedBefore ? engine.Configure(&smaller) : S_OK, S_OK);
                auto config = this->record;
                if constexpr (requires { config.bRebuild; })
                    config.bRebuild = 1;

                this->runtime.allocator.FailOnce(nGranted);
                const HRESULT hr = TryConfigure(engine, config);
                // Needed where fewer requests were made than granted: the refusal still pending
                // would otherwise strike a later step.
                this->runtime.allocator.StopFailing();
                if (hr == S_OK)
                {
                    EXPECT_EQ(Filtered(engine, BLOCK), expected);
                    break;
                }
                ASSERT_EQ(hr, NO_MEMORY);
                EXPECT_FALSE(engine.IsConfigured());
                engine.Reset();
                Values block = BLOCK;
                EXPECT_LT(engine.Call(block.data(), BytesOf(block), block.data(), BytesOf(block)), 0);

                if constexpr (requires { config.bRebuild; })
                    config.bRebuild = bRebuildAfter;
                ASSERT_EQ(engine.Configure(&config), S_OK);
                EXPECT_EQ(Filtered(engine, BLOCK), expected);
            }
        }
    }
}

} // namespace
} // namespace km
