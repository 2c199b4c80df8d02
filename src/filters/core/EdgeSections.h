#pragma once

#include "filters/core/AnalogPrototype.h"
#include "filters/core/DesignedSection.h"

namespace km
{

/// Turns the factors of a prototype into the sections of a low or high pass, by the bilinear transform.
struct EdgeTransform
{
    bool bLowPass;
    double fCutoff; ///< Prewarped.

    std::array<DesignedSection, 1> FromBiquad(const PrototypeBiquad& biquad) const;
    DesignedSection FromFirstOrder(double fFrequency) const;
};

} // namespace km
