#pragma once

#include <cmath>
#include <numeric>
#include <span>
#include <vector>

// The filters as one would write them without a thought of vectors: each object is one channel. They do the
// engines' arithmetic and, like them, learn their orders at run time. They check nothing.

namespace km::plain
{

/// The direct form, for a0 = 1 and as many b as a.
class DirectForm
{
public:
    DirectForm(std::span<const double> b, std::span<const double> a, size_t nSamples)
        : m_b(b.rbegin(), b.rend()), m_a(a.rbegin(), a.rend() - 1), m_x(m_a.size() + nSamples), m_y(m_x)
    {
    }

    void Filter(const double* pIn, double* pOut, size_t nSamples)
    {
        const size_t nOrder = m_a.size();
        for (size_t i = 0; i < nSamples; ++i)
        {
            m_x[nOrder + i] = pIn[i];
            pOut[i] = m_y[nOrder + i] = std::inner_product(m_b.begin(), m_b.end(), &m_x[i], 0.0) -
                                        std::inner_product(m_a.begin(), m_a.end(), &m_y[i], 0.0);
        }
        for (size_t k = 0; k < nOrder; ++k)
        {
            m_x[k] = m_x[nSamples + k];
            m_y[k] = m_y[nSamples + k];
        }
    }

private:
    std::vector<double> m_b, m_a, m_x, m_y; // All oldest first.
};

/// Second-order sections with a0 = 1, one after the other over the block.
class Cascade
{
public:
    explicit Cascade(std::span<const double> coefficients)
    {
        for (auto c = coefficients; !c.empty(); c = c.subspan(6))
            m_sections.push_back({c[0], c[1], c[2], c[4], c[5]});
    }

    void Filter(const double* pIn, double* pOut, size_t nSamples)
    {
        for (Section& section : m_sections)
        {
            Section s = section; // A copy can stay in registers.
            for (size_t i = 0; i < nSamples; ++i)
            {
                const double x = pIn[i];
                const double y =
                    (0.0 + s.x2 * s.b2 + s.x1 * s.b1 + x * s.b0) - (0.0 + s.y2 * s.a2 + s.y1 * s.a1);
                s.x2 = s.x1;
                s.x1 = x;
                s.y2 = s.y1;
                s.y1 = pOut[i] = y;
            }
            section = s;
            pIn = pOut;
        }
    }

private:
    struct Section
    {
        double b0, b1, b2, a1, a2;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    std::vector<Section> m_sections;
};

/// The coefficients of a lag with gain 1 and a time constant of `fSamples` samples.
struct Lag
{
    explicit Lag(double fSamples)
    {
        const double w = std::tan(1.0 / (fSamples * 2.0));
        b = 1.0 / (1.0 / w + 1.0);
        a1 = (w - 1.0) / (w + 1.0);
    }

    double b, a1;
};

class PT1
{
public:
    explicit PT1(Lag lag) : m_lag(lag) {}

    void Filter(const double* pIn, double* pOut, size_t nSamples)
    {
        const auto [b, a1] = m_lag;
        double x1 = m_x1;
        double y1 = m_y1;
        for (size_t i = 0; i < nSamples; ++i)
        {
            const double x = pIn[i];
            pOut[i] = y1 = (0.0 + x1 * b + x * b) - (0.0 + y1 * a1);
            x1 = x;
        }
        m_x1 = x1;
        m_y1 = y1;
    }

private:
    Lag m_lag;
    double m_x1 = 0.0, m_y1 = 0.0;
};

class PTn
{
public:
    PTn(Lag lag, size_t nOrder) : m_lag(lag), m_stages(nOrder) {}

    void Filter(const double* pIn, double* pOut, size_t nSamples)
    {
        const auto [b, a1] = m_lag;
        for (size_t i = 0; i < nSamples; ++i)
        {
            double x = pIn[i];
            for (Stage& stage : m_stages)
            {
                stage = {x, (stage.x1 + x) * b - stage.y1 * a1};
                x = stage.y1;
            }
            pOut[i] = x;
        }
    }

private:
    struct Stage
    {
        double x1, y1;
    };

    Lag m_lag;
    std::vector<Stage> m_stages;
};

/// A running sum over a window that starts full of `fStart`, so without a warm-up.
class MovingAverage
{
public:
    MovingAverage(size_t nLength, double fStart) : m_ring(nLength, fStart), m_fSum(fStart * double(nLength))
    {
    }

    void Filter(const double* pIn, double* pOut, size_t nSamples)
    {
        const size_t nLength = m_ring.size();
        double fSum = m_fSum;
        for (size_t i = 0; i < nSamples; ++i)
        {
            const double x = pIn[i];
            fSum = x + (fSum - m_ring[m_nOldest]);
            m_ring[m_nOldest] = x;
            pOut[i] = fSum / double(nLength);
            if (++m_nOldest == nLength)
                m_nOldest = 0;
        }
        m_fSum = fSum;
    }

private:
    std::vector<double> m_ring;
    double m_fSum;
    size_t m_nOldest = 0;
};

} // namespace km::plain
