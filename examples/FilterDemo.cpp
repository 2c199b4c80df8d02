// Runs the eight filters over a step with mains hum and noise, block by block as a cyclic task would.
//
//     filter_demo <module> <CSV file to write>

#include "RunningFilter.h"
#include "host/Module.h"

#include <algorithm>
#include <complex>
#include <fstream>
#include <iostream>
#include <numbers>
#include <numeric>
#include <random>
#include <span>

using namespace km;
using example::Check;
using example::RunningFilter;

namespace
{

constexpr double SAMPLE_RATE = 1000; // Hz
constexpr double MAINS = 50;         // Hz
constexpr size_t LENGTH = 2000;      // samples
constexpr size_t STEP_AT = 200;
constexpr size_t SETTLED = 1000; // The figures are taken from this many samples at the end.
// `LENGTH` has to be a multiple of this, because `Filter` steps through the signal in whole
// blocks: 2000 samples make 200 calls of 10 ms each.
constexpr uint32_t BLOCK = 10;
constexpr uint32_t BLOCK_BYTES = BLOCK * sizeof(double);

struct Signal
{
    std::string name;
    std::vector<double> samples;
};

// The angle grows by 2π / 20 per sample, as a mains period is 20 samples long. `MainsPhase(1)` is
// therefore also the notch's angle on the unit circle.
double MainsPhase(size_t nSample)
{
    return 2 * std::numbers::pi * MAINS * double(nSample) / SAMPLE_RATE;
}

Signal MakeInput()
{
    // A fixed seed, so that the figures can be compared from run to run.
    std::mt19937 random(1);
    Signal input{"input", {}};
    for (size_t i = 0; i < LENGTH; ++i)
    {
        // Evenly spread from -0.5 to 0.5, which the next line scales to at most 0.05 either way,
        // beside a hum of amplitude 0.2.
        const double fNoise = double(random()) / std::mt19937::max() - 0.5;
        input.samples.push_back((i >= STEP_AT ? 1 : 0) + 0.2 * std::sin(MainsPhase(i)) + 0.1 * fNoise);
    }
    return input;
}

/// The whole life of a filter: create and start it, configure it once, call it for each block.
template <class Interface>
Signal Filter(host::Runtime& runtime, const GUID& classId, const std::string& name,
              typename Interface::Config config, const Signal& input)
{
    // One object serves all blocks, so the filter's state carries over from each call to the next.
    const RunningFilter<Interface> filter(runtime, classId, name);

    // Callers leave the block shape open; it is set here to match the sizes passed to `Call`.
    config.nSamples = BLOCK;
    config.nChannels = 1;
    // This interface's `Configure` takes two more arguments. The choice is made at compile time,
    // since neither call would compile for the other kind of interface.
    if constexpr (std::is_same_v<Interface, IFilterIIRSpec>)
        Check(filter->Configure(&config, nullptr, 0, 0), "Configuring " + name);
    else
        Check(filter->Configure(&config, nullptr), "Configuring " + name);

    Signal output{name, std::vector<double>(LENGTH)};
    for (size_t i = 0; i < LENGTH; i += BLOCK)
        Check(filter->Call(&input.samples[i], BLOCK_BYTES, &output.samples[i], BLOCK_BYTES),
              "Calling " + name);
    return output;
}

std::vector<Signal> FilterEightWays(host::Runtime& runtime, const Signal& input)
{
    // Lags, with time constants in seconds.
    const PT1Config pt1{.fGain = 1, .fT = 0.03, .fSampleRate = SAMPLE_RATE};
    const PT2Config pt2{.fGain = 1, .fT1 = 0.02, .fT2 = 0.01, .fSampleRate = SAMPLE_RATE};
    const PT3Config pt3{.fGain = 1, .fT1 = 0.015, .fT2 = 0.01, .fT3 = 0.005, .fSampleRate = SAMPLE_RATE};
    // Five stages of 0.006 s add up to 0.03 s, as do the time constants of each lag above, so the
    // four differ in shape rather than in total delay.
    const PTnConfig ptn{.fGain = 1, .fT = 0.006, .nOrder = 5, .fSampleRate = SAMPLE_RATE};

    // The mean over one mains period holds no hum.
    const MovAvgConfig mean{.nWindowLength = uint32_t(SAMPLE_RATE / MAINS)};

    // A notch: zeros on the unit circle at the mains frequency, poles just inside them, and a gain of 1.
    const double c = -2 * std::cos(MainsPhase(1));
    // Scaling c by 0.95 and the last term by its square moves the poles to radius 0.95 at the same
    // angle. Inside the circle they are stable; closer to it the notch would be narrower and
    // settle more slowly.
    const double a[] = {1, 0.95 * c, 0.95 * 0.95};
    // The gain for a constant input is the sum of b over the sum of a. With c about -1.902 that is
    // g * 0.0979 / 0.0955, so g is about 0.976.
    const double g = (a[0] + a[1] + a[2]) / (2 + c);
    const double b[] = {g, g * c, g};
    // The configs point into these local arrays, which must live until the last filter has been
    // configured in the return statement.
    const IIRCoeffConfig notch{.pCoeffA = a, .nCoeffASize = sizeof a, .pCoeffB = b, .nCoeffBSize = sizeof b};

    // The same notch, followed by a section that smooths.
    const double sections[] = {b[0], b[1], b[2], a[0], a[1], a[2], 0.05, 0.05, 0, 1, -0.9, 0};
    const IIRSosConfig cascade{.pSections = sections, .nSectionsSize = sizeof sections};

    const IIRSpecConfig lowPass{.eCharacteristic = IIRCharacteristic::Butterworth,
                                .eFilterType = IIRFilterType::LowPass,
                                .nOrder = 4,
                                .fCutoff = 10,
                                .fSampleRate = SAMPLE_RATE};

    // The untouched input comes first, as the row and column to compare the others with.
    return {input,
            Filter<IFilterPT1>(runtime, CLSID_CPT1, "PT1", pt1, input),
            Filter<IFilterPT2>(runtime, CLSID_CPT2, "PT2", pt2, input),
            Filter<IFilterPT3>(runtime, CLSID_CPT3, "PT3", pt3, input),
            Filter<IFilterPTn>(runtime, CLSID_CPTn, "PTn", ptn, input),
            Filter<IFilterMovAvg>(runtime, CLSID_CMovAvg, "MovAvg", mean, input),
            Filter<IFilterIIRCoeff>(runtime, CLSID_CIIRCoeff, "IIRCoeff", notch, input),
            Filter<IFilterIIRSos>(runtime, CLSID_CIIRSos, "IIRSos", cascade, input),
            Filter<IFilterIIRSpec>(runtime, CLSID_CIIRSpec, "IIRSpec", lowPass, input)};
}

void PrintFigures(const Signal& signal)
{
    const auto tail = std::span(signal.samples).last(SETTLED);
    // The tail spans 50 whole mains periods, so the hum cancels out of the mean.
    const double fSettled = std::accumulate(tail.begin(), tail.end(), 0.0) / SETTLED;

    std::complex<double> hum;
    double fPower = 0;
    for (size_t i = 0; i < SETTLED; ++i)
    {
        // Correlates the tail with a phasor turning at the mains frequency. Over whole periods the
        // constant part sums to zero, and the factor 2 / `SETTLED` makes the magnitude the hum's
        // amplitude: 0.2 for the input.
        hum += std::polar(2.0 / SETTLED, MainsPhase(i)) * tail[i];
        fPower += (tail[i] - fSettled) * (tail[i] - fSettled) / SETTLED;
    }
    // A sine of amplitude A has power A² / 2, and `std::norm` is the squared magnitude. What
    // remains of the variance is noise, as an RMS value.
    const double fNoise = std::sqrt(fPower - std::norm(hum) / 2);

    const auto step = signal.samples.begin() + STEP_AT;
    // The first crossing counts, even if the signal dips again. A signal that never gets there
    // shows the whole rest, 1800 ms.
    const auto risen =
        std::find_if(step, signal.samples.end(), [&](double f) { return f >= 0.9 * fSettled; });
    std::printf("%-9s %8.3f %9.4f %9.4f %11.0f ms\n", signal.name.c_str(), fSettled, std::abs(hum), fNoise,
                double(risen - step) * 1000 / SAMPLE_RATE);
}

void ShowRefusal(host::Runtime& runtime)
{
    const RunningFilter<IFilterPT1> filter(runtime, CLSID_CPT1, "Pressure");
    const PT1Config config{
        .fGain = 1, .fT = -1, .fSampleRate = SAMPLE_RATE, .nSamples = BLOCK, .nChannels = 1};
    // The code is printed and not passed to `Check`, because failure is the expected outcome.
    // `Configure` runs before the loop below reads the log.
    std::printf("\nA negative time constant is refused with 0x%08X, and logged:\n",
                uint32_t(filter->Configure(&config, nullptr)));
    for (const host::LoggedEvent& event : runtime.logger.Events())
        std::cout << "  " << event << '\n';
}

void WriteCsv(const std::string& path, const std::vector<Signal>& signals)
{
    std::ofstream csv(path);
    csv << "time";
    for (const Signal& signal : signals)
        csv << ',' << signal.name;
    for (size_t i = 0; i < LENGTH; ++i)
    {
        csv << '\n' << double(i) / SAMPLE_RATE;
        for (const Signal& signal : signals)
            csv << ',' << signal.samples[i];
    }
    // A stream keeps its error state, so this one test also covers a failed open and earlier
    // writes. Without the flush, an error in writing buffered data would go unnoticed.
    if (!(csv << '\n' << std::flush))
        throw std::runtime_error("Cannot write " + path);
    std::cout << "\nThe signals are in " << path << '\n';
}

} // namespace

int main(int argc, char** argv)
try
{
    if (argc != 3)
        throw std::runtime_error("usage: filter_demo <module> <CSV file to write>");

    host::Runtime runtime;
    // Declared after the runtime it is given, and so destroyed before it.
    const host::Module module(runtime, argv[1]);
    const std::vector<Signal> signals = FilterEightWays(runtime, MakeInput());

    // The last heading is 14 wide to cover the 11 digits and " ms" of each row.
    std::printf("%-9s %8s %9s %9s %14s\n", "", "settled", "hum", "noise", "90 % after");
    for (const Signal& signal : signals)
        PrintFigures(signal);
    ShowRefusal(runtime);
    WriteCsv(argv[2], signals);
    return 0;
}
catch (const std::exception& failure)
{
    std::cerr << failure.what() << '\n';
    return 1;
}
