/*
 * Compares the magnitude of designed filters with the textbook formula over many orders, ripples
 * and band edges. Sweep lists the specifications, LargestError designs and probes each one, and
 * the worst deviation meets a single tolerance. For a probe x, Images finds where the filter
 * should answer like its prototype, Response evaluates the sections there and ClosedForm gives the
 * value to expect.
 */
#include "filters/core/IIRDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace km
{
namespace
{

using enum IIRCharacteristic;
using enum IIRFilterType;
using Real = long double;
constexpr Real PI = std::numbers::pi_v<Real>;

/// Frequencies are fractions of the sample rate. A ripple of 0 stands for Butterworth.
struct Specification
{
    IIRFilterType eType;
    uint32_t nOrder;
    double fRipple;
    double fCutoff;
    double fBandwidth;
};

std::ostream& operator<<(std::ostream& out, const Specification& spec)
{
    return out << "type " << uint32_t(spec.eType) << ", order " << spec.nOrder << ", ripple " << spec.fRipple
               << ", cutoff " << spec.fCutoff << ", bandwidth " << spec.fBandwidth;
}

/// The magnitude of the prototype at x times its cutoff.
Real ClosedForm(const Specification& spec, Real x)
{
    if (spec.fRipple == 0)
        return 1 / std::sqrt(1 + std::pow(x, 2 * spec.nOrder));
    // acos is only defined up to 1, so the Chebyshev polynomial switches to cosh beyond the edge.
    // At x = 1 it is 1, and a ripple of 6 dB gives 10^(-0.3), about 0.501.
    const Real t = x <= 1 ? std::cos(spec.nOrder * std::acos(x)) : std::cosh(spec.nOrder * std::acosh(x));
    return 1 / std::sqrt(1 + (std::pow(Real(10), Real(spec.fRipple) / 10) - 1) * t * t);
}

/// The values of tan(pi * f) at which the filter answers as its prototype does at x.
std::vector<Real> Images(const Specification& spec, Real x)
{
    // The reciprocal swaps pass band and stop band, so x must not be 0.
    if (spec.eType == HighPass || spec.eType == BandStop)
        x = 1 / x;
    const Real lower = std::tan(PI * spec.fCutoff);
    if (!IsBand(spec.eType))
        return {x * lower};
    const Real upper = std::tan(PI * (Real(spec.fCutoff) + spec.fBandwidth));
    const Real half = x * (upper - lower) / 2;
    // Solves t² - 2 * half * t - lower * upper = 0. The other root is negative and belongs to -x;
    // its size follows from the product of the roots, which avoids subtracting nearly equal
    // numbers. For a band pass at x = 1 the results are upper and lower.
    const Real above = half + std::sqrt(half * half + lower * upper);
    return {above, lower * upper / above};
}

/// The magnitude of a cascade where tan(pi * f) = t. Each section is taken back through the bilinear
/// transform, because the sums that cancel near z = 1 are then exact even where `Real` is only a double.
Real Response(std::span<const double> sections, Real t)
{
    // With z = (1 + jt) / (1 - jt) this is |c0 z² + c1 z + c2|² times a factor that numerator and
    // denominator share, so it drops out of the quotient.
    const auto power = [t](const double* c) {
        const Real re = (Real(c[0]) + c[1] + c[2]) - (Real(c[0]) - c[1] + c[2]) * t * t;
        const Real im = 2 * (Real(c[0]) - c[2]) * t;
        return re * re + im * im;
    };
    Real product = 1;
    for (size_t i = 0; i < sections.size(); i += 6)
        product *= power(&sections[i]) / power(&sections[i + 3]);
    return std::sqrt(product);
}

Real LargestError(const Specification& spec, int nProbes)
{
    constexpr double SAMPLE_RATE = 1000;
    CIIRDesign design;
    EXPECT_TRUE(design.Design(spec.fRipple == 0 ? Butterworth : ChebyshevI, spec.nOrder,
                              spec.fCutoff * SAMPLE_RATE, SAMPLE_RATE, spec.eType,
                              spec.fBandwidth * SAMPLE_RATE, spec.fRipple))
        << spec;

    Real largest = 0;
    for (int i = 0; i < nProbes; ++i)
    {
        // Like the ripples, the probes crowd towards the edge.
        const Real inside = std::cos(PI / 2 * i / nProbes);
        for (const Real x : {inside, 1 / inside})
        {
            for (const Real t : Images(spec, x))
            {
                const Real error = std::abs(Response(design.CascadeSections(), t) - ClosedForm(spec, x));
                // std::max(largest, NaN) would keep largest and hide the failure, so a NaN becomes
                // infinity, which no later probe can lower.
                largest = std::isnan(error) ? INFINITY : std::max(largest, error);
            }
        }
    }
    return largest;
}

struct Grid
{
    std::vector<double> ripples;
    int nFrequencySteps;
    int nProbesPerOrder;
};

std::vector<Specification> Specifications(const Grid& grid, double fLowest)
{
    constexpr double HIGHEST = 0.49;
    // Geometric steps from fLowest to fHighest inclusive: with 2 steps, 1e-5 to 0.49 passes
    // through about 0.0022.
    const auto between = [&](double fHighest, int nStep) {
        return fLowest * std::pow(fHighest / fLowest, double(nStep) / grid.nFrequencySteps);
    };

    std::vector<Specification> all;
    const auto add = [&](IIRFilterType eType, double fCutoff, double fBandwidth) {
        // A band filter has twice the order of its prototype, so 10 reaches the same degree as 20.
        for (uint32_t nOrder = 1; nOrder <= (IsBand(eType) ? 10 : 20); ++nOrder)
        {
            for (const double fRipple : grid.ripples)
                all.push_back({eType, nOrder, fRipple, fCutoff, fBandwidth});
        }
    };
    for (int i = 0; i <= grid.nFrequencySteps; ++i)
    {
        add(LowPass, between(HIGHEST, i), 0);
        add(HighPass, between(HIGHEST, i), 0);
        // Leaves at least fLowest for the bandwidth, so that the upper band edge can stay within
        // 0.49.
        const double fCutoff = between(HIGHEST - fLowest, i);
        for (int k = 0; k <= grid.nFrequencySteps; ++k)
        {
            add(BandPass, fCutoff, between(HIGHEST - fCutoff, k));
            add(BandStop, fCutoff, between(HIGHEST - fCutoff, k));
        }
    }
    return all;
}

void Sweep(const Grid& grid, double fLowest, double fTolerance)
{
    Real worstError = 0;
    Specification worst{};
    for (const Specification& spec : Specifications(grid, fLowest))
    {
        const Real error = LargestError(spec, grid.nProbesPerOrder * int(spec.nOrder));
        if (error > worstError)
        {
            worstError = error;
            worst = spec;
        }
    }
    EXPECT_LE(worstError, fTolerance) << worst;
    std::cout << "From " << fLowest << " of the sample rate: off by " << worstError << " at " << worst
              << '\n';
}

TEST(IIRDesignAccuracy, FollowsTheClosedForm)
{
    const Grid grid{{0, 0.01, 1, 6}, 2, 3};
    // Poles crowd towards z = 1 as the cutoff falls, where rounding costs more, hence the looser
    // limit here.
    Sweep(grid, 1e-5, 2e-5);
    Sweep(grid, 1e-4, 1e-6);
}

// Slow: run it with --gtest_also_run_disabled_tests after a change to the design's arithmetic.
TEST(IIRDesignAccuracy, DISABLED_FollowsTheClosedFormOnADenseGrid)
{
    const Grid grid{{0, 0.01, 0.1, 0.5, 1, 2, 3, 4, 5, 6}, 16, 12};
    Sweep(grid, 1e-5, 2e-5);
    Sweep(grid, 1e-4, 1e-6);
}

} // namespace
} // namespace km
