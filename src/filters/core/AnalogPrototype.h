#pragma once

#include "kmfilter/FilterConfig.h"

namespace km
{

/// The factor w² / (s² + d·w·s + w²) / G of a low pass whose cutoff is at s = i.
struct PrototypeBiquad
{
    double fFrequency;      ///< w
    double fInverseQuality; ///< d
    double fAttenuation;    ///< G
};

/// The normalised analog low pass that every design starts from: one biquad for each conjugate pair of poles,
/// and one first-order factor for an odd order.
class CAnalogPrototype
{
public:
    /// `fRipple` is in dB and counts for Chebyshev only, whose pass band then lies between -fRipple and 0 dB.
    CAnalogPrototype(IIRCharacteristic eCharacteristic, uint32_t nOrder, double fRipple);

    uint32_t BiquadCount() const { return m_nOrder / 2; }
    bool IsOdd() const { return m_nOrder % 2 != 0; }

    /// Biquad 0 has the sharpest resonance.
    PrototypeBiquad Biquad(uint32_t nIndex) const;

    /// The w of the factor w / (s + w).
    double FirstOrderFrequency() const;

private:
    bool m_bChebyshev;
    uint32_t m_nOrder;
    double m_fRipple;
    double m_fAxisRatio; ///< Short over long axis of the ellipse that Chebyshev poles lie on.
};

} // namespace km
