#pragma once

#include "filters/core/ChannelState.h"
#include "filters/core/Engine.h"
#include "filters/core/LaneWidth.h"

namespace km
{

/// The mean of the last N samples, from a running sum. A channel that starts from zeros warms up: it gives
/// the mean of the samples seen so far until its window is full.
class CMovAvgCore : public CFilterEngine<MovAvgConfig>
{
public:
    explicit CMovAvgCore(LaneWidth eLanes = WidestLanes(), LaneGroups eGroups = LaneGroups::Two)
        : m_lanes(LanePlan::For(eLanes, eGroups))
    {
    }

    HRESULT Configure(const MovAvgConfig* pConfig);
    HRESULT Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes);
    HRESULT Reset();

private:
    void Restart();
    void Filter(const double* pIn, double* pOut);

    LanePlan m_lanes;
    /// The windows. They start newest first, so the place of the oldest sample moves towards row 0.
    ChannelState m_ring;
    size_t m_nOldestRow = 0;
    /// Rows of every channel's sum, divisor, and the divisor's growth for each sample: 1 in warm-up, else 0.
    OsArray<double> m_totals;
};

} // namespace km
