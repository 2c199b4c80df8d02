/*
 * Tries the three ways to split four roots into two pairs against a tolerance that widens from
 * pass to pass. The first split whose pairs are both conjugate wins, so a close match is found
 * before a loose one. `Ordered` then arranges that split.
 */
#include "filters/core/RootPairing.h"

#include <cmath>
#include <utility>

namespace km
{
namespace
{

constexpr double FIRST_TOLERANCE = 1e-12;
constexpr double TOLERANCE_STEP = 3.16227766016838; // half a decade
// Seventeen widenings lead to the last tolerance, 1e-12 · 10^8.5 or about 3.2e-4.
constexpr int PASSES = 18;

bool AreConjugates(Complex u, Complex w, double fTolerance)
{
    return std::abs(u.re - w.re) <= fTolerance && std::abs((w.im + u.im) * 0.5) <= fTolerance;
}

double DistanceToUnitCircle(Complex z)
{
    return std::abs(Magnitude(z) - 1.0);
}

std::array<Complex, 4> Ordered(std::array<Complex, 4> pairs)
{
    auto& [a, b, c, d] = pairs;
    // One root can stand for its pair, since conjugates have nearly the same magnitude.
    if (DistanceToUnitCircle(a) > DistanceToUnitCircle(c))
    {
        std::swap(a, c);
        std::swap(b, d);
    }
    if (a.im < b.im)
        std::swap(a, b);
    if (c.im < d.im)
        std::swap(c, d);
    return pairs;
}

} // namespace

std::array<Complex, 4> PairRoots(const std::array<Complex, 4>& roots)
{
    const auto& [r0, r1, r2, r3] = roots;
    const std::array<Complex, 4> pairings[] = {{r0, r1, r2, r3}, {r0, r2, r1, r3}, {r0, r3, r1, r2}};

    double fTolerance = FIRST_TOLERANCE;
    for (int nPass = 0; nPass < PASSES; ++nPass)
    {
        for (const auto& pairs : pairings)
        {
            if (AreConjugates(pairs[0], pairs[1], fTolerance) &&
                AreConjugates(pairs[2], pairs[3], fTolerance))
                return Ordered(pairs);
        }
        fTolerance *= TOLERANCE_STEP;
    }
    return roots;
}

} // namespace km
