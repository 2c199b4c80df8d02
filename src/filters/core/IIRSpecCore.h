#pragma once

#include "filters/core/IIRDesign.h"
#include "filters/core/IIRSosCore.h"

namespace km
{

/// Designs a Butterworth or Chebyshev filter from a specification and runs it as a cascade.
class CIIRSpecCore : public CFilterEngine<IIRSpecConfig>
{
public:
    explicit CIIRSpecCore(LaneWidth eLanes = WidestLanes(), LaneGroups eGroups = LaneGroups::Two)
        : m_cascade(eLanes, eGroups)
    {
    }

    /// Always starts afresh, so order, type and block shape may change and no running state is kept.
    /// A record or a design that is refused leaves the cascade as it was.
    HRESULT Configure(const IIRSpecConfig* pConfig);

    HRESULT Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes)
    {
        return m_cascade.Call(pIn, nInBytes, pOut, nOutBytes);
    }

    HRESULT Reset() { return m_cascade.Reset(); }

private:
    CIIRSosCore m_cascade;
    CIIRDesign m_design;
};

} // namespace km
