/*
 * Turns a filter specification into digital sections and their overall polynomials. Design
 * prewarps the band edges and passes the prototype to AppendSections, which transforms it piece by
 * piece; Append then adds each section to the result arrays in the same order. Append extends what
 * is there, so Design has to start from empty results. The overall numerator gets its gain once,
 * after the last section.
 */
#include "filters/core/IIRDesign.h"

#include "filters/core/BandSections.h"
#include "filters/core/EdgeSections.h"

#include <cmath>
#include <numbers>
#include <numeric>

namespace km
{
namespace
{

/// The analog frequency that the bilinear transform maps to `fFrequency`.
double Prewarp(double fFrequency, double fSampleRate)
{
    // At a quarter of the sample rate this is 2·tan(π/4) = 2. The tangent has its pole at half the
    // rate, so frequencies have to stay below that.
    return 2.0 * std::tan(1.0 / fSampleRate * fFrequency * std::numbers::pi);
}

CGrowArray<double> Product(std::span<const double> left, std::span<const double> right)
{
    CGrowArray<double> product(left.size() + right.size() - 1, 0.0);
    for (size_t i = 0; i < left.size(); ++i)
    {
        for (size_t k = 0; k < right.size(); ++k)
            product[i + k] += left[i] * right[k];
    }
    return product;
}

void MultiplyBy(CIIRDesign::Polynomial& polynomial, const SectionPolynomial& factor)
{
    if (polynomial.overall.empty())
        polynomial.overall.push_back(1.0);
    // Takes nDegree + 1 coefficients, so a first-order factor adds no trailing zero to the
    // product. `sections` below gets all three to keep its stride.
    polynomial.overall =
        Product(polynomial.overall, std::span(factor.coefficients).first(factor.nDegree + 1));
    polynomial.sections.append(factor.coefficients);
    for (const Complex root : std::span(factor.roots).first(factor.nDegree))
    {
        polynomial.roots.push_back(root);
        polynomial.realParts.push_back(root.re);
        polynomial.imaginaryParts.push_back(root.im);
    }
}

} // namespace

bool CIIRDesign::Design(IIRCharacteristic eCharacteristic, uint32_t nOrder, double fCutoff,
                        double fSampleRate, IIRFilterType eFilterType, double fBandwidth, double fRipple)
{
    *this = CIIRDesign();

    const CAnalogPrototype prototype(eCharacteristic, nOrder, fRipple);
    const double fEdge = Prewarp(fCutoff, fSampleRate);
    if (IsBand(eFilterType))
    {
        // The tangent is not linear, so the upper edge is prewarped itself; adding a prewarped
        // bandwidth to fEdge would miss it.
        const double fUpperEdge = Prewarp(fCutoff + fBandwidth, fSampleRate);
        AppendSections(prototype, CBandTransform(eFilterType == IIRFilterType::BandPass, fEdge, fUpperEdge));
    }
    else
    {
        AppendSections(prototype, EdgeTransform{eFilterType == IIRFilterType::LowPass, fEdge});
    }

    const double fGain =
        std::accumulate(m_sectionGains.begin(), m_sectionGains.end(), 1.0, std::multiplies());
    for (double& fCoefficient : m_numerator.overall)
        fCoefficient *= fGain;

    // A pole on the unit circle fails the test, and so does a NaN magnitude, because its
    // comparison is false.
    return std::ranges::all_of(m_denominator.roots, [](Complex pole) { return Magnitude(pole) < 1.0; });
}

template <class Transform>
void CIIRDesign::AppendSections(const CAnalogPrototype& prototype, const Transform& transform)
{
    for (uint32_t i = 0; i < prototype.BiquadCount(); ++i)
    {
        for (const DesignedSection& section : transform.FromBiquad(prototype.Biquad(i)))
            Append(section);
    }
    if (prototype.IsOdd())
        Append(transform.FromFirstOrder(prototype.FirstOrderFrequency()));
}

void CIIRDesign::Append(const DesignedSection& section)
{
    const double g = section.fGain;
    const auto& [b0, b1, b2] = section.numerator.coefficients;
    const auto& [a0, a1, a2] = section.denominator.coefficients;
    // With g = 0.5 and a numerator of 1, 2, 1 the section starts with 0.5, 1, 0.5.
    m_cascadeSections.append(std::array{g * b0, g * b1, g * b2, a0, a1, a2});
    m_sectionsWithGain.append(std::array{g, b0, b1, b2, a0, a1, a2});
    m_sectionGains.push_back(g);
    MultiplyBy(m_numerator, section.numerator);
    MultiplyBy(m_denominator, section.denominator);
}

} // namespace km
