#pragma once

#include "kmfilter/FilterConfig.h"
#include "kmfilter/FilterResults.h"
#include "os/Hooks.h"

#include <cmath>
#include <cstring>

namespace km
{

/// What every real parameter of a record must be.
inline bool IsPositive(double f)
{
    return f > 0.0 && std::isfinite(f);
}

template <class Config>
uint64_t BlockBytes(const Config& config)
{
    return uint64_t(config.nSamples) * config.nChannels * sizeof(double);
}

/// The checks of `nChannels` and `nSamples` that all records share.
template <class Config>
HRESULT CheckBlockShape(const Config& config)
{
    if (config.nChannels == 0 || config.nChannels > FLT_MAX_CHANNELS)
        return FLT_E_CFG_CHANNELS;
    if (config.nSamples == 0 || BlockBytes(config) > UINT32_MAX)
        return FLT_E_CFG_SAMPLES;
    return S_OK;
}

/// Hands the block shape and the start values on to the record of an inner engine.
template <class From, class To>
void CopyTail(const From& from, To& to)
{
    to.nSamples = from.nSamples;
    to.nChannels = from.nChannels;
    to.pInitValues = from.pInitValues;
    to.nInitValuesSize = from.nInitValuesSize;
}

/// What the eight engines share. Each adds these three operations, for one thread at a time:
///
/// `HRESULT Configure(const Config*)` checks the record and allocates all that the filter needs. A failure,
/// also a `CNoMemoryException`, leaves the engine unconfigured and ready for another `Configure`. A refused
/// buffer is answered with `FLT_EXC_NO_MEMORY`, the code of a refused array, so that a lack of memory reads
/// the same wherever it struck.
///
/// `HRESULT Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes)` filters one block.
/// It allocates nothing, so it may run in the real-time task. `pOut` may be `pIn`. A refused call leaves the
/// filter's state as it was. A NaN sample stays in that state until `Reset`.
///
/// `HRESULT Reset()` returns to the start state of the last `Configure`, without allocating.
template <class Record>
class CFilterEngine
{
public:
    using Config = Record;

    bool IsConfigured() const { return m_bConfigured; }
    bool HasError() const { return m_bError; }
    HRESULT GetLastResult() const { return m_hrLastResult; }

    /// The record as it was passed. The arrays that it points to may be gone.
    const Config* GetConfig() const { return &m_config; }

    bool ConfigDiffers(const Config* pConfig) const
    {
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the copy is byte for byte
        return !pConfig || std::memcmp(pConfig, &m_config, sizeof m_config) != 0;
    }

    void ClearConfig()
    {
        // Every byte, the padding too, since `ConfigDiffers` compares bytes.
        std::memset(static_cast<void*>(&m_config), 0, sizeof m_config);
        m_bError = false;
        m_hrLastResult = S_OK;
        m_bConfigured = false;
    }

protected:
    CFilterEngine() { ClearConfig(); }
    ~CFilterEngine() = default;

    /// Starts a `Configure`: forgets the old record and keeps the new one, which may be `GetConfig()`.
    HRESULT TakeConfig(const Config* pConfig)
    {
        if (pConfig)
            std::memmove(&m_config, pConfig, sizeof m_config);
        else
            ClearConfig();
        m_bError = false;
        m_bConfigured = false;
        return m_hrLastResult = pConfig ? S_OK : FLT_E_CFG_NULL;
    }

    /// Ends a `Configure` or a `Call` whose check has failed.
    HRESULT Refuse(HRESULT hr)
    {
        m_bError = true;
        return m_hrLastResult = hr;
    }

    /// Ends a `Configure` whose checks have passed, with success or with the result of an inner engine.
    HRESULT Conclude(HRESULT hr)
    {
        m_bConfigured = Succeeded(hr);
        return m_hrLastResult = hr;
    }

    /// The frame of a `Call`: runs `filter` when the blocks are in order and the engine is configured.
    template <class Filter>
    HRESULT CheckedCall(const double* pIn, uint32_t nInBytes, const double* pOut, uint32_t nOutBytes,
                        Filter filter)
    {
        const uint32_t nFpuControl = OsFpuControl(FPU_CONTROL_COMPUTATION, FPU_CONTROL_MASK);
        if (nInBytes != BlockBytes(m_config))
            return Refuse(FLT_E_OP_INPUT_SIZE);
        if (nOutBytes < nInBytes)
            return Refuse(FLT_E_OP_OUTPUT_SIZE);
        if (!pIn)
            return Refuse(FLT_E_OP_INPUT_NULL);
        if (!pOut)
            return Refuse(FLT_E_OP_OUTPUT_NULL);

        if (m_bConfigured)
        {
            m_hrLastResult = S_OK;
            filter();
        }
        else if (Succeeded(m_hrLastResult))
        {
            m_hrLastResult = FLT_E_OP_NOT_CONFIGURED;
        }
        OsFpuClearExceptions();
        OsFpuControl(nFpuControl, FPU_CONTROL_MASK);
        return m_hrLastResult;
    }

    Config m_config;

private:
    HRESULT m_hrLastResult;
    bool m_bError;
    bool m_bConfigured;
};

} // namespace km
