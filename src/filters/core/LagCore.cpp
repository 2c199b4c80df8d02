/*
 * Turns the gain and the one to three time constants of a lag into a discrete transfer function
 * and hands it to m_filter. Configure checks the record; Design then prewarps a corner for each
 * time constant, lets Discretise multiply the first-order factors and compares the resulting gain
 * with the one asked for. The length of the array from TimeConstants selects the Discretise
 * overload and thereby the order, so the remaining code serves all three record types.
 */
#include "filters/core/LagCore.h"

#include "filters/core/LagStage.h"

#include <array>

namespace km
{
namespace
{

constexpr double GAIN_TOLERANCE = 0.01;
// Must follow the order of the values in TimeConstants, since CheckRecord uses one index for both.
constexpr HRESULT TIME_CONSTANT_ERRORS[] = {FLT_E_CFG_T1, FLT_E_CFG_T2, FLT_E_CFG_T3};

template <size_t ORDER>
struct TransferFunction
{
    std::array<double, ORDER + 1> b;
    std::array<double, ORDER + 1> a;
};

std::array<double, 1> TimeConstants(const PT1Config& config)
{
    return {config.fT};
}

std::array<double, 2> TimeConstants(const PT2Config& config)
{
    return {config.fT1, config.fT2};
}

std::array<double, 3> TimeConstants(const PT3Config& config)
{
    return {config.fT1, config.fT2, config.fT3};
}

// The product of the lags' first-order factors, from their prewarped corners. The order of the operations
// decides the last bits of every sample.

TransferFunction<1> Discretise(double fGain, const std::array<double, 1>& corners)
{
    const LagStage stage(fGain, corners[0]);
    return {{stage.b, stage.b}, {1.0, stage.a1}};
}

TransferFunction<2> Discretise(double fGain, const std::array<double, 2>& corners)
{
    const auto [w1, w2] = corners;
    // Corners of 0.5 and 0.5 with a gain of 1 make g = 1/9, which gives b = 1/9, 2/9, 1/9 and a =
    // 1, -2/3, 1/9. Both sum to 4/9, so the gain is kept.
    const double g = 1.0 / (1.0 / w1 / w2 + 1.0 / w2 + 1.0 / w1 + 1.0);
    const double a1 = (2.0 - 2.0 / (w2 * w1)) * g;
    const double a2 = (1.0 - 1.0 / w1 - 1.0 / w2 + 1.0 / w1 / w2) * g;
    const double d = g * fGain;
    return {{d, 2.0 * d, d}, {1.0, a1, a2}};
}

TransferFunction<3> Discretise(double fGain, const std::array<double, 3>& corners)
{
    // Each lag has the denominator g + f/z. Below, t is the 1/z term of the first two multiplied,
    // and u scales the constant term to 1.
    const auto factor = [](double w) { return std::pair(1.0 - 1.0 / w, 1.0 / w + 1.0); };
    const auto [f1, g1] = factor(corners[0]);
    const auto [f2, g2] = factor(corners[1]);
    const auto [f3, g3] = factor(corners[2]);
    const double t = f2 * g1 + g2 * f1;
    const double u = 1.0 / (g3 * g2 * g1);
    const double a1 = (f3 * g2 * g1 + t * g3) * u;
    const double a2 = (g3 * f2 * f1 + t * f3) * u;
    const double a3 = f3 * f2 * f1 * u;
    const double d = u * fGain;
    return {{d, 3.0 * d, 3.0 * d, d}, {1.0, a1, a2, a3}};
}

/// Nothing for a filter that would diverge or miss its gain.
template <size_t ORDER>
std::optional<TransferFunction<ORDER>> Design(double fGain, const std::array<double, ORDER>& timeConstants,
                                              double fSampleRate)
{
    std::array<double, ORDER> corners{};
    for (size_t i = 0; i < ORDER; ++i)
    {
        const std::optional<double> w = PrewarpedCorner(timeConstants[i], fSampleRate);
        if (!w)
            return std::nullopt;
        corners[i] = *w;
    }
    const TransferFunction<ORDER> lags = Discretise(fGain, corners);
    // For corners far below the sample rate the sum of a nearly cancels, and rounding can spoil
    // the gain. The comparison is also false for an infinite or NaN gain, as when a sums to 0.
    const bool bKeepsGain = std::abs(DcGain(lags.b, lags.a) - fGain) <= GAIN_TOLERANCE * fGain;
    return bKeepsGain ? std::optional(lags) : std::nullopt;
}

template <class Record>
HRESULT CheckRecord(const Record& config)
{
    if (!IsPositive(config.fSampleRate))
        return FLT_E_CFG_SAMPLE_RATE;
    const auto timeConstants = TimeConstants(config);
    for (size_t i = 0; i < timeConstants.size(); ++i)
        if (!IsPositive(timeConstants[i]))
            return TIME_CONSTANT_ERRORS[i];
    return IsPositive(config.fGain) ? CheckBlockShape(config) : FLT_E_CFG_GAIN;
}

} // namespace

template <class Record>
HRESULT CLagCore<Record>::Configure(const Record* pConfig)
{
    if (const HRESULT hr = this->TakeConfig(pConfig); Failed(hr))
        return hr;
    const Record& config = this->m_config;
    if (const HRESULT hr = CheckRecord(config); Failed(hr))
        return this->Refuse(hr);

    const auto lags = Design(config.fGain, TimeConstants(config), config.fSampleRate);
    if (!lags)
        return this->Refuse(FLT_E_CFG_UNSTABLE);

    IIRCoeffConfig inner{};
    // The arrays belong to `lags`, which has to outlast the call of m_filter.Configure.
    inner.pCoeffA = lags->a.data();
    inner.pCoeffB = lags->b.data();
    inner.nCoeffASize = inner.nCoeffBSize = uint32_t(std::span(lags->a).size_bytes());
    inner.bRebuild = 1;
    CopyTail(config, inner);
    return this->Conclude(m_filter.Configure(&inner));
}

// The template's Configure is defined in this source file, so another record type needs an
// instantiation here and its own TimeConstants.
template class CLagCore<PT1Config>;
template class CLagCore<PT2Config>;
template class CLagCore<PT3Config>;

} // namespace km
