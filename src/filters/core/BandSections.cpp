#include "filters/core/BandSections.h"

#include "filters/core/RootPairing.h"

#include <cmath>
#include <utility>

namespace km
{
namespace
{

Complex Bilinear(Complex s)
{
    constexpr Complex TWO{2.0, 0.0};
    return (TWO + s) / (TWO - s);
}

} // namespace

CBandTransform::CBandTransform(bool bPass, double fLowerEdge, double fUpperEdge)
    : m_bPass(bPass), m_fCentreSquared(fUpperEdge * fLowerEdge), m_fWidth(fUpperEdge - fLowerEdge)
{
}

std::array<DesignedSection, 2> CBandTransform::FromBiquad(const PrototypeBiquad& biquad) const
{
    const double w = m_bPass ? biquad.fFrequency : 1.0 / biquad.fFrequency;
    const double fGain = SectionGain(w, biquad);
    const auto poles = PairRoots(Poles(w, biquad.fInverseQuality));
    DesignedSection first{fGain, TWO_ZEROS_AT_DC, SectionPolynomial::WithRoots(poles[0], poles[1])};
    DesignedSection second{fGain, TWO_ZEROS_AT_NYQUIST, SectionPolynomial::WithRoots(poles[2], poles[3])};

    if (!m_bPass)
    {
        SectionPolynomial notch = Notch();
        // The upper root leads, as it does among the poles.
        if (notch.roots[0].im < notch.roots[1].im)
            std::swap(notch.roots[0], notch.roots[1]);
        first.numerator = second.numerator = notch;
    }
    else if (Magnitude(poles[0] - AT_DC) > Magnitude(poles[0] - AT_NYQUIST))
    {
        // The sharper resonance gets the zeros that are nearer to it.
        std::swap(first.numerator, second.numerator);
    }
    return {first, second};
}

DesignedSection CBandTransform::FromFirstOrder(double fFrequency) const
{
    const double p = m_fCentreSquared;
    const double m = (m_bPass ? m_fWidth * fFrequency : m_fWidth / fFrequency) * 2.0;
    const double r = 1.0 / (m + p + 4.0);
    const auto denominator = SectionPolynomial::Quadratic((p * 2.0 - 8.0) * r, (4.0 - m + p) * r);
    if (m_bPass)
        return {m * r, {{1.0, 0.0, -1.0}, {AT_DC, AT_NYQUIST}}, denominator};
    return {r * (p + 4.0), Notch(), denominator};
}

// The poles are found in s and then mapped. In z those of a narrow or low band lie so close together that
// rounding the coefficients of their quartic would already lose them.
std::array<Complex, 4> CBandTransform::Poles(double w, double d) const
{
    const Complex prototypePole = Complex{-d * 0.5, std::sqrt(1.0 - d * d * 0.25)} * w;

    // The roots of s² - sum·s + product: the larger without cancellation, the smaller from the product.
    const Complex sum = prototypePole * m_fWidth;
    const Complex product{m_fCentreSquared, 0.0};
    const Complex spread = Sqrt(sum * sum - product * 4.0);
    const bool bAligned = (Conjugate(sum) * spread).re >= 0.0;
    const Complex larger = (bAligned ? sum + spread : sum - spread) * 0.5;

    const Complex upper = Bilinear(larger);
    const Complex lower = Bilinear(product / larger);
    return {upper, Conjugate(upper), lower, Conjugate(lower)};
}

double CBandTransform::SectionGain(double w, const PrototypeBiquad& biquad) const
{
    const double p = m_fCentreSquared;
    const double k = w * w * m_fWidth * m_fWidth;
    const double s = biquad.fInverseQuality * w;

    // The leading coefficients of the fourth-order factor in z.
    const double a0 = s * m_fWidth * 8.0 + s * (p * m_fWidth) * 2.0 + p * p + (k + p * 2.0) * 4.0 + 16.0;
    const double b0 = m_bPass ? k * 4.0 : p * 8.0 + p * p + 16.0;
    return std::sqrt(b0 / (biquad.fAttenuation * a0));
}

// Two zeros on the unit circle, at the centre of the band.
SectionPolynomial CBandTransform::Notch() const
{
    return SectionPolynomial::Quadratic((m_fCentreSquared * 2.0 - 8.0) / (m_fCentreSquared + 4.0), 1.0);
}

} // namespace km
