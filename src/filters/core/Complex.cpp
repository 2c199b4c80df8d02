#include "filters/core/Complex.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace km
{
namespace
{

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr Complex UNDEFINED{NOT_A_NUMBER, NOT_A_NUMBER};

bool HasNaN(Complex z)
{
    return std::isnan(z.re) || std::isnan(z.im);
}

Complex Quotient(Complex numerator, double d)
{
    return std::isnan(d) || d == 0.0 ? UNDEFINED : numerator * (1.0 / d);
}

} // namespace

Complex operator/(Complex x, Complex y)
{
    if (HasNaN(y) || y == Complex{})
        return UNDEFINED;
    if (std::abs(y.re) > std::abs(y.im))
    {
        const double t = y.im / y.re;
        return Quotient({t * x.im + x.re, x.im - t * x.re}, t * y.im + y.re);
    }
    const double t = y.re / y.im;
    return Quotient({t * x.re + x.im, t * x.im - x.re}, t * y.re + y.im);
}

double Magnitude(Complex z)
{
    if (std::isinf(z.re) || std::isinf(z.im))
        return INF;
    if (HasNaN(z))
        return NOT_A_NUMBER;

    const double a = std::max(std::abs(z.re), std::abs(z.im));
    const double c = std::min(std::abs(z.re), std::abs(z.im));
    const auto scaled = [&] { return std::sqrt(a / c + c / a) * std::sqrt(c) * std::sqrt(a); };
    if (a >= 0.5 * std::sqrt(DBL_MAX))
        return c <= 1.0 ? a : scaled();
    if (c > std::sqrt(DBL_MIN))
        return std::sqrt(c * c + a * a);
    // Beside a much larger part a tiny one counts for nothing, and the ratio of the two could overflow.
    return c == 0.0 || a >= 1.0 || std::isinf(a / c) ? a : scaled();
}

double Argument(Complex z)
{
    return std::atan2(z.im, z.re);
}

Complex Polar(double fMagnitude, double fArgument)
{
    return {fMagnitude * std::cos(fArgument), fMagnitude * std::sin(fArgument)};
}

Complex Sqrt(Complex z)
{
    if (std::isinf(z.im))
        return {INF, z.im};
    if (z.re == INF)
        return {INF, std::isnan(z.im) ? z.im : std::copysign(0.0, z.im)};
    if (z.re == -INF)
        return std::isnan(z.im) ? Complex{NOT_A_NUMBER, INF} : Complex{0.0, z.im < 0.0 ? -INF : INF};
    if (HasNaN(z))
        return UNDEFINED;
    return Polar(std::sqrt(Magnitude(z)), Argument(z) * 0.5);
}

} // namespace km
