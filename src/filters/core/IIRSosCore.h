#pragma once

#include "filters/core/IIRCoeffCore.h"

namespace km
{

/// A cascade of second-order sections, each of which filters the whole block before the next one starts.
///
/// A single start value goes to every section as it is, not scaled by the gain of the sections before it.
/// `Call` answers `FLT_E_OP_NOT_CONFIGURED` whenever the cascade is not configured.
class CIIRSosCore : public CFilterEngine<IIRSosConfig>
{
public:
    explicit CIIRSosCore(LaneWidth eLanes = WidestLanes(), LaneGroups eGroups = LaneGroups::Two)
        : m_lanes(LanePlan::For(eLanes, eGroups))
    {
    }

    HRESULT Configure(const IIRSosConfig* pConfig);
    HRESULT Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes);
    HRESULT Reset();

private:
    struct Dimensions
    {
        size_t nSections;
        size_t nSamples;
        size_t nChannels;

        bool operator==(const Dimensions&) const = default;
    };

    void CreateSections(size_t nSections);
    HRESULT ConfigureSections(const StartValues& start);

    LanePlan m_lanes;
    /// What the sections were built for; nothing while memory for them is missing.
    std::optional<Dimensions> m_dimensions;
    CGrowArray<CIIRCoeffCore> m_sections;
};

} // namespace km
