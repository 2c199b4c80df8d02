/*
 * Models each filter as a pair of functions: spread expands one start value into a full set, and
 * start turns a set into a Channel that keeps its own history. DirectForm does the arithmetic for
 * the cascade and for one to three lags, while equal lags and the moving average have loops of
 * their own. In the sets of the recursive filters, past inputs come before past outputs.
 */
#pragma once

#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

// The filters as plainly as they can be written: one channel, one sample at a time. The order of their
// operations is binding, for the engines must give the same bits.

namespace km::reference
{

using Values = std::vector<double>;

/// A running channel: takes the next input and gives the next output.
using Channel = std::function<double(double)>;

struct Filter
{
    /// The set of start values that a single value stands for.
    std::function<Values(double)> spread;
    std::function<Channel(const Values& set)> start;
};

inline double Sum(const Values& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0);
}

inline Filter DirectForm(const Values& b, const Values& a)
{
    // At rest the output is v * Sum(b) / Sum(a), so Sum(a) must not be 0. With b = {1, 3, 3, 1}
    // and a = {6, 0, 2, 0} the quotient is 8 / 8, and the set is v six times.
    const auto spread = [=](double v) {
        Values set(b.size() - 1, v);
        set.insert(set.end(), a.size() - 1, v * (Sum(b) / Sum(a)));
        return set;
    };
    const auto start = [=](const Values& set) -> Channel {
        // Both histories are newest first, and both sums begin with the oldest term.
        Values x(set.begin(), set.begin() + b.size() - 1);
        Values y(set.begin() + b.size() - 1, set.end());
        return [=](double fIn) mutable {
            // During the sums x already holds the new input but y not yet the new output, hence
            // y[k - 1] below.
            x.insert(x.begin(), fIn);
            double fForward = 0.0;
            double fBack = 0.0;
            for (size_t k = b.size(); k-- > 0;)
                fForward += x[k] * (b[k] / a[0]);
            for (size_t k = a.size(); k-- > 1;)
                fBack += y[k - 1] * (a[k] / a[0]);
            y.insert(y.begin(), fForward - fBack);
            x.pop_back();
            y.pop_back();
            return fForward - fBack;
        };
    };
    return {spread, start};
}

inline Filter Cascade(const Values& coefficients)
{
    std::vector<Filter> sections;
    // The size must be a multiple of six, or p steps past the end without meeting it.
    for (auto p = coefficients.begin(); p != coefficients.end(); p += 6)
        sections.push_back(DirectForm({p, p + 3}, {p + 3, p + 6}));

    const auto spread = [=](double v) {
        Values set(2 * sections.size(), v);
        for (const Filter& section : sections)
            set.insert(set.end(), 2, section.spread(v).back());
        return set;
    };
    const auto start = [=](const Values& set) -> Channel {
        std::vector<Channel> channels;
        const double* x = set.data();
        // With two sections y starts at set[4], and the second section takes set[2], set[3],
        // set[6] and set[7].
        const double* y = x + set.size() / 2;
        for (size_t i = 0; i < sections.size(); ++i)
            channels.push_back(sections[i].start({x[2 * i], x[2 * i + 1], y[2 * i], y[2 * i + 1]}));
        return [=](double f) {
            for (const Channel& channel : channels)
                f = channel(f);
            return f;
        };
    };
    return {spread, start};
}

inline double Prewarp(double fT, double fSampleRate)
{
    // The compiler rounds a tangent of constants otherwise than the library may.
    const volatile double fAngle = 1 / (fT * fSampleRate * 2);
    return std::tan(fAngle);
}

inline Filter Lag(double K, double w)
{
    // The bilinear form of K / (1 + s / w). With w = 1 it is K / 2 times the sum of the two latest
    // inputs.
    const double b = K / (1 / w + 1);
    return DirectForm({b, b}, {1, (w - 1) / (w + 1)});
}

inline Filter Lag(double K, double w1, double w2)
{
    const double g = 1 / (((1 / w1) / w2 + 1 / w2) + 1 / w1 + 1);
    const double d = g * K;
    return DirectForm({d, 2 * d, d},
                      {1, (2 - 2 / (w2 * w1)) * g, (((1 - 1 / w1) - 1 / w2) + (1 / w1) / w2) * g});
}

inline Filter Lag(double K, double w1, double w2, double w3)
{
    // Each lag contributes a factor g + f / z to the denominator; t is the middle term of the
    // first two multiplied out.
    const double f1 = 1 - 1 / w1, f2 = 1 - 1 / w2, f3 = 1 - 1 / w3;
    const double g1 = 1 / w1 + 1, g2 = 1 / w2 + 1, g3 = 1 / w3 + 1;
    const double t = f2 * g1 + g2 * f1;
    const double u = 1 / (g3 * g2 * g1);
    const double d = u * K;
    return DirectForm({d, 3 * d, 3 * d, d},
                      {1, (f3 * g2 * g1 + t * g3) * u, (g3 * f2 * f1 + t * f3) * u, f3 * f2 * f1 * u});
}

inline Filter EqualLags(double K, double w, size_t n)
{
    const double r = std::pow(K, 1.0 / double(n));
    const auto spread = [=](double v) {
        Values set(2 * n);
        for (size_t k = 0; k < n; ++k)
        {
            // Stage k sees v already amplified k times: for v = 1, K = 8 and n = 3, r is 2, the
            // inputs are 1, 2, 4 and the outputs 2, 4, 8.
            set[k] = v * std::pow(r, double(k));
            set[n + k] = v * std::pow(r, double(k + 1));
        }
        return set;
    };
    const auto start = [=](Values set) -> Channel {
        return [=](double f) mutable {
            for (size_t k = 0; k < n; ++k)
            {
                const double y = (set[k] + f) * (r / (1 / w + 1)) - set[n + k] * ((w - 1) / (w + 1));
                // The input must be stored before the next line replaces f with this stage's
                // output, which feeds the next stage.
                set[k] = f;
                set[n + k] = f = y;
            }
            return f;
        };
    };
    return {spread, start};
}

inline Filter MovingAverage(size_t nWindow)
{
    const auto start = [=](Values window) -> Channel {
        double fSum = Sum(window);
        // A window of zeros counts as no samples seen, so the mean covers only those that came: 4
        // and 8 in a window of 4 give 4, then 6.
        size_t nSeen = window == Values(nWindow, 0.0) ? 0 : nWindow;
        return [=](double x) mutable {
            // The oldest value leaves the sum before x enters; another order could round
            // differently.
            fSum = x + (fSum - window.back());
            window.pop_back();
            window.insert(window.begin(), x);
            nSeen = std::min(nSeen + 1, nWindow);
            return fSum / double(nSeen);
        };
    };
    return {[=](double v) { return Values(nWindow, v); }, start};
}

} // namespace km::reference
