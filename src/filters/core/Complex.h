#pragma once

namespace km
{

/// A complex number whose operations round the same way with every compiler and library.
struct Complex
{
    double re = 0.0;
    double im = 0.0;

    friend constexpr bool operator==(const Complex&, const Complex&) = default;
};

constexpr Complex operator-(Complex z)
{
    return {-z.re, -z.im};
}

constexpr Complex operator+(Complex a, Complex b)
{
    return {a.re + b.re, a.im + b.im};
}

constexpr Complex operator-(Complex a, Complex b)
{
    return {a.re - b.re, a.im - b.im};
}

constexpr Complex operator*(Complex a, Complex b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

constexpr Complex operator*(Complex z, double f)
{
    return {z.re * f, z.im * f};
}

constexpr Complex Conjugate(Complex z)
{
    return {z.re, -z.im};
}

constexpr double SquaredMagnitude(Complex z)
{
    return z.re * z.re + z.im * z.im;
}

/// Scaled so that no step overflows needlessly. Division by 0 gives NaN in both parts.
Complex operator/(Complex x, Complex y);

/// Neither overflows nor underflows in between.
double Magnitude(Complex z);
double Argument(Complex z);
Complex Polar(double fMagnitude, double fArgument);

/// The principal root. On the negative real axis the sign of the imaginary zero chooses the side.
Complex Sqrt(Complex z);

} // namespace km
