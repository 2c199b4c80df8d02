#pragma once

#include "filters/core/Complex.h"

#include <cstdint>
#include <span>

namespace km
{

/// Real coefficients, constant term first.
using Polynomial = std::span<const double>;

constexpr uint32_t NEWTON_STEPS = 20;

/// Improves the estimate of a root by Newton's method. A step is taken only if it brings the polynomial
/// nearer to 0.
double PolishRoot(Polynomial polynomial, double x, uint32_t nMultiplicity = 1,
                  uint32_t nSteps = NEWTON_STEPS);
Complex PolishRoot(Polynomial polynomial, Complex z, uint32_t nMultiplicity = 1,
                   uint32_t nSteps = NEWTON_STEPS);

} // namespace km
