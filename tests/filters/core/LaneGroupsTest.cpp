#include "EngineRecords.h"
#include "support/OnRuntimeMemory.h"

#include <random>

namespace km
{
namespace
{

using namespace records;

// After the pairs of groups these counts leave nothing, a lone group, narrower groups or single channels, at
// every width.
constexpr uint32_t CHANNEL_COUNTS[] = {1, 3, 4, 5, 7, 8, 9, 100};
// Long enough for two groups in flight, with squares of every width and samples left over after them.
constexpr uint32_t SAMPLES = 37;
constexpr int BLOCKS = 3;

/// An engine that keeps two groups of lanes in flight gives every bit that one with a single group gives.
struct LaneGroupsTest : OnRuntimeMemory
{
    Values Noise(size_t nCount)
    {
        Values values(nCount);
        for (double& f : values)
            f = std::uniform_real_distribution(-1.0, 1.0)(random);
        return values;
    }

    /// `nSetValues` is the size of one channel's set of start values. Each channel starts from a set of its
    /// own, so that a sample filtered in the wrong channel shows.
    template <class Engine>
    void ExpectSameBits(typename Engine::Config config, size_t nSetValues)
    {
        if constexpr (requires { config.bRebuild; })
            config.bRebuild = 1;
        config.nSamples = SAMPLES;
        for (int nLanes = 1; nLanes <= int(WidestLanes()); nLanes *= 2)
        {
            for (const uint32_t nChannels : CHANNEL_COUNTS)
            {
                SCOPED_TRACE(testing::Message() << nLanes << " lanes, " << nChannels << " channels");
                config.nChannels = nChannels;
                const Values start = Noise(nSetValues * nChannels);
                SetStartValues(config, start);
                Engine one(LaneWidth(nLanes), LaneGroups::One);
                Engine two(LaneWidth(nLanes), LaneGroups::Two);
                ASSERT_EQ(one.Configure(&config), S_OK);
                ASSERT_EQ(two.Configure(&config), S_OK);

                for (int nBlock = 0; nBlock < BLOCKS; ++nBlock)
                {
                    const Values in = Noise(size_t(nChannels) * SAMPLES);
                    Values block = in;
                    ASSERT_EQ(two.Call(block.data(), BytesOf(block), block.data(), BytesOf(block)), S_OK);
                    ASSERT_TRUE(SameBits(block, Filtered(one, in))) << "block " << nBlock;
                }
            }
        }
    }

    std::mt19937 random;
};

TEST_F(LaneGroupsTest, DirectForm)
{
    for (size_t nOrder = 1; nOrder <= 5; ++nOrder)
    {
        SCOPED_TRACE(testing::Message() << "order " << nOrder);
        const Values b = Noise(nOrder + 1);
        Values a = Noise(nOrder + 1);
        a[0] += 3;
        ExpectSameBits<CIIRCoeffCore>(DirectFormRecord(b, a), 2 * nOrder);
    }
}

TEST_F(LaneGroupsTest, Cascade)
{
    ExpectSameBits<CIIRSosCore>(Record<IIRSosConfig>(), 4 * SECTIONS.size() / 6);
}

TEST_F(LaneGroupsTest, Lags)
{
    ExpectSameBits<CPT1Core>(Record<PT1Config>(), 2);
    ExpectSameBits<CPT2Core>(Record<PT2Config>(), 4);
    ExpectSameBits<CPT3Core>(Record<PT3Config>(), 6);
}

TEST_F(LaneGroupsTest, EqualLags)
{
    auto config = Record<PTnConfig>();
    for (config.nOrder = 1; config.nOrder <= 10; ++config.nOrder)
    {
        SCOPED_TRACE(testing::Message() << config.nOrder << " stages");
        ExpectSameBits<CPTnCore>(config, 2 * config.nOrder);
    }
}

TEST_F(LaneGroupsTest, MovingAverage)
{
    auto config = Record<MovAvgConfig>();
    for (const uint32_t nWindow : {2, 7, 64})
    {
        SCOPED_TRACE(testing::Message() << "window " << nWindow);
        config.nWindowLength = nWindow;
        ExpectSameBits<CMovAvgCore>(config, nWindow);
    }
}

} // namespace
} // namespace km
