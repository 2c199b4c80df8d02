/*
 * Refines a real or complex root estimate in one shared Newton loop; overloads of `Step` and
 * `Size` supply what differs between the two kinds of number.
 */
#include "filters/core/Newton.h"

#include <cmath>

namespace km
{
namespace
{

/// A step that is smaller than the remaining value by this factor is lost in rounding.
constexpr double FUTILE_STEP = 1e15;

// Horner's scheme, from the highest coefficient down: 6, -5, 1 at x = 2 runs through 1, -3 and 0.
// An empty polynomial gives 0.
template <class Number>
Number Value(Polynomial c, Number x)
{
    Number sum{};
    for (size_t i = c.size(); i-- > 0;)
        sum = sum * x + Number{c[i]};
    return sum;
}

template <class Number>
Number Slope(Polynomial c, Number x)
{
    Number sum{};
    for (size_t i = c.size(); i-- > 1;)
        sum = sum * x + Number{double(i) * c[i]};
    return sum;
}

double Step(double value, double slope, double fMultiplicity)
{
    return -(fMultiplicity / slope * value);
}

Complex Step(Complex value, Complex slope, double fMultiplicity)
{
    return value * -fMultiplicity / slope;
}

double Size(double x)
{
    return std::abs(x);
}

double Size(Complex z)
{
    return SquaredMagnitude(z);
}

// The multiplicity lengthens the step: for the coefficients 1, -2, 1 at x = 3, value and slope are
// both 4, so multiplicity 2 steps by -2, straight onto the double root 1.
template <class Number>
Number Polish(Polynomial c, Number x, uint32_t nMultiplicity, uint32_t nSteps)
{
    Number value = Value(c, x);
    for (; nSteps > 0 && value != Number{}; --nSteps)
    {
        const Number slope = Slope(c, x);
        // A zero slope gives no direction and would be divided by; the estimate reached so far
        // stands.
        if (slope == Number{})
            break;
        const Number step = Step(value, slope, nMultiplicity);
        const Number next = Value(c, x + step);
        if (!(Size(next) < Size(value))) // Also refuses a step that has overflowed into NaN.
            break;
        x = x + step;
        value = next;
        if (Size(step) * FUTILE_STEP < Size(value))
            break;
    }
    return x;
}

} // namespace

double PolishRoot(Polynomial polynomial, double x, uint32_t nMultiplicity, uint32_t nSteps)
{
    return Polish(polynomial, x, nMultiplicity, nSteps);
}

Complex PolishRoot(Polynomial polynomial, Complex z, uint32_t nMultiplicity, uint32_t nSteps)
{
    return Polish(polynomial, z, nMultiplicity, nSteps);
}

} // namespace km
