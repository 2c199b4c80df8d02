/*
 * Keeps a running sum per channel over a ring of the last samples and divides it by a count that
 * grows during warm-up. `Configure` sizes the ring and the totals, and `Restart` derives the
 * totals from the ring's start values. `Filter` hands both to the lane loop, then moves the shared
 * oldest row on, so that the next block continues where this one stopped.
 */
#include "filters/core/MovAvgCore.h"

#include "filters/core/LaneLoop.h"

namespace km
{
namespace
{

enum TotalsRow : size_t
{
    SUM,
    DIVISOR,
    GROWTH,
    TOTALS_ROWS,
};

struct MovingAverageKernel
{
    static constexpr size_t GROUPS_IN_FLIGHT = 2;

    StateRows ring;
    size_t nWindowLength;
    size_t nOldestRow;
    StateRows totals;

    template <class V>
    class Group
    {
    public:
        Group(const MovingAverageKernel& kernel, size_t nChannel)
            : m_ring(kernel.ring.From(nChannel)), m_pLastRow(m_ring.Row(kernel.nWindowLength - 1)),
              m_pOldest(m_ring.Row(kernel.nOldestRow)), m_state(kernel.totals.From(nChannel))
        {
            m_state.Load(0, m_totals);
        }

        // For a window of 3 that starts from zeros, the samples 6, 9, 3, 12 give sums 6, 15, 18,
        // 24 and divisors 1, 2, 3, 3, so the outputs are 6, 7.5, 6 and 8.
        V Step(V x)
        {
            m_totals[SUM] = x + (m_totals[SUM] - LoadLanes<V>(m_pOldest));
            StoreLanes(m_pOldest, x);
            m_totals[DIVISOR] += m_totals[GROWTH];
            if (m_pOldest == m_ring.Row(0)) [[unlikely]]
            {
                // Once round the ring, every window is full.
                m_pOldest = m_pLastRow;
                m_totals[GROWTH] = V{};
            }
            else
            {
                m_pOldest -= m_ring.nChannels;
            }
            return m_totals[SUM] / m_totals[DIVISOR];
        }

        // The ring needs no saving, because `Step` writes its rows in place.
        void Save() const { m_state.Store(0, m_totals); }

    private:
        StateRows m_ring;
        double* m_pLastRow;
        double* m_pOldest;
        StateRows m_state;
        V m_totals[TOTALS_ROWS];
    };
};

} // namespace

HRESULT CMovAvgCore::Configure(const MovAvgConfig* pConfig)
{
    m_ring.Free();
    m_totals.Free();
    if (const HRESULT hr = TakeConfig(pConfig); Failed(hr))
        return hr;
    // `Restart` takes the length minus 1 as a row, and `Filter` takes a remainder by the length,
    // so 0 must stop here.
    if (m_config.nWindowLength == 0)
        return Refuse(FLT_E_CFG_WINDOW);
    if (const HRESULT hr = CheckBlockShape(m_config); Failed(hr))
        return Refuse(hr);
    const auto start = StartValues::Of(m_config, m_config.nWindowLength);
    if (!start)
        return Refuse(FLT_E_CFG_INIT_VALUES);
    if (!m_ring.Allocate(m_config.nChannels, m_config.nWindowLength) ||
        !m_totals.Allocate(TOTALS_ROWS * m_config.nChannels))
        return Refuse(FLT_EXC_NO_MEMORY);

    m_ring.SetStart(*start, [](double v, size_t) { return v; });
    Restart();
    return Conclude(S_OK);
}

HRESULT CMovAvgCore::Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes)
{
    return CheckedCall(pIn, nInBytes, pOut, nOutBytes, [&] { Filter(pIn, pOut); });
}

HRESULT CMovAvgCore::Reset()
{
    if (IsConfigured())
        Restart();
    return S_OK;
}

void CMovAvgCore::Restart()
{
    const size_t nWindowLength = m_config.nWindowLength;
    m_ring.Reset();
    m_nOldestRow = nWindowLength - 1;

    const StateRows ring = m_ring.Running();
    const StateRows totals{m_totals.data(), m_config.nChannels};
    for (size_t nChannel = 0; nChannel < m_config.nChannels; ++nChannel)
    {
        double fSum = 0.0;
        bool bFull = false;
        for (size_t nRow = 0; nRow < nWindowLength; ++nRow)
        {
            const double fValue = ring.Row(nRow)[nChannel];
            fSum += fValue;
            // Tests the values and not their sum, since start values such as 1 and -1 cancel
            // although the window is full.
            bFull = bFull || fValue != 0.0;
        }
        totals.Row(SUM)[nChannel] = fSum;
        totals.Row(DIVISOR)[nChannel] = bFull ? double(nWindowLength) : 0.0;
        totals.Row(GROWTH)[nChannel] = bFull ? 0.0 : 1.0;
    }
}

void CMovAvgCore::Filter(const double* pIn, double* pOut)
{
    const size_t nWindowLength = m_config.nWindowLength;
    const MovingAverageKernel kernel{
        m_ring.Running(), nWindowLength, m_nOldestRow, {m_totals.data(), m_config.nChannels}};
    FilterInLanes(kernel, {pIn, pOut, m_config.nChannels, m_config.nSamples}, m_lanes);

    // Each group moved only its own pointer, so the shared row advances here, once. With 5 rows,
    // oldest row 1 and 8 samples, the advance is 3 and 1 + 5 - 3 gives row 3. Adding the length
    // first keeps the unsigned difference from wrapping.
    const size_t nAdvance = m_config.nSamples % nWindowLength;
    m_nOldestRow = (m_nOldestRow < nAdvance ? m_nOldestRow + nWindowLength : m_nOldestRow) - nAdvance;
}

} // namespace km
