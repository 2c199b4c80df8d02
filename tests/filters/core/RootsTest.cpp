/*
 * Checks a solver for real polynomials against known roots, random ones and inputs that it must
 * refuse. Coefficients are listed from the constant term up, so {3, 2} is 3 + 2x. RootsOf wraps
 * FindRoots with one tolerance for negligible coefficients, and PolishRoot is checked by the exact
 * result of single Newton steps.
 */
#include "filters/core/Roots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace km
{
namespace
{

using Coefficients = std::vector<double>;
using Roots = std::vector<Complex>;

Roots RootsOf(const Coefficients& coefficients, bool bMerge = false)
{
    // NaN in every slot shows up a root that is counted but never written.
    Roots roots(4, {NAN, NAN});
    uint32_t nCount = 0;
    EXPECT_EQ(FindRoots(coefficients, 1e-12, bMerge, roots, nCount), RootStatus::Done);
    roots.resize(nCount);
    return roots;
}

TEST(Roots, EveryFormulaGivesItsRootsInItsOrder)
{
    const double h = std::sqrt(3.0) / 2;
    const struct
    {
        const char* pName;
        Coefficients coefficients;
        Roots roots;
    } cases[] = {
        {"empty", {}, {}},
        {"all negligible", {1e-13, 0, -1e-12}, {}},
        {"linear", {3, 2, 1e-13, 0, 0}, {{-1.5}}},
        {"real pair", {2, -3, 1}, {{2}, {1}}},
        {"complex pair", {1, 0, 1}, {{0, 1}, {0, -1}}},
        {"second root cancels", {1, -2e8, 1}, {{2e8}, {5e-9}}},
        {"first root cancels", {1, 2e8, 1}, {{-5e-9}, {-2e8}}},
        {"one real of three", {-1, 0, 0, 1}, {{1}, {-0.5, h}, {-0.5, -h}}},
        {"three real", {-6, 11, -6, 1}, {{3}, {2}, {1}}},
        {"double", {2, -3, 0, 1}, {{1}, {1}, {-2}}},
        {"triple", {-8, 12, -6, 1}, {{2}, {2}, {2}}},
        {"tiny, not double", {-1, 0, 0, 1e30}, {{1e-10}, {-0.5e-10, h * 1e-10}, {-0.5e-10, -h * 1e-10}}},
        {"one far out", {2e9, 2 - 3e9, 1e9 - 3, 1}, {{2}, {1}, {-1e9}}},
        {"one not far enough", {2e13, 2e4 - 3e11, 1e9 - 300, 1}, {{200}, {100}, {-1e9}}},
        {"biquadratic", {4, 0, -5, 0, 1}, {{2}, {1}, {-2}, {-1}}},
        {"shifted biquadratic", {5, -4, 6, -4, 1}, {{2, 1}, {2, -1}, {0, -1}, {0, 1}}},
        {"resolvent", {-36, 60, -25, 0, 1}, {{2}, {1}, {-6}, {3}}},
        {"zero comes last", {0, -6, 11, -6, 1}, {{3}, {2}, {1}, {0}}},
        {"only zeros", {0, 1e-13, 1}, {{0}, {0}}},
    };
    for (const auto& [pName, coefficients, expected] : cases)
    {
        const Roots roots = RootsOf(coefficients);
        EXPECT_EQ(roots.size(), expected.size()) << pName;
        for (size_t i = 0; i < std::min(roots.size(), expected.size()); ++i)
        {
            // The bound is relative, so a root expected at 0 must be exactly 0.
            EXPECT_LE(Magnitude(roots[i] - expected[i]), 1e-13 * Magnitude(expected[i]))
                << pName << ": " << roots[i].re << ", " << roots[i].im;
        }
    }
}

TEST(Roots, RecoversTheRootsThatAPolynomialWasMadeOf)
{
    // The default seed repeats the same rounds on each run, so the number in a failure message
    // leads back to its polynomial.
    std::mt19937 random;
    const auto draw = [&] { return std::uniform_real_distribution(-2.0, 2.0)(random); };
    for (size_t nRound = 0; nRound < 3000; ++nRound)
    {
        const size_t nDegree = 2 + nRound % 3;
        std::vector<std::complex<double>> expected;
        while (expected.size() < nDegree)
        {
            expected.emplace_back(draw());
            if (expected.size() < nDegree && draw() > 0)
            {
                expected.back().imag(draw());
                expected.push_back(std::conj(expected.back()));
            }
        }
        std::vector<std::complex<double>> product{draw()};
        for (const auto root : expected)
        {
            // Multiplies by (x - root): everything moves up one power, then each place loses root
            // times the coefficient above it, which a rising i has not changed yet. {c} and root 2
            // give {0, c}, then {-2c, c}.
            product.insert(product.begin(), 0.0);
            for (size_t i = 0; i + 1 < product.size(); ++i)
                product[i] -= root * product[i + 1];
        }
        // Complex roots come in conjugate pairs, so the imaginary parts cancel up to rounding and
        // can be dropped.
        Coefficients coefficients;
        for (const auto c : product)
            coefficients.push_back(c.real());

        const Roots roots = RootsOf(coefficients);
        for (const auto root : expected)
        {
            const auto isNear = [&](Complex z) { return std::abs(std::complex(z.re, z.im) - root) < 1e-8; };
            ASSERT_EQ(std::ranges::count_if(roots, isNear), 1) << root << " in round " << nRound;
        }
    }
}

TEST(Roots, MergingSortsAndDropsDuplicates)
{
    // x(x - 1)²(x + 2) has 1 twice and keeps it once. The order is by real part, then by imaginary
    // part, as the next case shows.
    EXPECT_EQ(RootsOf({0, 2, -3, 0, 1}, true), (Roots{{-2}, {0}, {1}}));
    EXPECT_EQ(RootsOf({0, 0, 1, 0, 1}, true), (Roots{{0, -1}, {0}, {0, 1}}));
}

TEST(Roots, RefusesADegreeBeyondTheFormulasOrTheRoom)
{
    Roots roots(5);
    uint32_t nCount = 0;
    // Six coefficients mean degree 5, too high for the formulas though there is room for 5 roots;
    // the next polynomial has degree 4 but room for only 3.
    EXPECT_EQ(FindRoots(Coefficients(6, 1), 0, false, roots, nCount), RootStatus::DegreeTooHigh);
    EXPECT_EQ(FindRoots(Coefficients{0, 0, 0, 1, 1}, 0, false, std::span(roots).first(3), nCount),
              RootStatus::DegreeTooHigh);
}

TEST(Roots, PolishingHeedsMultiplicityAndLimitAndNeverMakesThingsWorse)
{
    const Coefficients square{1, -2, 1};
    // A plain Newton step on (x - 1)² halves the distance to 1: 5, 3, 2. Multiplicity 2 doubles
    // the step and lands on 1 at once.
    EXPECT_EQ(PolishRoot(square, 5.0, 1, 2), 2.0);
    EXPECT_EQ(PolishRoot(square, 5.0, 2, 1), 1.0);
    EXPECT_EQ(PolishRoot(square, Complex{1, 4}, 2, 1), Complex{1});
    // x² + 1 has no real root. At 0 the slope is 0, from 0.1 the step lands near -4.95 where the
    // value is larger, and from 1e-320 it overflows, so x is kept.
    for (const double x : {0.0, 0.1, 1e-320})
        EXPECT_EQ(PolishRoot(Coefficients{1, 0, 1}, x), x);
}

} // namespace
} // namespace km
