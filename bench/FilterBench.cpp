// Times each engine beside a plain loop, on blocks of channels/samples. The time column is the engine's, for
// one block. `engine_ns` and `plain_ns` are per sample, and `speedup` is their ratio.

#include "PlainFilters.h"
#include "filters/core/IIRCoeffCore.h"
#include "filters/core/IIRSosCore.h"
#include "filters/core/LagCore.h"
#include "filters/core/MovAvgCore.h"
#include "filters/core/PTnCore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace km
{
namespace
{

constexpr double SAMPLE_RATE = 1000.0;
// At 1000 samples per second this is 50 samples, the unit in which `plain::Lag` takes its time
// constant.
constexpr double LAG_TIME = 0.05;

/// A turn is long beside a reading of the clock, and short beside a time slice.
constexpr size_t SAMPLES_PER_TURN = 50'000;
constexpr int TURNS = 200;

// The generator keeps its default seed, so each run filters the same samples.
std::vector<double> Noise(size_t nCount)
{
    std::vector<double> noise(nCount);
    std::mt19937 random;
    std::ranges::generate(noise, [&] { return std::uniform_real_distribution(-1.0, 1.0)(random); });
    return noise;
}

template <class Work>
double SecondsPerCall(size_t nCalls, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < nCalls; ++i)
    {
        work();
        // Makes the compiler treat the output buffers as read, so it can't drop the stores of a
        // call whose results the next call overwrites.
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(nCalls);
}

// Takes a copy, since sorting would lose the order of the turns. Of an even number it takes the
// upper middle one, so for 200 turns the value at index 100. The list must not be empty.
double Median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

/// The two take turns and their medians are compared, so that other load on the machine favours neither.
template <class Engine, class Plain>
void Compare(benchmark::State& state, typename Engine::Config config, const Plain& plainChannel)
{
    // The shape goes into the config and the plain loop from one assignment, so both filter the
    // same block.
    const size_t nChannels = config.nChannels = uint32_t(state.range(0));
    const size_t nSamples = config.nSamples = uint32_t(state.range(1));
    const std::vector<double> in = Noise(nChannels * nSamples);
    const auto nBytes = uint32_t(in.size() * sizeof(double));

    Engine engine;
    if (!Succeeded(engine.Configure(&config)))
        return state.SkipWithError("the engine refuses its configuration");
    std::vector<double> engineOut(in.size());
    const auto runEngine = [&] { engine.Call(in.data(), nBytes, engineOut.data(), nBytes); };

    // Each channel is a copy of the prototype and so has a history of its own.
    std::vector<Plain> channels(nChannels, plainChannel);
    std::vector<double> plainOut(in.size());
    // A block holds one channel after the other: with 100 samples, channel 2 starts at index 200.
    const auto runPlain = [&] {
        for (size_t c = 0; c < nChannels; ++c)
            channels[c].Filter(&in[c * nSamples], &plainOut[c * nSamples], nSamples);
    };

    // 16 channels of 100 samples make 1600 per block, hence 31 calls a turn. 100 by 1000 would
    // give 0, which the lower bound lifts to 1.
    const size_t nCalls = std::max<size_t>(1, SAMPLES_PER_TURN / in.size());
    std::vector<double> engineTimes;
    std::vector<double> plainTimes;
    for ([[maybe_unused]] auto turn : state)
    {
        // Both sides make the same number of calls in each turn. Their histories must advance
        // equally, or the comparison after the loop would fail.
        plainTimes.push_back(SecondsPerCall(nCalls, runPlain));
        engineTimes.push_back(SecondsPerCall(nCalls, runEngine));
        state.SetIterationTime(engineTimes.back());
    }
    // Compares the last block exactly, without a tolerance. A change in the order of the additions
    // on one side can be enough to fail here.
    if (engineOut != plainOut)
        return state.SkipWithError("the engine and the plain loop give different samples");

    // The median is in seconds per block, and `in.size()` counts the samples of all channels
    // together.
    const double fEngine = state.counters["engine_ns"] = Median(engineTimes) * 1e9 / double(in.size());
    const double fPlain = state.counters["plain_ns"] = Median(plainTimes) * 1e9 / double(in.size());
    state.counters["speedup"] = fPlain / fEngine;
}

void Cascade4(benchmark::State& state)
{
    // Each row is b0, b1, b2, a0, a1, a2. `plain::Cascade` skips the fourth value, so a0 has to
    // stay 1.
    static constexpr double SECTIONS[] = {
        0.061, 0.122, 0.061, 1.0, -1.03, 0.27, //
        0.064, 0.128, 0.064, 1.0, -1.09, 0.34, //
        0.072, 0.144, 0.072, 1.0, -1.22, 0.51, //
        0.086, 0.172, 0.086, 1.0, -1.45, 0.79,
    };
    IIRSosConfig config{};
    config.pSections = SECTIONS;
    // The config takes sizes in bytes, here 24 doubles or 192, not a count of sections.
    config.nSectionsSize = sizeof SECTIONS;
    Compare<CIIRSosCore>(state, config, plain::Cascade(SECTIONS));
}

void DirectForm4(benchmark::State& state)
{
    static constexpr double B[] = {0.0048, 0.0193, 0.0289, 0.0193, 0.0048};
    static constexpr double A[] = {1.0, -2.3695, 2.3140, -1.0547, 0.1874};
    IIRCoeffConfig config{};
    config.pCoeffA = A;
    config.nCoeffASize = sizeof A;
    config.pCoeffB = B;
    config.nCoeffBSize = sizeof B;
    // The plain filter sizes its history for one block in advance, so it needs the same sample
    // count that `Compare` reads from the state.
    Compare<CIIRCoeffCore>(state, config, plain::DirectForm(B, A, size_t(state.range(1))));
}

// Fits configs with a single time constant. Other fields start at zero: `PTn` adds the order,
// `Compare` the block shape.
template <class Config>
Config LagConfig()
{
    Config config{};
    config.fGain = 1.0;
    config.fT = LAG_TIME;
    config.fSampleRate = SAMPLE_RATE;
    return config;
}

void PT1(benchmark::State& state)
{
    Compare<CPT1Core>(state, LagConfig<PT1Config>(), plain::PT1(plain::Lag(LAG_TIME * SAMPLE_RATE)));
}

void PTn(benchmark::State& state, uint32_t nOrder)
{
    auto config = LagConfig<PTnConfig>();
    config.nOrder = nOrder;
    Compare<CPTnCore>(state, config, plain::PTn(plain::Lag(LAG_TIME * SAMPLE_RATE), config.nOrder));
}

// Up to three stages run two lane groups at once, more run one.
void PT2(benchmark::State& state)
{
    PTn(state, 2);
}

void PT3(benchmark::State& state)
{
    PTn(state, 3);
}

void PT5(benchmark::State& state)
{
    PTn(state, 5);
}

void MovAvg64(benchmark::State& state)
{
    static constexpr double START = 1.0;
    MovAvgConfig config{};
    config.nWindowLength = 64;
    config.pInitValues = &START;
    config.nInitValuesSize = sizeof START;
    // The plain window starts with 64 ones, so its sum is 64 and a first sample x gives (x + 63) /
    // 64.
    Compare<CMovAvgCore>(state, config, plain::MovingAverage(config.nWindowLength, START));
}

void BlockShapes(benchmark::internal::Benchmark* pCase)
{
    pCase->Args({16, 100})->Args({100, 1000})->Args({8, 10})->Args({100, 1})->Args({1, 1000});
    // The fixed count gives each case the same number of turns. Manual time makes the time column
    // show what `Compare` sets, instead of the whole turn with the plain loop in it.
    pCase->Iterations(TURNS)->UseManualTime();
}

BENCHMARK(Cascade4)->Apply(BlockShapes);
BENCHMARK(DirectForm4)->Apply(BlockShapes);
BENCHMARK(PT1)->Apply(BlockShapes);
BENCHMARK(PT2)->Apply(BlockShapes);
BENCHMARK(PT3)->Apply(BlockShapes);
BENCHMARK(PT5)->Apply(BlockShapes);
BENCHMARK(MovAvg64)->Apply(BlockShapes);

} // namespace
} // namespace km
