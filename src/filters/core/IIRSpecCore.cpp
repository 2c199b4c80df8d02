/*
 * Checks a filter specification, lets m_design compute the sections and passes them to m_cascade,
 * which does the filtering. The checks come first because the design relies on the ranges they
 * enforce.
 */
#include "filters/core/IIRSpecCore.h"

namespace km
{
namespace
{

constexpr uint32_t MAX_ORDER = 20;
// A band transformation doubles the order, so both limits allow at most 20 poles.
constexpr uint32_t MAX_BAND_ORDER = 10;

bool IsPositiveBelow(double f, double fLimit)
{
    // False for NaN too, since its comparisons fail.
    return f > 0.0 && f < fLimit;
}

HRESULT Check(const IIRSpecConfig& config)
{
    const bool bChebyshev = config.eCharacteristic == IIRCharacteristic::ChebyshevI;
    const bool bBand = IsBand(config.eFilterType);
    const double fNyquist = config.fSampleRate * 0.5;

    if (!bChebyshev && config.eCharacteristic != IIRCharacteristic::Butterworth)
        return FLT_E_CFG_CHARACTERISTIC;
    if (config.eFilterType < IIRFilterType::LowPass || config.eFilterType > IIRFilterType::BandStop)
        return FLT_E_CFG_FILTER_TYPE;
    if (const HRESULT hr = CheckBlockShape(config); Failed(hr))
        return hr;
    if (!IsPositive(config.fSampleRate))
        return FLT_E_CFG_SAMPLE_RATE;
    if (!IsPositiveBelow(config.fCutoff, fNyquist))
        return FLT_E_CFG_CUTOFF;
    if (config.nOrder == 0 || config.nOrder > (bBand ? MAX_BAND_ORDER : MAX_ORDER))
        return FLT_E_CFG_ORDER;
    // The upper edge must also stay below half the sample rate. At 48000 with a cutoff of 20000
    // the bandwidth has to be under 4000. The limit is positive because the cutoff has passed its
    // check.
    if (bBand && !IsPositiveBelow(config.fBandwidth, fNyquist - config.fCutoff))
        return FLT_E_CFG_BANDWIDTH;
    if (bChebyshev && !IsPositive(config.fRipple))
        return FLT_E_CFG_RIPPLE;
    return S_OK;
}

} // namespace

HRESULT CIIRSpecCore::Configure(const IIRSpecConfig* pConfig)
{
    if (const HRESULT hr = TakeConfig(pConfig); Failed(hr))
        return hr;
    if (const HRESULT hr = Check(m_config); Failed(hr))
        return Refuse(hr);
    if (!m_design.Design(m_config.eCharacteristic, m_config.nOrder, m_config.fCutoff, m_config.fSampleRate,
                         m_config.eFilterType, m_config.fBandwidth, m_config.fRipple))
        return Refuse(FLT_E_CFG_UNSTABLE);

    IIRSosConfig cascade{};
    // Points into the storage of m_design, which must not change before the cascade's Configure
    // has returned.
    cascade.pSections = m_design.CascadeSections().data();
    cascade.nSectionsSize = uint32_t(m_design.CascadeSections().size_bytes());
    cascade.bRebuild = 1;
    CopyTail(m_config, cascade);
    return Conclude(m_cascade.Configure(&cascade));
}

} // namespace km
