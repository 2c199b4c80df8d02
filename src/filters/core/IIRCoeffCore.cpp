/*
 * Filters blocks of several channels with an IIR filter in direct form I. Configure checks the
 * record, builds or keeps the buffers, sets the start state and stores the coefficients; Call then
 * filters one block and leaves the last inputs and outputs in m_state for the next. Equal orders
 * of 1 to 4 run through DirectFormKernel, the others through FilterChannel, one channel at a time.
 * Both read the same layout of coefficients and state, so a change to it must reach
 * SetCoefficients, the kernel and FilterChannel together.
 */
#include "filters/core/IIRCoeffCore.h"

#include "filters/core/LaneLoop.h"

#include <numeric>

namespace km
{
namespace
{

constexpr size_t MAX_LANE_ORDER = 4;

template <size_t ORDER>
struct DirectFormKernel
{
    // Up to the third order a second group computes while the first waits on its recursion. The state of two
    // groups of higher orders does not fit the registers beside their samples, and the spills cost more.
    static constexpr size_t GROUPS_IN_FLIGHT = ORDER <= 3 ? 2 : 1;

    const double* pCoefficients;
    StateRows state;

    // Keeps coefficients and past samples in local arrays while a block is filtered. The
    // constructor loads them, Step takes one new V of samples, and the rows behind m_state stay
    // out of date until Save writes them back.
    template <class V>
    class Group
    {
    public:
        Group(const DirectFormKernel& kernel, size_t nChannel) : m_state(kernel.state.From(nChannel))
        {
            Unrolled<ORDER + 1>([&](size_t i) { m_b[i] = kernel.pCoefficients[i]; });
            Unrolled<ORDER>([&](size_t i) { m_a[i] = kernel.pCoefficients[ORDER + 1 + i]; });
            m_state.Load(0, m_x);
            m_state.Load(ORDER, m_y);
        }

        V Step(V x)
        {
            V forward{};
            // The coefficients start with the one for the oldest sample but m_x starts with the
            // newest, so its index runs backwards. For ORDER 2 this adds x[n-2]·b2, then
            // x[n-1]·b1, and the next line x[n]·b0.
            Unrolled<ORDER>([&](size_t i) { forward += m_x[OLDEST - i] * m_b[i]; });
            forward += x * m_b[ORDER];

            // Starting this sum at 0.0 could only turn a -0 into +0. The difference would not show it, since
            // `forward` is never -0, and every output would have to wait for one more addition.
            V feedback = m_y[OLDEST] * m_a[0];
            Unrolled<ORDER - 1>([&](size_t i) { feedback += m_y[OLDEST - 1 - i] * m_a[i + 1]; });

            Push(m_x, x);
            Push(m_y, forward - feedback);
            return m_y[0];
        }

        void Save() const
        {
            m_state.Store(0, m_x);
            m_state.Store(ORDER, m_y);
        }

    private:
        static constexpr size_t OLDEST = ORDER - 1;

        static void Push(V (&past)[ORDER], V newest)
        {
            // The oldest entry has to be overwritten first. In the other direction past[0] would
            // spread through the whole array.
            Unrolled<ORDER - 1>([&](size_t i) { past[OLDEST - i] = past[OLDEST - 1 - i]; });
            past[0] = newest;
        }

        StateRows m_state;
        double m_b[ORDER + 1];
        double m_a[ORDER];
        V m_x[ORDER];
        V m_y[ORDER];
    };
};

double Sum(std::span<const double> values)
{
    return std::accumulate(values.begin(), values.end(), 0.0);
}

/// Adds the products one at a time in index order, which fixes the rounding.
double DotProduct(const double* pSamples, const double* pCoefficients, size_t nCount)
{
    double fSum = 0.0;
#pragma GCC unroll 4
    for (size_t i = 0; i < nCount; ++i)
        fSum += pSamples[i] * pCoefficients[i];
    return fSum;
}

HRESULT CheckRecord(const IIRCoeffConfig& config)
{
    if (const HRESULT hr = CheckBlockShape(config); Failed(hr))
        return hr;
    if (!config.pCoeffB)
        return FLT_E_CFG_B_NULL;
    if (config.nCoeffBSize < sizeof(double))
        return FLT_E_CFG_COEFF_SIZE;
    if (!config.pCoeffA)
        return FLT_E_CFG_A_NULL;
    if (config.nCoeffASize < sizeof(double))
        return FLT_E_CFG_COEFF_SIZE;
    return IsPositive(std::abs(config.pCoeffA[0])) ? S_OK : FLT_E_CFG_A0_ZERO;
}

} // namespace

double DcGain(std::span<const double> b, std::span<const double> a)
{
    return Sum(b) / Sum(a);
}

bool CIIRCoeffCore::Dimensions::RunsInLanes() const
{
    // The kernel has one ORDER for both sides, so three b and three a qualify, but two b and three
    // a do not. Order 0 would leave it no oldest sample to read.
    return nPastInputs == nPastOutputs && nPastInputs >= 1 && nPastInputs <= MAX_LANE_ORDER;
}

HRESULT CIIRCoeffCore::Configure(const IIRCoeffConfig* pConfig)
{
    if (const HRESULT hr = TakeConfig(pConfig); Failed(hr))
        return hr;
    if (const HRESULT hr = CheckRecord(m_config); Failed(hr))
        return Refuse(hr);

    const std::span b(m_config.pCoeffB, m_config.nCoeffBSize / sizeof(double));
    const std::span a(m_config.pCoeffA, m_config.nCoeffASize / sizeof(double));
    const Dimensions dimensions{b.size() - 1, a.size() - 1, m_config.nSamples, m_config.nChannels};
    const bool bIntegrates = Sum(a) == 0.0;
    const auto start = StartValues::Of(m_config, dimensions.nPastInputs + dimensions.nPastOutputs);
    if (!start || (bIntegrates && !start->HasSets() && start->At(0, 0) != 0.0))
        return Refuse(FLT_E_CFG_INIT_VALUES);

    // A Rebuild that failed leaves m_dimensions empty, which forces a new attempt here even if the
    // record does not ask for one.
    const bool bRebuild = WantsRebuild(m_config) || !m_dimensions;
    if (!bRebuild && dimensions != *m_dimensions)
        return Refuse(FLT_E_CFG_DIMENSIONS);
    if (bRebuild && !Rebuild(dimensions))
        return Refuse(FLT_EXC_NO_MEMORY);

    // A single start value stands for a constant past input, and the past outputs get the steady
    // response to it. With b = {1, 1} and a = {1, -0.5} the gain is 4, so a start of 3 gives past
    // outputs of 12. An integrating filter takes 0 instead, since dividing by its sum of 0 could
    // make the state NaN.
    const double fGain = bIntegrates ? 0.0 : DcGain(b, a);
    if (!bRebuild && start->GetKind() == StartValues::Kind::None)
        m_state.KeepRunningAsStart();
    else
        m_state.SetStart(*start,
                         [&](double v, size_t i) { return i < dimensions.nPastInputs ? v : v * fGain; });
    m_state.Reset();
    SetCoefficients(b, a);
    return Conclude(S_OK);
}

HRESULT CIIRCoeffCore::Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes)
{
    return CheckedCall(pIn, nInBytes, pOut, nOutBytes, [&] { Filter(pIn, pOut); });
}

HRESULT CIIRCoeffCore::Reset()
{
    if (IsConfigured())
        m_state.Reset();
    return S_OK;
}

bool CIIRCoeffCore::Rebuild(const Dimensions& dimensions)
{
    m_dimensions.reset();
    m_inputHistory.Free();
    m_outputHistory.Free();

    const uint64_t nPast = dimensions.nPastInputs + dimensions.nPastOutputs;
    if (!m_state.Allocate(dimensions.nChannels, nPast) || !m_coefficients.Allocate(nPast + 1))
        return false;
    if (!dimensions.RunsInLanes() &&
        !(m_inputHistory.Allocate(uint64_t(dimensions.nPastInputs) + dimensions.nSamples) &&
          m_outputHistory.Allocate(uint64_t(dimensions.nPastOutputs) + dimensions.nSamples)))
        return false;
    m_dimensions = dimensions;
    return true;
}

void CIIRCoeffCore::SetCoefficients(std::span<const double> b, std::span<const double> a)
{
    // For b = {1, 2, 3} and a = {2, 4, 6} this stores 1.5, 1, 0.5, 3, 2. Ending at rend() - 1
    // leaves out a0, which the filter loops take to be 1.
    const auto normalised = [&](double f) { return f / a[0]; };
    double* pFeedback = std::transform(b.rbegin(), b.rend(), m_coefficients.begin(), normalised);
    std::transform(a.rbegin(), a.rend() - 1, pFeedback, normalised);
}

void CIIRCoeffCore::Filter(const double* pIn, double* pOut)
{
    const auto [nPastInputs, nPastOutputs, nSamples, nChannels] = *m_dimensions;
    const StateRows state = m_state.Running();
    if (m_dimensions->RunsInLanes())
    {
        FilterOrderInLanes<DirectFormKernel, MAX_LANE_ORDER>(nPastInputs, {pIn, pOut, nChannels, nSamples},
                                                             m_lanes, m_coefficients.data(), state);
        return;
    }
    for (size_t nChannel = 0; nChannel < nChannels; ++nChannel)
        FilterChannel(state, nChannel, pIn + nChannel * nSamples, pOut + nChannel * nSamples);
}

void CIIRCoeffCore::FilterChannel(StateRows state, size_t nChannel, const double* pIn, double* pOut)
{
    const auto [nPastInputs, nPastOutputs, nSamples, nChannels] = *m_dimensions;
    const double* pB = m_coefficients.data();
    const double* pA = pB + nPastInputs + 1;
    double* pX = m_inputHistory.data();
    double* pY = m_outputHistory.data();

    for (size_t i = 0; i < nPastInputs; ++i)
        pX[nPastInputs - 1 - i] = state.Row(i)[nChannel];
    for (size_t i = 0; i < nPastOutputs; ++i)
        pY[nPastOutputs - 1 - i] = state.Row(nPastInputs + i)[nChannel];

    // The whole input is copied before any output is written, so pIn and pOut may be the same
    // block, as in the later sections of a cascade.
    std::copy_n(pIn, nSamples, pX + nPastInputs);
    for (size_t n = 0; n < nSamples; ++n)
        pY[nPastOutputs + n] = DotProduct(pX + n, pB, nPastInputs + 1) - DotProduct(pY + n, pA, nPastOutputs);
    std::copy_n(pY + nPastOutputs, nSamples, pOut);

    // Counting back from the end of the history also suits a block shorter than the past. With two
    // past inputs and one sample, the new state is that sample, then the input that was newest
    // before.
    for (size_t i = 0; i < nPastInputs; ++i)
        state.Row(i)[nChannel] = pX[m_inputHistory.size() - 1 - i];
    for (size_t i = 0; i < nPastOutputs; ++i)
        state.Row(nPastInputs + i)[nChannel] = pY[m_outputHistory.size() - 1 - i];
}

} // namespace km
