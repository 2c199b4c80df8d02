#include "filters/core/AnalogPrototype.h"

#include <cmath>
#include <numbers>

namespace km
{
namespace
{

double ChebyshevAxisRatio(uint32_t nOrder, double fRipple)
{
    const double e = 1.0 / std::sqrt(std::pow(10.0, 0.1 * fRipple) - 1.0);
    return std::tanh(1.0 / nOrder * std::log(std::sqrt(e * e + 1.0) + e));
}

} // namespace

CAnalogPrototype::CAnalogPrototype(IIRCharacteristic eCharacteristic, uint32_t nOrder, double fRipple)
    : m_bChebyshev(eCharacteristic == IIRCharacteristic::ChebyshevI), m_nOrder(nOrder), m_fRipple(fRipple),
      m_fAxisRatio(m_bChebyshev ? ChebyshevAxisRatio(nOrder, fRipple) : 1.0)
{
}

PrototypeBiquad CAnalogPrototype::Biquad(uint32_t nIndex) const
{
    const auto angle = [this](uint32_t nSteps) { return nSteps * std::numbers::pi / (2 * m_nOrder); };
    if (!m_bChebyshev)
        return {1.0, -2.0 * std::cos(angle(m_nOrder + 2 * nIndex + 1)), 1.0};

    const double e = m_fAxisRatio;
    const double fSin = std::sin(angle(2 * nIndex + 1));
    const double fTan = std::tan(angle(2 * nIndex + 1));
    // An even order starts at the bottom of its ripple; the first biquad takes that loss for all.
    const bool bAttenuates = nIndex == 0 && !IsOdd();
    return {.fFrequency = std::sqrt(1.0 / (1.0 - e * e) - fSin * fSin),
            .fInverseQuality = 1.0 / (std::sqrt(1.0 / (fTan * fTan * e * e) + 1.0) * 0.5),
            .fAttenuation = bAttenuates ? std::pow(10.0, 0.05 * m_fRipple) : 1.0};
}

double CAnalogPrototype::FirstOrderFrequency() const
{
    return m_bChebyshev ? m_fAxisRatio / std::sqrt(1.0 - m_fAxisRatio * m_fAxisRatio) : 1.0;
}

} // namespace km
