#pragma once

#include "filters/core/ChannelState.h"
#include "filters/core/Engine.h"
#include "filters/core/LaneWidth.h"

namespace km
{

/// Whether a record asks for new buffers. Only the low byte of `bRebuild` counts.
template <class Config>
bool WantsRebuild(const Config& config)
{
    return uint8_t(config.bRebuild) != 0;
}

/// The gain for a constant input: the sum of the numerator over that of the denominator.
double DcGain(std::span<const double> b, std::span<const double> a);

/// An IIR filter given by its transfer function, in direct form I.
///
/// A filter whose denominator sums to 0 has no steady state but rest, so it refuses a single start value
/// other than 0 with `FLT_E_CFG_INIT_VALUES`.
class CIIRCoeffCore : public CFilterEngine<IIRCoeffConfig>
{
public:
    explicit CIIRCoeffCore(LaneWidth eLanes = WidestLanes(), LaneGroups eGroups = LaneGroups::Two)
        : m_lanes(LanePlan::For(eLanes, eGroups))
    {
    }

    HRESULT Configure(const IIRCoeffConfig* pConfig);
    HRESULT Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes);
    HRESULT Reset();

private:
    struct Dimensions
    {
        size_t nPastInputs;
        size_t nPastOutputs;
        size_t nSamples;
        size_t nChannels;

        bool RunsInLanes() const;
        bool operator==(const Dimensions&) const = default;
    };

    bool Rebuild(const Dimensions& dimensions);
    void SetCoefficients(std::span<const double> b, std::span<const double> a);
    void Filter(const double* pIn, double* pOut);
    void FilterChannel(StateRows state, size_t nChannel, const double* pIn, double* pOut);

    LanePlan m_lanes;
    /// What the buffers were built for; nothing while they are not whole.
    std::optional<Dimensions> m_dimensions;
    /// Divided by a0 and in the order of the samples they weigh, oldest first: all b, then the a without a0.
    OsArray<double> m_coefficients;
    /// The past inputs, then the past outputs, both newest first.
    ChannelState m_state;
    /// The past and the block of the channel at hand, oldest first. Empty for a filter that runs in lanes.
    OsArray<double> m_inputHistory;
    OsArray<double> m_outputHistory;
};

} // namespace km
