#pragma once

#include "filters/core/ChannelState.h"
#include "filters/core/Engine.h"
#include "filters/core/LagStage.h"
#include "filters/core/LaneWidth.h"

namespace km
{

/// n equal first-order lags in series, each with the n-th root of the gain. The stages stay apart, so long
/// lags keep their gain. A lag that is too short for the sample rate gives `FLT_E_CFG_UNSTABLE`.
class CPTnCore : public CFilterEngine<PTnConfig>
{
public:
    explicit CPTnCore(LaneWidth eLanes = WidestLanes(), LaneGroups eGroups = LaneGroups::Two)
        : m_lanes(LanePlan::For(eLanes, eGroups))
    {
    }

    HRESULT Configure(const PTnConfig* pConfig);
    HRESULT Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes);
    HRESULT Reset();

private:
    LanePlan m_lanes;
    LagStage m_stage;
    /// The last input of every stage, then the last output of every stage.
    ChannelState m_state;
};

} // namespace km
