/*
 * Drives an engine that designs its own filter from a specification through configuring,
 * filtering, resetting and failing. The fixture holds one record and one engine; tests alter the
 * record, configure and compare the response with one worked out by hand. A refused record or
 * allocation has to leave the engine unconfigured, yet able to accept a valid record afterwards.
 */
#include "filters/core/IIRSpecCore.h"

#include "support/OnRuntimeMemory.h"

#include <vector>

namespace km
{
namespace
{

using enum IIRCharacteristic;
using enum IIRFilterType;

struct IIRSpecCore : OnRuntimeMemory
{
    /// A third-order Butterworth low pass at a quarter of the sample rate: (1 + 1/z)³ / (6 + 2/z²).
    IIRSpecCore()
    {
        config.eCharacteristic = Butterworth;
        config.eFilterType = LowPass;
        config.nOrder = 3;
        config.fCutoff = 250;
        config.fSampleRate = 1000;
        config.nSamples = 4;
        config.nChannels = 1;
    }

    void ExpectResponse(std::vector<double> block, const std::vector<double>& expected)
    {
        const auto nBytes = uint32_t(block.size() * sizeof(double));
        ASSERT_EQ(engine.Call(block.data(), nBytes, block.data(), nBytes), S_OK);
        for (size_t i = 0; i < block.size(); ++i)
            EXPECT_NEAR(block[i], expected[i], 1e-14) << "at " << i;
    }

    // 6y[n] = x[n] + 3x[n-1] + 3x[n-2] + x[n-3] - 2y[n-2] gives 18 / 6 = 3, 54 / 6 = 9, (54 - 6) /
    // 6 = 8 and (18 - 18) / 6 = 0.
    void ExpectImpulseResponse() { ExpectResponse({18, 0, 0, 0}, {3, 9, 8, 0}); }

    IIRSpecConfig config{};
    CIIRSpecCore engine;
};

TEST_F(IIRSpecCore, RunsItsDesignAndStartsAfreshOnResetAndConfigure)
{
    config.fBandwidth = config.fRipple = NAN; // neither counts for this filter
    ASSERT_EQ(engine.Configure(&config), S_OK);
    ExpectImpulseResponse();
    // Without the reset the next block would begin with (18 - 2 * 8) / 6 = 1/3 instead of 3.
    EXPECT_EQ(engine.Reset(), S_OK);
    ExpectImpulseResponse();
    ASSERT_EQ(engine.Configure(engine.GetConfig()), S_OK);
    ExpectImpulseResponse();

    const double fStart = 5;
    config.nOrder = 20;
    config.nSamples = 1;
    config.nChannels = 2;
    config.pInitValues = &fStart;
    config.nInitValuesSize = sizeof fStart;
    ASSERT_EQ(engine.Configure(&config), S_OK);
    // The single start value serves both channels, and with unit gain at rest a constant 5 passes
    // unchanged from the first sample.
    ExpectResponse({5, 5}, {5, 5});

    config.nInitValuesSize = 16;
    EXPECT_EQ(engine.Configure(&config), FLT_E_CFG_SOS_INIT_VALUES);
    EXPECT_FALSE(engine.IsConfigured());
    EXPECT_FALSE(engine.HasError());
}

TEST_F(IIRSpecCore, ReportsTheFirstFaultOfARecord)
{
    EXPECT_EQ(engine.Configure(nullptr), FLT_E_CFG_NULL);

    // Each step tries bad values in one field and then mends it, while all later fields are still bad.
    config = {};
    // The steps must follow the order in which Configure checks the fields. type_identity_t keeps
    // badValues out of type deduction; good does take part, so it needs the field's exact type, as
    // in 100u.
    const auto step = [&]<class T>(T& field, std::vector<std::type_identity_t<T>> badValues, HRESULT hr,
                                   T good) {
        for (const T bad : badValues)
        {
            field = bad;
            EXPECT_EQ(engine.Configure(&config), hr);
            EXPECT_TRUE(engine.HasError() && !engine.IsConfigured());
        }
        field = good;
    };
    step(config.eCharacteristic, {IIRCharacteristic(0), IIRCharacteristic(3)}, FLT_E_CFG_CHARACTERISTIC,
         ChebyshevI);
    step(config.eFilterType, {IIRFilterType(0), IIRFilterType(5)}, FLT_E_CFG_FILTER_TYPE, HighPass);
    step(config.nChannels, {0, 101}, FLT_E_CFG_CHANNELS, 100u);
    // 2^29 samples of 8 bytes are 2^32 bytes, more than a 32-bit size can state.
    step(config.nSamples, {0, 1u << 29}, FLT_E_CFG_SAMPLES, 1u);
    step(config.fSampleRate, {0, NAN, INFINITY}, FLT_E_CFG_SAMPLE_RATE, 1000.0);
    step(config.fCutoff, {0, 500, NAN}, FLT_E_CFG_CUTOFF, 100.0);
    step(config.nOrder, {0, 21}, FLT_E_CFG_ORDER, 20u);
    config.eFilterType = BandPass;
    step(config.nOrder, {0, 11}, FLT_E_CFG_ORDER, 10u);
    // 100 + 400 reaches half the sample rate, which is excluded; 399 just fits.
    step(config.fBandwidth, {0, 400, NAN}, FLT_E_CFG_BANDWIDTH, 399.0);
    step(config.fRipple, {0, NAN, INFINITY}, FLT_E_CFG_RIPPLE, 1.0);
    step(config.fRipple, {1e-300}, FLT_E_CFG_UNSTABLE, 1.0);  // the poles are NaN
    step(config.fCutoff, {1e-30}, FLT_E_CFG_UNSTABLE, 100.0); // poles round to 1
    EXPECT_EQ(engine.Configure(&config), S_OK);
}

TEST_F(IIRSpecCore, RecoversFromEveryRefusedAllocation)
{
    for (uint64_t nGranted = 0;; ++nGranted)
    {
        // Each round grants one allocation more than the last, so the failure moves one step
        // further on until Configure gets all it needs.
        runtime.allocator.FailFrom(nGranted);
        try
        {
            if (Succeeded(engine.Configure(&config)))
                break;
        }
        catch (const CNoMemoryException& exception)
        {
            EXPECT_EQ(exception.hr, FLT_EXC_NO_MEMORY);
        }
        EXPECT_FALSE(engine.IsConfigured());
        runtime.allocator.StopFailing();
        ASSERT_EQ(engine.Configure(&config), S_OK);
        ExpectImpulseResponse();
    }
    // The refusals are still in force here, so filtering has to manage without a further
    // allocation.
    ExpectImpulseResponse();
}

} // namespace
} // namespace km
