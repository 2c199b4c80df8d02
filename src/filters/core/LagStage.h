#pragma once

#include <cmath>
#include <optional>

namespace km
{

/// The corner frequency of a lag, prewarped for the bilinear transform. Nothing when it is not above 0: the
/// lag is then too short for the sample rate, and its filter would diverge.
inline std::optional<double> PrewarpedCorner(double fT, double fSampleRate)
{
    const double w = std::tan(1.0 / (fT * fSampleRate * 2.0));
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
