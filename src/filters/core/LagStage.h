#pragma once

#include <cmath>
#include <numbers>
#include <optional>

namespace km
{

/// The corner frequency of a lag, prewarped for the bilinear transform. Nothing when the lag is no longer
/// than 1 / (pi * fs): its corner then lies at or beyond the Nyquist frequency, where the tangent is
/// unbounded or negative (the filter would diverge) or, past its period, positive but for another corner.
inline std::optional<double> PrewarpedCorner(double fT, double fSampleRate)
{
    const double fHalfAngle = 1.0 / (fT * fSampleRate * 2.0);
    if (!(fHalfAngle < std::numbers::pi / 2))
        return std::nullopt;
    const double w = std::tan(fHalfAngle);
    return w > 0.0 ? std::optional(w) : std::nullopt;
}

/// The first-order lag y(t) = b * (u(t) + u(t-1)) - a1 * y(t-1).
struct LagStage
{
    LagStage() = default;
    LagStage(double fGain, double w) : b(fGain / (1.0 / w + 1.0)), a1((w - 1.0) / (w + 1.0)) {}

    double b = 0.0;
    double a1 = 0.0;
};

} // namespace km
