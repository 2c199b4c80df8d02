#pragma once

#include "filters/core/IIRCoeffCore.h"

namespace km
{

/// One, two or three first-order lags in series, run as one IIR filter of that order.
///
/// `Configure` answers `FLT_E_CFG_UNSTABLE` for a lag that is too short for the sample rate, and for lags so
/// long that rounding moves the gain by more than 1 %. `CPTnCore` and `CIIRSosCore` can run such long lags.
/// `Call` and `Reset` go straight to the inner filter, which a refused record may not have reached.
template <class Record>
class CLagCore : public CFilterEngine<Record>
{
public:
    explicit CLagCore(LaneWidth eLanes = WidestLanes(), LaneGroups eGroups = LaneGroups::Two)
        : m_filter(eLanes, eGroups)
    {
    }

    HRESULT Configure(const Record* pConfig);

    HRESULT Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes)
    {
        return m_filter.Call(pIn, nInBytes, pOut, nOutBytes);
    }

    HRESULT Reset() { return m_filter.Reset(); }

private:
    CIIRCoeffCore m_filter;
};

extern template class CLagCore<PT1Config>;
extern template class CLagCore<PT2Config>;
extern template class CLagCore<PT3Config>;

using CPT1Core = CLagCore<PT1Config>;
using CPT2Core = CLagCore<PT2Config>;
using CPT3Core = CLagCore<PT3Config>;

} // namespace km
