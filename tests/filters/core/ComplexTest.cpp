/*
 * Checks the complex arithmetic at the edges of double, and the sort of complex values on the
 * runtime's memory. The arithmetic tests compare each part through one helper, which takes a NaN
 * as equal to a NaN. The sort tests build lists whose right order is known beforehand, and then
 * see that neither NaN nor a refused allocation costs a value.
 */
#include "filters/core/Complex.h"
#include "filters/core/ComplexSort.h"

#include "filters/core/GrowArray.h"
#include "support/OnRuntimeMemory.h"

#include <cmath>
#include <random>
#include <vector>

namespace km
{
namespace
{

constexpr double INF = INFINITY;

/// Within rounding, and NaN like NaN.
void ExpectSame(Complex actual, Complex expected)
{
    for (const auto part : {&Complex::re, &Complex::im})
    {
        if (std::isnan(expected.*part))
            EXPECT_TRUE(std::isnan(actual.*part));
        else
            EXPECT_DOUBLE_EQ(actual.*part, expected.*part);
    }
}

TEST(Complex, MagnitudeAndDivisionHoldAtEveryScale)
{
    // At 1e-300 and 1e300 the squares of the parts leave the range of double, so a plain root of a
    // sum of squares would give 0 or infinity here.
    for (const double f : {1e-300, 1e-160, 1.0, 1e160, 1e300})
    {
        SCOPED_TRACE(f);
        EXPECT_DOUBLE_EQ(Magnitude({3 * f, -4 * f}), 5 * f);
        EXPECT_DOUBLE_EQ(Magnitude({1e-320, f}), f);
        // The larger part of the divisor is the imaginary one here and the real one on the next
        // line.
        ExpectSame(Complex{-5, 10} * f / (Complex{3, 4} * f), {1, 2});
        ExpectSame(Complex{10, 5} * f / (Complex{4, -3} * f), {1, 2});
    }
    EXPECT_EQ(Magnitude({}), 0);
    EXPECT_EQ(Magnitude({NAN, -INF}), INF);
    EXPECT_TRUE(std::isnan(Magnitude({0, NAN})));
    for (const Complex divisor : {Complex{}, {NAN, 1}, {INF, INF}})
        ExpectSame(Complex{1, 1} / divisor, {NAN, NAN});
}

TEST(Complex, SqrtIsThePrincipalRoot)
{
    // About 1.2e-16, not 0: the root of -4 is expected with the rounding residue of a cosine at pi
    // / 2 as its real part.
    const double fResidue = 2 * std::cos(M_PI / 2);
    // The sign of a zero imaginary part picks the side of the cut: -4 + 0i gives +2i, and -4 - 0i
    // gives -2i.
    const Complex cases[][2] = {
        {{3, -4}, {2, -1}},        {{-4, 0.0}, {fResidue, 2}}, {{-4, -0.0}, {fResidue, -2}},
        {{0, 0}, {0, 0}},          {{NAN, -INF}, {INF, -INF}}, {{INF, 1}, {INF, 0}},
        {{INF, NAN}, {INF, NAN}},  {{-INF, -1}, {0, -INF}},    {{-INF, 1}, {0, INF}},
        {{-INF, NAN}, {NAN, INF}}, {{1, NAN}, {NAN, NAN}},
    };
    for (const auto& [z, root] : cases)
    {
        SCOPED_TRACE(testing::Message() << z.re << ", " << z.im);
        ExpectSame(Sqrt(z), root);
    }
}

using ComplexSort = OnRuntimeMemory;

TEST_F(ComplexSort, OrdersByRealThenImaginaryPart)
{
    std::mt19937 random;
    for (const int nCount : {0, 1, 2, 3, 16, 17, 18, 100, 500})
    {
        for (const int nCopies : {1, 7, 500})
        {
            std::vector<Complex> sorted;
            // Built in sorted order: with 7 copies, i = 30 falls into group 4, which is {1 - 5, 1
            // - 1} = {-4, 0}. With 500 copies all values are equal.
            for (int i = 0; i < nCount; ++i)
                sorted.push_back({i / nCopies / 3 - 5.0, i / nCopies % 3 - 1.0});
            std::vector shuffled = sorted;
            std::ranges::shuffle(shuffled, random);
            for (auto values : {sorted, {sorted.rbegin(), sorted.rend()}, shuffled})
            {
                SortComplex(values);
                EXPECT_EQ(values, sorted) << nCount << " values, " << nCopies << " of each";
            }
        }
    }
}

TEST_F(ComplexSort, LosesNoValueToNaNOrToALackOfMemory)
{
    std::vector<Complex> values;
    // Every third real part is NaN, while the imaginary part numbers the value, so that each can
    // be found again wherever the sort puts it.
    for (int i = 0; i < 100; ++i)
        values.push_back({i % 3 ? -i : NAN, double(i)});
    SortComplex(values);
    runtime.allocator.FailFrom();
    EXPECT_THROW(SortComplex(values), CNoMemoryException);

    // Run after the sort that threw, so a value lost or doubled by either sort would show. No
    // order is demanded.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(std::ranges::count(values, i, &Complex::im), 1);
}

} // namespace
} // namespace km
