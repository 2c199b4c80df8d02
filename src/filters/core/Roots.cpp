/*
 * Solves polynomials whose coefficients stand in ascending order, `u[0]` being the constant term.
 * `FindRoots` strips negligible coefficients from both ends, and `Solve` picks the formula by the
 * number of roots left. The formulas lean on each other: a quartic may go through a cubic
 * resolvent, and a cubic with a tiny leading coefficient may call `FindRoots` again for its
 * quadratic part. That recursion ends there, because the tolerance it passes drops the cubic term.
 */
#include "filters/core/Roots.h"

#include "filters/core/ComplexSort.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

// Each formula solves `u`, the coefficients that count, and polishes against `whole`, which has them all.

namespace km
{
namespace
{

template <size_t N>
using Roots = std::array<Complex, N>;

constexpr size_t MAX_DEGREE = 4;
constexpr double THIRD = 0.3333333333333333;
constexpr double SQRT_3 = 1.732050807568877;
constexpr double HALF_SQRT_3 = 0.8660254037844385;

Roots<2> SolveQuadratic(Polynomial u, Polynomial whole)
{
    constexpr double CANCELLATION = 1e-5;

    const double fRatio = u[1] / u[2];
    const double fDiscriminant = fRatio * fRatio * 0.25 - u[0] / u[2];
    const double h = fRatio * -0.5;
    const double s = std::sqrt(std::abs(fDiscriminant));
    if (fDiscriminant < 0.0)
        return {{{h, s}, {h, -s}}};

    Roots<2> roots{{{s + h}, {h - s}}};
    // When |h| and s nearly agree, the root that subtracts them has lost its leading digits, so it
    // alone is polished. For x² - 1000000x + 1, h is 500000 and h - s about 1e-6, far below the
    // limit of 5.
    if (std::abs(std::abs(h) - s) <= (std::abs(h) + s) * CANCELLATION * 0.5)
    {
        Complex& smaller = roots[h < 0.0 ? 0 : 1];
        smaller = PolishRoot(whole, smaller);
    }
    return roots;
}

/// t³ + 3pt + 2q with x = t + f. The discriminant g = p³ + q² is positive when only one root is real.
struct DepressedCubic
{
    double p, q, f, g;
};

double CubeRoot(double y)
{
    // `std::pow` gives NaN for a negative base with a fractional exponent, so the sign is taken
    // out first.
    return y >= 0.0 ? std::pow(y, THIRD) : -std::pow(-y, THIRD);
}

Roots<3> SolveByCardano(const DepressedCubic& cubic, Polynomial whole)
{
    const auto [p, q, f, g] = cubic;
    const double a = CubeRoot(std::sqrt(g) - q);
    const double b = CubeRoot(-q - std::sqrt(g));
    // One complex root is polished and then mirrored, which keeps the pair exactly conjugate. For
    // x³ - 1, p = 0, q = -0.5 and g = 0.25 give a = 1 and b = 0, hence the roots 1 and -0.5 ±
    // 0.866i.
    const Complex z = PolishRoot(whole, Complex{f - (a + b) * 0.5, (a - b) * HALF_SQRT_3});
    return {{{PolishRoot(whole, a + b + f)}, z, Conjugate(z)}};
}

// Gets three real roots from a third of one angle, the largest first. For x³ - 6x² + 11x - 6, p =
// -1/3, q = 0 and f = 2 give r = 0.577 and an angle of π/6, hence 3, 2 and 1.
Roots<3> SolveByTrisection(const DepressedCubic& cubic, Polynomial whole)
{
    const auto [p, q, f, g] = cubic;
    const double r = std::sqrt(std::abs(p));
    // Rounding can push the quotient just past ±1, where `acos` would return NaN.
    const double fAngle = std::acos(std::clamp(-q / (r * r * r), -1.0, 1.0)) * THIRD;
    const double c = std::cos(fAngle);
    const double s = std::sin(fAngle) * SQRT_3;
    return {{{PolishRoot(whole, c * r * 2.0 + f)},
             {PolishRoot(whole, f - (c - s) * r)},
             {PolishRoot(whole, f - (s + c) * r)}}};
}

Roots<3> SolveDepressed(const DepressedCubic& cubic, Polynomial whole)
{
    constexpr double TRIPLE_ROOT = 1e-40;
    constexpr double DOUBLE_ROOT = 1e-50;

    const auto [p, q, f, g] = cubic;
    if (std::abs(p) <= TRIPLE_ROOT && std::abs(q) <= TRIPLE_ROOT)
    {
        const Complex x{PolishRoot(whole, f, 3)};
        return {x, x, x};
    }
    // At a double root q² = -p³. Where g is small only because both are, q / p can be anything.
    if (std::abs(g) <= DOUBLE_ROOT && q * q <= 2.0 * std::abs(p * p * p))
    {
        // (t - d)²(t + 2d) has p = -d² and q = d³, so -q / p is the double root d, and the other
        // is -2d. For x³ - 3x + 2 these are 1 and -2.
        const double t = -(q / p);
        const Complex x{PolishRoot(whole, t + f, 2)};
        return {x, x, {PolishRoot(whole, t * -2.0 + f)}};
    }
    return g > 0.0 ? SolveByCardano(cubic, whole) : SolveByTrisection(cubic, whole);
}

/// With a tiny leading coefficient one root lies far out, and the others are nearly those of the quadratic
/// that remains. Nothing if they turn out not to be that far apart.
std::optional<Roots<3>> SplitOffFarRoot(Polynomial u, Polynomial whole)
{
    constexpr uint32_t FAR_ROOT_STEPS = 30;
    constexpr double JUST_ABOVE_1 = 1.0000000000001;
    constexpr double SEPARATION = 1e-6;

    const double fFar = PolishRoot(whole, -(u[2] / u[3]), 1, FAR_ROOT_STEPS);
    Roots<3> roots{{{}, {}, {fFar}}};
    uint32_t nNear = 0;
    // A tolerance just above |u[3]| makes the cubic term count as 0. So at most two roots are
    // written, and the far root in the third slot stays.
    FindRoots(u, std::abs(u[3]) * JUST_ABOVE_1, false, roots, nNear);
    for (Complex& root : std::span(roots).first(nNear))
    {
        root = PolishRoot(whole, root);
        // Negated so that a NaN, which compares false with everything, is rejected too.
        if (!(SquaredMagnitude(root) < std::abs(fFar) * SEPARATION))
            return std::nullopt;
    }
    return roots;
}

Roots<3> SolveCubic(Polynomial u, Polynomial whole)
{
    constexpr double CANCELLATION = 1e14;
    constexpr double TINY_LEAD = 1e6;

    const double e = 1.0 / (u[3] * 3.0);
    const double q = ((u[2] * u[2] * e - u[1] * 1.5) * u[2] * e + u[0] * 1.5) * e;
    const double p = (u[1] - u[2] * u[2] * e) * e;
    double g = p * p * p + q * q;
    // Where q² is more than 1e14 times |g|, p³ and q² have cancelled and left g about two of the
    // sixteen digits that a double holds.
    if (q * q > std::abs(g) * CANCELLATION && std::abs(u[3]) * TINY_LEAD < std::abs(u[2]))
    {
        if (const auto roots = SplitOffFarRoot(u, whole))
            return *roots;
        // The discriminant again, multiplied out so that its largest terms need not cancel.
        const double fHigh = (u[0] * u[2] * 3.0 - u[1] * u[1] * 0.75) * u[2] * u[2] * e;
        g = ((fHigh - u[0] * u[1] * u[2] * 4.5 + u[1] * u[1] * u[1]) * e + u[0] * u[0] * 2.25) * e * e;
    }
    return SolveDepressed({p, q, -(u[2] * e), g}, whole);
}

/// y⁴ + gy² + h
Roots<4> SolveBiquadratic(double g, double h)
{
    // Solved as a quadratic in y². For y⁴ - 5y² + 4, w = 1.5 gives a = 2 and b = 1.
    const Complex w = Sqrt({g * g * 0.25 - h, 0.0});
    const Complex a = Sqrt({-g * 0.5 + w.re, w.im});
    const Complex b = Sqrt({-g * 0.5 - w.re, -w.im});
    return {a, b, -a, -b};
}

/// The square root of -z, free of rounding residue when z is real.
Complex SqrtOfNegated(Complex z)
{
    if (z.im != 0.0)
        return Sqrt(-z);
    return z.re <= 0.0 ? Complex{std::sqrt(-z.re), 0.0} : Complex{0.0, std::sqrt(z.re)};
}

/// y⁴ + gy² + fy + h
Roots<4> SolveByResolvent(double g, double f, double h)
{
    const std::array resolvent{f * f, g * g - h * 4.0, g * -2.0, 1.0};
    Roots<3> sigmas = SolveCubic(resolvent, resolvent);
    std::ranges::transform(sigmas, sigmas.begin(), SqrtOfNegated);
    auto [s1, s2, s3] = sigmas;
    // Each square root may have either sign, but their product must be -f, or the sums below would
    // solve the quartic with f negated. For y⁴ - 7y² + 6y, the resolvent's roots -1, -4 and -9
    // give 1, 2 and 3. Their product has the sign of f, so s1 becomes -1, and the result is 1, 0,
    // -3 and 2.
    if ((s1 * s2 * s3).re * f > 0.0)
        s1 = -s1;
    return {(s2 + s1 - s3) * -0.5, (s1 - s2 + s3) * -0.5, (s2 - s1 + s3) * -0.5, (-s1 - s2 - s3) * -0.5};
}

Roots<4> SolveQuartic(Polynomial u, Polynomial whole)
{
    constexpr double BIQUADRATIC = 1e-12;

    // x = y - s removes the cubic term.
    const double s = u[3] / (u[4] * 4.0);
    const double r = 1.0 / u[4];
    const double e = u[2] * r;
    const double f = s * s * s * 8.0 - e * s * 2.0 + u[1] * r;
    const double g = s * s * -6.0 + e;
    const double h = s * s * s * s * -3.0 + e * s * s - u[1] * r * s + r * u[0];

    const bool bBiquadratic = std::abs(f) <= BIQUADRATIC;
    Roots<4> roots = bBiquadratic ? SolveBiquadratic(g, h) : SolveByResolvent(g, f, h);
    for (Complex& root : roots)
    {
        // The shift must be undone before polishing, since `whole` is a polynomial in x.
        root.re -= s;
        if (!bBiquadratic)
            root = PolishRoot(whole, root);
    }
    return roots;
}

// `u` may run on into high coefficients that count as 0, so the size of `roots`, not that of `u`,
// tells the degree. With no roots wanted, nothing is written.
void Solve(Polynomial u, Polynomial whole, std::span<Complex> roots)
{
    if (roots.size() == 1)
        roots[0] = {-(1.0 / u[1]) * u[0]};
    else if (roots.size() == 2)
        std::ranges::copy(SolveQuadratic(u, whole), roots.begin());
    else if (roots.size() == 3)
        std::ranges::copy(SolveCubic(u, whole), roots.begin());
    else if (roots.size() == 4)
        std::ranges::copy(SolveQuartic(u, whole), roots.begin());
}

} // namespace

RootStatus FindRoots(Polynomial polynomial, double fTolerance, bool bMerge, std::span<Complex> roots,
                     uint32_t& nCount)
{
    const auto isZero = [&](size_t i) { return std::abs(polynomial[i]) <= fTolerance; };
    size_t nDegree = polynomial.empty() ? 0 : polynomial.size() - 1;
    while (nDegree > 0 && isZero(nDegree))
        --nDegree;
    if (nDegree > std::min(MAX_DEGREE, roots.size()))
        return RootStatus::DegreeTooHigh;
    size_t nZeros = 0;
    // Each low coefficient that counts as 0 stands for a root at 0. For {0, 0, -3, 1} with
    // tolerance 0, `u` begins at -3 and yields 3, and two zeros follow.
    while (nZeros < nDegree && isZero(nZeros))
        ++nZeros;

    roots = roots.first(nDegree);
    Solve(polynomial.subspan(nZeros), polynomial, roots.first(nDegree - nZeros));
    std::ranges::fill(roots.last(nZeros), Complex{});
    nCount = uint32_t(nDegree);
    if (bMerge)
    {
        SortComplex(roots);
        // `std::unique` compares neighbours only, hence the sort. Slots from `nCount` on are left
        // with unspecified values.
        nCount = uint32_t(std::unique(roots.begin(), roots.end()) - roots.begin());
    }
    return RootStatus::Done;
}

} // namespace km
