#include "filters/core/EdgeSections.h"

namespace km
{

std::array<DesignedSection, 1> EdgeTransform::FromBiquad(const PrototypeBiquad& biquad) const
{
    const double w = bLowPass ? biquad.fFrequency : 1.0 / biquad.fFrequency;
    const double d = biquad.fInverseQuality;
    const double k = w * w * fCutoff * fCutoff;
    const double a0 = (d * w * 2.0 + w * w * fCutoff) * fCutoff + 4.0;
    const double a1 = (k * 2.0 - 8.0) * (1.0 / a0);
    const double a2 = (4.0 - d * w * fCutoff * 2.0 + k) * (1.0 / a0);
    return {DesignedSection{.fGain = (bLowPass ? k : 4.0) / (biquad.fAttenuation * a0),
                            .numerator = bLowPass ? TWO_ZEROS_AT_NYQUIST : TWO_ZEROS_AT_DC,
                            .denominator = SectionPolynomial::Quadratic(a1, a2)}};
}

DesignedSection EdgeTransform::FromFirstOrder(double fFrequency) const
{
    if (bLowPass)
    {
        const double s = fFrequency * fCutoff;
        return {s / (s + 2.0), SectionPolynomial::Linear(1.0),
                SectionPolynomial::Linear((s - 2.0) / (s + 2.0))};
    }
    const double s = fCutoff / fFrequency;
    const double r = 1.0 / (s + 2.0);
    return {r * 2.0, SectionPolynomial::Linear(-1.0), SectionPolynomial::Linear((s - 2.0) * r)};
}

} // namespace km
