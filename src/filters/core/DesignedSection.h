#pragma once

#include "filters/core/Complex.h"

#include <array>
#include <cstddef>

namespace km
{

using RootPair = std::array<Complex, 2>;

/// 1 + c1/z + c2/z² together with its roots. One of degree 1 has c2 = 0 and only its first root counts.
struct SectionPolynomial
{
    std::array<double, 3> coefficients;
    RootPair roots;
    size_t nDegree = 2;

    static constexpr SectionPolynomial Linear(double c1) { return {{1.0, c1, 0.0}, {Complex{-c1, 0.0}}, 1}; }

    /// Of two complex roots, the first has an imaginary part of the sign of `c1`.
    static SectionPolynomial Quadratic(double c1, double c2)
    {
        const Complex r = Sqrt({c1 * c1 - c2 * 4.0, c1 * 0.0});
        return {{1.0, c1, c2},
                {Complex{(r.re - c1) * 0.5, r.im * 0.5}, Complex{(-r.re - c1) * 0.5, -r.im * 0.5}}};
    }

    /// The roots are both real, or conjugates.
    static constexpr SectionPolynomial WithRoots(Complex u, Complex w)
    {
        return {{1.0, -(u.re + w.re), (u * w).re}, {u, w}};
    }
};

constexpr Complex AT_DC{1.0, 0.0};
constexpr Complex AT_NYQUIST{-1.0, 0.0};
constexpr SectionPolynomial TWO_ZEROS_AT_DC = SectionPolynomial::WithRoots(AT_DC, AT_DC);
constexpr SectionPolynomial TWO_ZEROS_AT_NYQUIST = SectionPolynomial::WithRoots(AT_NYQUIST, AT_NYQUIST);

/// One section of a digital filter: fGain · numerator / denominator.
struct DesignedSection
{
    double fGain;
    SectionPolynomial numerator;
    SectionPolynomial denominator;
};

} // namespace km
