/*
 * Checks designs against coefficients and roots worked out by hand, down to the order in which
 * sections, zeros and poles are listed. The same design is read as sections, gains, overall
 * polynomials and roots, and PairRoots is tested on its own.
 */
#include "filters/core/IIRDesign.h"

#include "filters/core/RootPairing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace km
{
namespace
{

using enum IIRCharacteristic;
using enum IIRFilterType;
using Values = std::vector<double>;

void ExpectNear(std::span<const double> actual, const Values& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-14) << "at " << i;
}

TEST(IIRDesign, GivesEveryFormOfAHalfBandFilterAndForgetsTheDesignBefore)
{
    CIIRDesign design;
    ASSERT_TRUE(design.Design(ChebyshevI, 5, 10, 1000, BandStop, 20, 1));

    // 1 / ((s² + s + 1)(s + 1)) with s = (z - 1) / (z + 1).
    ASSERT_TRUE(design.Design(Butterworth, 3, 250, 1000, LowPass, 0, 0));
    // tan(pi / 4) is 1, so the prototype is not scaled. Its quadratic part becomes (z + 1)² / (3z²
    // + 1), the linear one (z + 1) / (2z).
    const double third = 1.0 / 3;
    ExpectNear(design.CascadeSections(), {third, 2 * third, third, 1, 0, third, 0.5, 0.5, 0, 1, 0, 0});
    ExpectNear(design.SectionsWithGain(), {third, 1, 2, 1, 1, 0, third, 0.5, 1, 1, 0, 1, 0, 0});
    ExpectNear(design.SectionGains(), {third, 0.5});
    ExpectNear(design.Numerator().overall, {1.0 / 6, 0.5, 0.5, 1.0 / 6});
    ExpectNear(design.Denominator().overall, {1, 0, third, 0});
    ExpectNear(design.Numerator().realParts, {-1, -1, -1});

    // Below a quarter of the sample rate a1 is negative, and the lower pole leads.
    ASSERT_TRUE(design.Design(Butterworth, 2, 125, 1000, HighPass, 0, 0));
    ExpectNear(design.Numerator().sections, {1, -2, 1});
    // The denominator is z² - (2√2 / 3)z + 1/3: the squares of the two parts, 2/9 and 1/9, add up
    // to 1/3.
    ExpectNear(design.Denominator().realParts, {std::sqrt(2.0) / 3, std::sqrt(2.0) / 3});
    ExpectNear(design.Denominator().imaginaryParts, {-third, third});
}

TEST(IIRDesign, GivesTheSharperSectionOfABandPassTheNearerZeros)
{
    for (const auto& [fCutoff, fZero] : {std::pair(50.0, 1.0), std::pair(400.0, -1.0)})
    {
        CIIRDesign design;
        ASSERT_TRUE(design.Design(Butterworth, 3, fCutoff, 1000, BandPass, 50, 0));
        ExpectNear(design.Numerator().sections, {1, -2 * fZero, 1, 1, 2 * fZero, 1, 1, 0, -1});
        ExpectNear(design.Numerator().realParts, {fZero, fZero, -fZero, -fZero, 1, -1});
        // Roots come two to a section, so 0 and 2 lead the first two sections. The larger pole
        // lies closer to the unit circle and makes the sharper section.
        EXPECT_GT(Magnitude(design.Denominator().roots[0]), Magnitude(design.Denominator().roots[2]));
        EXPECT_EQ(design.SectionGains()[0], design.SectionGains()[1]);
        EXPECT_EQ(design.Denominator().overall.size(), 7u);
    }
}

TEST(IIRDesign, PutsAllZerosOfABandStopAtItsCentre)
{
    // tan(15°) · tan(60°) = tan²(w / 2)
    const double fTanSquared = (2 - std::sqrt(3.0)) * std::sqrt(3.0);
    // At 360 samples per second hertz are degrees, so the edges are 30° and 120°, and the cosine
    // comes to about 0.366.
    const double fCos = (1 - fTanSquared) / (1 + fTanSquared);
    const double fSin = std::sqrt(1 - fCos * fCos);

    CIIRDesign design;
    ASSERT_TRUE(design.Design(ChebyshevI, 3, 30, 360, BandStop, 90, 1));
    ExpectNear(design.Numerator().realParts, Values(6, fCos));
    ExpectNear(design.Numerator().imaginaryParts, {fSin, -fSin, fSin, -fSin, -fSin, fSin});
}

TEST(RootPairing, FindsThePairsInEveryOrderEvenWhenTheyAreInexact)
{
    const std::array<Complex, 4> paired{{{0.6, 0.7}, {0.6 + 1e-10, -0.7}, {0.1, 0.2}, {0.1, -0.2 + 1e-6}}};
    std::array<size_t, 4> order{0, 1, 2, 3};
    // Starting from the sorted order, next_permutation visits all 24 arrangements before it
    // reports false.
    do
    {
        EXPECT_EQ(PairRoots({paired[order[0]], paired[order[1]], paired[order[2]], paired[order[3]]}),
                  paired);
    } while (std::ranges::next_permutation(order).found);

    // 0.1 and 0.101 are too far apart to pair, so the input comes back unchanged although the
    // other two match exactly.
    const std::array<Complex, 4> unpaired{{{0.1, -0.2}, {0.6, 0.7}, {0.101, 0.2}, {0.6, -0.7}}};
    EXPECT_EQ(PairRoots(unpaired), unpaired);
}

} // namespace
} // namespace km
