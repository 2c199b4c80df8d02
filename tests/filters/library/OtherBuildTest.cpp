#include "FilterClasses.h"
#include "host/Module.h"
#include "kmfilter/RuntimeObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Another compiler's build of the module filters to the same bits as this one. `scripts/test all` names the
// other build in KMFILTER_OTHER_MODULE; without it there is nothing to compare.

namespace km::classes
{
namespace
{

// Enough channels to fill the widest vector lanes and leave a rest.
constexpr uint32_t WIDE_CHANNELS = 19;
constexpr uint32_t WIDE_SAMPLES = 50;
constexpr uint32_t BLOCK_BYTES = WIDE_CHANNELS * WIDE_SAMPLES * sizeof(double);
constexpr size_t BLOCKS = 20;

/// Each block holds every channel's next samples: a step with noise, a little different on each channel.
std::vector<double> NoisyStep()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.1, 0.1);
    std::vector<double> samples(BLOCKS * WIDE_CHANNELS * WIDE_SAMPLES);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i % WIDE_SAMPLES > 10 ? 1.0 : 0.0) + noise(random);
    return samples;
}

template <class Interface>
std::vector<double> Filter(host::Runtime& runtime, const GUID& classId, typename Interface::Config config,
                           const std::vector<double>& input)
{
    config.nSamples = WIDE_SAMPLES;
    config.nChannels = WIDE_CHANNELS;
    const CInterfacePtr<IRuntimeObject> object = runtime.objectServer.Create<IRuntimeObject>(classId);
    if (!object)
        return {};
    FilterOf<Interface> filter(object.Get(), config);
    EXPECT_EQ(filter.Configure(Record::Valid, nullptr), S_OK);
    std::vector<double> output(input.size());
    for (size_t nAt = 0; nAt < input.size(); nAt += BLOCK_BYTES / sizeof(double))
        EXPECT_EQ(filter.Call(&input[nAt], BLOCK_BYTES, &output[nAt], BLOCK_BYTES), S_OK);
    return output;
}

/// The samples of the eight classes, in the order of `CLASSES`.
std::vector<std::vector<double>> FilterAll(const std::string& path)
{
    host::Runtime runtime;
    const host::Module module(runtime, path);
    const std::vector<double> input = NoisyStep();
    return {Filter<IFilterPT1>(runtime, CLSID_CPT1, PT1, input),
            Filter<IFilterIIRCoeff>(runtime, CLSID_CIIRCoeff, COEFF, input),
            Filter<IFilterIIRSpec>(runtime, CLSID_CIIRSpec, SPEC, input),
            Filter<IFilterMovAvg>(runtime, CLSID_CMovAvg, AVERAGE, input),
            Filter<IFilterPT2>(runtime, CLSID_CPT2, PT2, input),
            Filter<IFilterPT3>(runtime, CLSID_CPT3, PT3, input),
            Filter<IFilterPTn>(runtime, CLSID_CPTn, PTN, input),
            Filter<IFilterIIRSos>(runtime, CLSID_CIIRSos, SOS, input)};
}

TEST(OtherBuild, FiltersToTheSameBits)
{
    const char* pOther = std::getenv("KMFILTER_OTHER_MODULE");
    if (!pOther)
        GTEST_SKIP() << "KMFILTER_OTHER_MODULE names no other build of the module";

    const std::vector<std::vector<double>> mine = FilterAll(KMFILTER_MODULE_PATH);
    const std::vector<std::vector<double>> other = FilterAll(pOther);
    for (size_t nClass = 0; nClass < std::size(CLASSES); ++nClass)
    {
        SCOPED_TRACE(CLASSES[nClass].pName);
        ASSERT_EQ(mine[nClass].size(), NoisyStep().size());
        ASSERT_EQ(other[nClass].size(), mine[nClass].size());
        const auto differs = std::mismatch(
            mine[nClass].begin(), mine[nClass].end(), other[nClass].begin(), [](double fMine, double fOther) {
                return std::bit_cast<uint64_t>(fMine) == std::bit_cast<uint64_t>(fOther);
            });
        EXPECT_EQ(differs.first, mine[nClass].end())
            << "sample " << differs.first - mine[nClass].begin() << ": " << *differs.first << " here, "
            << *differs.second << " in " << pOther;
    }
}

} // namespace
} // namespace km::classes
