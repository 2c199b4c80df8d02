/*
 * Compares the output of each engine bit for bit with plain reference filters that run one sample
 * at a time. A trial is made once from a reference filter, with start values, input blocks and
 * expected outputs, and is then replayed on one engine of each lane width. The engines live on
 * through all shapes and kinds of start values, so the order of the trials is part of the test.
 * Two further tests change the coefficients of a running engine and follow its state by hand.
 */
#include "EngineRecords.h"
#include "support/OnRuntimeMemory.h"

#include <random>

namespace km
{
namespace
{

using namespace records;

// The ways to give start values: none, one value that the filter spreads into its steady state,
// one set shared by all channels, or the sets of all channels one after another.
enum class Start
{
    Zeros,
    OneValue,
    OneSet,
    SetPerChannel,
};

struct Shape
{
    uint32_t nChannels;
    uint32_t nSamples;
};

// Blocks shorter and longer than the histories; 15 channels take a group of every width.
constexpr Shape SHAPES[] = {{1, 1}, {1, 70}, {2, 2}, {3, 9}, {8, 16}, {15, 5}, {21, 3}, {100, 1}};

struct EngineExactness : OnRuntimeMemory
{
    /// A stream of blocks and what must come of them.
    struct Trial
    {
        Values startValues;
        std::vector<Values> inputs;
        std::vector<Values> outputs;
    };

    Values Noise(size_t nCount)
    {
        Values values(nCount);
        for (double& f : values)
            f = std::uniform_real_distribution(-1.0, 1.0)(random);
        return values;
    }

    /// Zeros of either sign, which show a sum that does not start from +0.
    Values Zeros(size_t nCount)
    {
        Values values = Noise(nCount);
        // About three in four become -0.0, since the noise is spread evenly from -1 to 1.
        for (double& f : values)
            f = f < 0.5 ? -0.0 : 0.0;
        return values;
    }

    Trial MakeTrial(const reference::Filter& filter, Shape shape, Start eStart)
    {
        Trial trial;
        // The spread of any value has the size of one channel's set, which is all that is taken
        // from it here.
        Values set(filter.spread(0).size(), 0.0);
        // The assignment keeps the single value as the start value of the trial; its spread is
        // what the reference channels start from.
        if (eStart == Start::OneValue)
            set = filter.spread((trial.startValues = Noise(1))[0]);
        if (eStart == Start::OneSet)
            set = trial.startValues = Noise(set.size());

        std::vector<reference::Channel> channels;
        for (uint32_t c = 0; c < shape.nChannels; ++c)
        {
            if (eStart == Start::SetPerChannel)
            {
                // Channels 1, 4, 7 and so on start from signed zeros, next to neighbours that
                // start from noise.
                set = c % 3 == 1 ? Zeros(set.size()) : Noise(set.size());
                trial.startValues.insert(trial.startValues.end(), set.begin(), set.end());
            }
            // Eight bytes are the single value, even where they could be a set.
            const bool bSingle =
                set.size() == 1 &&
                (eStart == Start::OneSet || (eStart == Start::SetPerChannel && shape.nChannels == 1));
            channels.push_back(filter.start(bSingle ? filter.spread(set[0]) : set));
        }

        const size_t nBlock = size_t(shape.nChannels) * shape.nSamples;
        // The block of zeros comes first and lets the start state run out by itself. The last
        // block follows the one with infinity and NaN, and so shows how these live on in the
        // state.
        trial.inputs = {Zeros(nBlock), Noise(nBlock), Noise(nBlock), Noise(nBlock), Noise(nBlock)};
        trial.inputs[3][nBlock / 3] = INFINITE;
        // In a block of one or two values the positions can coincide, as 1 / 3 and 1 / 2 are both
        // 0; the NaN then replaces the infinity.
        trial.inputs[3][nBlock / 2] = NOT_A_NUMBER;
        for (Values block : trial.inputs)
        {
            for (size_t i = 0; i < nBlock; ++i)
                block[i] = channels[i / shape.nSamples](block[i]);
            trial.outputs.push_back(block);
        }
        return trial;
    }

    /// Runs the trial into a block of its own, and after a reset in place.
    template <class Engine>
    void Replay(Engine& engine, typename Engine::Config config, const Trial& trial)
    {
        {
            // Gone before the first block runs, so the engine has to hold its own copy of the
            // start values, for the reset as well.
            const Values shortLived = trial.startValues;
            SetStartValues(config, shortLived);
            ASSERT_EQ(engine.Configure(&config), S_OK);
        }
        // From here on neither running nor resetting may ask the runtime for memory.
        const uint64_t nRequests = runtime.allocator.Requests();
        for (size_t i = 0; i < trial.inputs.size(); ++i)
            ASSERT_TRUE(SameBits(Filtered(engine, trial.inputs[i]), trial.outputs[i])) << "block " << i;

        ASSERT_EQ(engine.Reset(), S_OK);
        for (size_t i = 0; i < trial.inputs.size(); ++i)
        {
            Values block = trial.inputs[i];
            ASSERT_EQ(engine.Call(block.data(), BytesOf(block), block.data(), BytesOf(block)), S_OK);
            ASSERT_TRUE(SameBits(block, trial.outputs[i])) << "in place after a reset, block " << i;
        }
        ASSERT_EQ(runtime.allocator.Requests(), nRequests);
    }

    /// Every shape, kind of start values and lane width. One engine of each width goes through them all, so
    /// whatever a configuration leaves behind shows in the next.
    template <class Engine>
    void ExpectExact(typename Engine::Config config, const reference::Filter& filter)
    {
        if constexpr (requires { config.bRebuild; })
            config.bRebuild = 1;
        std::vector<std::unique_ptr<Engine>> engines;
        for (int nLanes = 1; nLanes <= int(WidestLanes()); nLanes *= 2)
            engines.push_back(std::make_unique<Engine>(LaneWidth(nLanes)));

        for (const Shape shape : SHAPES)
        {
            config.nChannels = shape.nChannels;
            config.nSamples = shape.nSamples;
            for (const Start eStart : {Start::OneValue, Start::Zeros, Start::OneSet, Start::SetPerChannel})
            {
                const Trial trial = MakeTrial(filter, shape, eStart);
                for (size_t i = 0; i < engines.size(); ++i)
                {
                    // A failed ASSERT leaves only `Replay` itself; this wrapper also ends the
                    // loops around it.
                    ASSERT_NO_FATAL_FAILURE(Replay(*engines[i], config, trial))
                        << shape.nChannels << " x " << shape.nSamples << ", start values of kind "
                        << int(eStart) << ", " << (1 << i) << " lanes";
                }
            }
        }
    }

    /// A filter that is given other coefficients without a rebuild goes on from its running state.
    template <class Engine>
    void ExpectToCarryOn(Engine& engine, typename Engine::Config config, const reference::Filter& filter,
                         const std::vector<Values>& sets)
    {
        const Values in = Noise(config.nChannels * config.nSamples);
        Values expected;
        for (const Values& set : sets)
        {
            const reference::Channel channel = filter.start(set);
            // The size of `expected` is the index of the next input, counted on across the
            // channels.
            for (uint32_t i = 0; i < config.nSamples; ++i)
                expected.push_back(channel(in[expected.size()]));
        }
        ASSERT_EQ(engine.Configure(&config), S_OK);
        EXPECT_TRUE(SameBits(Filtered(engine, in), expected));
        // The reset goes back to the state taken over at the change of coefficients, not to the
        // one from before it.
        engine.Reset();
        EXPECT_TRUE(SameBits(Filtered(engine, in), expected)) << "the carried state is the new start state";
    }

    // Seeded by default, and new with the fixture of each test, so each test draws the same
    // numbers on every run.
    std::mt19937 random;
};

TEST_F(EngineExactness, DirectForm)
{
    const std::pair<size_t, size_t> counts[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5},  {6, 6},
                                                {1, 2}, {2, 1}, {2, 5}, {4, 3}, {12, 1}, {3, 10}};
    for (const auto& [nB, nA] : counts)
    {
        SCOPED_TRACE(testing::Message() << nB << " b, " << nA << " a");
        const Values b = Noise(nB);
        Values a = Noise(nA);
        // Puts a0 between 2 and 4: far from zero, and not 1, so the coefficients have to be
        // divided by it.
        a[0] += 3;
        ExpectExact<CIIRCoeffCore>(DirectFormRecord(b, a), reference::DirectForm(b, a));
    }
}

TEST_F(EngineExactness, Cascade)
{
    for (const int nSections : {1, 2, 4})
    {
        SCOPED_TRACE(nSections);
        const Values sections(SECTIONS.begin(), SECTIONS.begin() + 6 * nSections);
        ExpectExact<CIIRSosCore>(CascadeRecord(sections), reference::Cascade(sections));
    }
}

TEST_F(EngineExactness, Lags)
{
    const double w1 = reference::Prewarp(T1, RATE);
    const double w2 = reference::Prewarp(T2, RATE);
    const double w3 = reference::Prewarp(T3, RATE);
    ExpectExact<CPT1Core>(Record<PT1Config>(), reference::Lag(GAIN, w1));
    ExpectExact<CPT2Core>(Record<PT2Config>(), reference::Lag(GAIN, w1, w2));
    ExpectExact<CPT3Core>(Record<PT3Config>(), reference::Lag(GAIN, w1, w2, w3));
}

TEST_F(EngineExactness, EqualLags)
{
    auto config = Record<PTnConfig>();
    for (config.nOrder = 1; config.nOrder <= 10; ++config.nOrder)
    {
        SCOPED_TRACE(config.nOrder);
        ExpectExact<CPTnCore>(config,
                              reference::EqualLags(GAIN, reference::Prewarp(T1, RATE), config.nOrder));
    }
}

TEST_F(EngineExactness, MovingAverage)
{
    auto config = Record<MovAvgConfig>();
    for (const uint32_t nWindow : {1, 2, 3, 7, 16, 64})
    {
        SCOPED_TRACE(nWindow);
        config.nWindowLength = nWindow;
        ExpectExact<CMovAvgCore>(config, reference::MovingAverage(nWindow));
    }
}

TEST_F(EngineExactness, DirectFormCarriesItsStateOverWithoutARebuild)
{
    for (const size_t nOrder : {2, 6})
    {
        SCOPED_TRACE(nOrder);
        const Values b1 = Noise(nOrder + 1), a1 = Noise(nOrder + 1);
        const Values b2 = Noise(nOrder + 1), a2 = Noise(nOrder + 1);
        auto first = DirectFormRecord(b1, a1);
        auto second = DirectFormRecord(b2, a2);
        first.nChannels = second.nChannels = 15;
        first.nSamples = second.nSamples = 7;
        // The low byte of 0x100 is 0, so this asks for no rebuild.
        second.bRebuild = 0x100; // Only the low byte counts.

        CIIRCoeffCore engine;
        ASSERT_EQ(engine.Configure(&first), S_OK);
        const Values in = Noise(15 * 7);
        const Values out = Filtered(engine, in);
        std::vector<Values> sets(15);
        for (size_t c = 0; c < sets.size(); ++c)
        {
            for (const Values* pBlock : {&in, &out})
            {
                for (size_t k = 0; k < nOrder; ++k)
                    sets[c].push_back((*pBlock)[7 * c + 6 - k]);
            }
        }

        ++first.nSamples;
        EXPECT_EQ(engine.Configure(&first), FLT_E_CFG_DIMENSIONS) << "which must not cost the running state";
        ExpectToCarryOn(engine, second, reference::DirectForm(b2, a2), sets);

        // Start values given without a rebuild take the place of the running state, and one set
        // serves all 15 channels.
        const Values set = Noise(2 * nOrder);
        SetStartValues(second, set);
        ExpectToCarryOn(engine, second, reference::DirectForm(b2, a2), std::vector(15, set));
    }
}

TEST_F(EngineExactness, CascadeCarriesItsStateOverWithoutARebuild)
{
    // Two plain gains, so that the state can be told by hand.
    const Values gains = {2, 0, 0, 1, 0, 0, 5, 0, 0, 1, 0, 0};
    auto config = CascadeRecord(gains);
    CIIRSosCore engine;
    ASSERT_EQ(engine.Configure(&config), S_OK);
    Filtered(engine, {1, 2, 3, 4, 5, 6});

    const Values sections(SECTIONS.begin(), SECTIONS.begin() + 12);
    config = CascadeRecord(sections);
    // Channel 0 ended with 2, 3. Its set is 3, 2 in and 6, 4 out of the gain of 2, then 6, 4 in
    // and 30, 20 out of the gain of 5. Channel 1 ended with 5, 6 and follows the same way.
    ExpectToCarryOn(engine, config, reference::Cascade(sections),
                    {{3, 2, 6, 4, 6, 4, 30, 20}, {6, 5, 12, 10, 12, 10, 60, 50}});

    // Eight values are one set: two inputs and two outputs for each of the two sections.
    const Values set = Noise(8);
    SetStartValues(config, set);
    ExpectToCarryOn(engine, config, reference::Cascade(sections), {set, set});
}

} // namespace
} // namespace km
