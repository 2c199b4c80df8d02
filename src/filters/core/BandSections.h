#pragma once

#include "filters/core/AnalogPrototype.h"
#include "filters/core/DesignedSection.h"

namespace km
{

/// Turns the factors of a prototype into the sections of a band pass or band stop, which doubles their order.
class CBandTransform
{
public:
    /// The edges are prewarped.
    CBandTransform(bool bPass, double fLowerEdge, double fUpperEdge);

    /// Two sections of equal gain. The one whose poles are nearer the unit circle comes first.
    std::array<DesignedSection, 2> FromBiquad(const PrototypeBiquad& biquad) const;
    DesignedSection FromFirstOrder(double fFrequency) const;

private:
    std::array<Complex, 4> Poles(double w, double d) const;
    double SectionGain(double w, const PrototypeBiquad& biquad) const;
    SectionPolynomial Notch() const;

    bool m_bPass;
    double m_fCentreSquared;
    double m_fWidth;
};

} // namespace km
