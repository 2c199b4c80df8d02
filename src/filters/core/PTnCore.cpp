/*
 * Runs a chain of equal lags, each stage fed by the one before it. `Configure` checks the record,
 * derives the one set of coefficients that all stages share, and starts every stage in its steady
 * state. `Call` picks the kernel compiled for the configured order, which loads the running state,
 * filters the block and saves the state for the next call.
 */
#include "filters/core/PTnCore.h"

#include "filters/core/LaneLoop.h"

namespace km
{
namespace
{

// The highest order that `Call` has a kernel for. A higher one would match none and leave the
// output unwritten, so `CheckRecord` refuses it.
constexpr size_t MAX_STAGES = 10;

template <size_t STAGES>
struct LagChainKernel
{
    // From four stages on, the stages of one group overlap each other already: a stage need not wait for
    // those after it. A second group then only adds to the registers that spill.
    static constexpr size_t GROUPS_IN_FLIGHT = STAGES <= 3 ? 2 : 1;

    LagStage stage;
    StateRows state;

    template <class V>
    class Group
    {
    public:
        Group(const LagChainKernel& kernel, size_t nChannel)
            : m_stage(kernel.stage), m_state(kernel.state.From(nChannel))
        {
            m_state.Load(0, m_inputs);
            m_state.Load(STAGES, m_outputs);
        }

        // Stage k takes the output that stage k - 1 has just computed for the same sample, so the
        // stages must run in order. The previous input has to be used before `x` replaces it.
        V Step(V x)
        {
            Unrolled<STAGES>([&](size_t k) {
                m_outputs[k] = (m_inputs[k] + x) * m_stage.b - m_outputs[k] * m_stage.a1;
                m_inputs[k] = x;
                x = m_outputs[k];
            });
            return x;
        }

        void Save() const
        {
            m_state.Store(0, m_inputs);
            m_state.Store(STAGES, m_outputs);
        }

    private:
        LagStage m_stage;
        StateRows m_state;
        V m_inputs[STAGES];
        V m_outputs[STAGES];
    };
};

// The first failed check decides the code. `Configure` relies on a positive gain and an order
// above 0 when it takes the n-th root.
HRESULT CheckRecord(const PTnConfig& config)
{
    if (!IsPositive(config.fSampleRate))
        return FLT_E_CFG_SAMPLE_RATE;
    if (!IsPositive(config.fT))
        return FLT_E_CFG_T1;
    if (!IsPositive(config.fGain))
        return FLT_E_CFG_GAIN;
    if (const HRESULT hr = CheckBlockShape(config); Failed(hr))
        return hr;
    return config.nOrder == 0 || config.nOrder > MAX_STAGES ? FLT_E_CFG_PTN_ORDER : S_OK;
}

} // namespace

HRESULT CPTnCore::Configure(const PTnConfig* pConfig)
{
    m_state.Free();
    if (const HRESULT hr = TakeConfig(pConfig); Failed(hr))
        return hr;
    if (const HRESULT hr = CheckRecord(m_config); Failed(hr))
        return Refuse(hr);

    const size_t nStages = m_config.nOrder;
    const auto start = StartValues::Of(m_config, 2 * nStages);
    if (!start)
        return Refuse(FLT_E_CFG_INIT_VALUES);
    const std::optional<double> w = PrewarpedCorner(m_config.fT, m_config.fSampleRate);
    if (!w)
        return Refuse(FLT_E_CFG_UNSTABLE);
    if (!m_state.Allocate(m_config.nChannels, 2 * nStages))
        return Refuse(FLT_EXC_NO_MEMORY);

    const double fStageGain = std::pow(m_config.fGain, 1.0 / double(nStages));
    // A constant input v has passed k stages when it enters stage k and k + 1 when it leaves, and
    // each multiplies it by the stage gain. With 2 stages and a gain of 9, the stage gain is 3,
    // and rows 0 to 3 hold v, 3v, 3v and 9v: two inputs, then two outputs.
    const auto steadyState = [&](double v, size_t i) {
        const size_t nStagesPassed = i < nStages ? i : i - nStages + 1;
        return v * std::pow(fStageGain, double(nStagesPassed));
    };
    m_stage = LagStage(fStageGain, *w);
    m_state.SetStart(*start, steadyState);
    m_state.Reset();
    return Conclude(S_OK);
}

HRESULT CPTnCore::Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes)
{
    const auto filter = [&] {
        const SignalBlocks blocks{pIn, pOut, m_config.nChannels, m_config.nSamples};
        FilterOrderInLanes<LagChainKernel, MAX_STAGES>(m_config.nOrder, blocks, m_lanes, m_stage,
                                                       m_state.Running());
    };
    return CheckedCall(pIn, nInBytes, pOut, nOutBytes, filter);
}

HRESULT CPTnCore::Reset()
{
    if (IsConfigured())
        m_state.Reset();
    return S_OK;
}

} // namespace km
