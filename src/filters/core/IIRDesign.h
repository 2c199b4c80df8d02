#pragma once

#include "filters/core/AnalogPrototype.h"
#include "filters/core/DesignedSection.h"
#include "filters/core/GrowArray.h"

namespace km
{

constexpr bool IsBand(IIRFilterType eFilterType)
{
    return eFilterType == IIRFilterType::BandPass || eFilterType == IIRFilterType::BandStop;
}

/// Designs a digital filter section by section: an analog prototype, its transformation to the type asked
/// for, and the bilinear transform with prewarping. The results stay until the next design.
class CIIRDesign
{
public:
    /// The numerator or the denominator of the filter. Coefficients are those of rising powers of 1/z.
    struct Polynomial
    {
        CGrowArray<double> overall;  ///< The product of all sections. The numerator's includes their gains.
        CGrowArray<double> sections; ///< Three coefficients for each section, the first of them 1.
        CGrowArray<Complex> roots;   ///< The zeros or the poles, in the order of the sections.
        CGrowArray<double> realParts;
        CGrowArray<double> imaginaryParts;
    };

    /// True when every pole lies inside the unit circle. The arguments must have passed the checks of
    /// `CIIRSpecCore::Configure`. May throw `CNoMemoryException`, which leaves the results incomplete.
    bool Design(IIRCharacteristic eCharacteristic, uint32_t nOrder, double fCutoff, double fSampleRate,
                IIRFilterType eFilterType, double fBandwidth, double fRipple);

    /// g·b0, g·b1, g·b2, a0, a1, a2 of each section, as a cascade takes them. The section that an odd order
    /// adds is the last.
    std::span<const double> CascadeSections() const { return m_cascadeSections; }

    /// g, b0, b1, b2, a0, a1, a2 of each section.
    std::span<const double> SectionsWithGain() const { return m_sectionsWithGain; }

    std::span<const double> SectionGains() const { return m_sectionGains; }
    const Polynomial& Numerator() const { return m_numerator; }
    const Polynomial& Denominator() const { return m_denominator; }

private:
    template <class Transform>
    void AppendSections(const CAnalogPrototype& prototype, const Transform& transform);
    void Append(const DesignedSection& section);

    CGrowArray<double> m_cascadeSections;
    CGrowArray<double> m_sectionsWithGain;
    CGrowArray<double> m_sectionGains;
    Polynomial m_numerator;
    Polynomial m_denominator;
};

} // namespace km
