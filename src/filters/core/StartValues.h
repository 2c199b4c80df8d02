#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace km
{

/// The start values of a configuration record, known to have one of the accepted sizes. A view of the
/// caller's array, valid during `Configure`.
class StartValues
{
public:
    enum class Kind
    {
        None,
        Single,
        OneSet,
        SetPerChannel,
    };

    /// Nothing for a size that is not accepted. `nSetValues` is the number of values in one channel's state.
    template <class Config>
    static std::optional<StartValues> Of(const Config& config, uint64_t nSetValues)
    {
        const double* pValues = config.pInitValues;
        const uint64_t nBytes = config.nInitValuesSize;
        const uint64_t nSetBytes = nSetValues * sizeof(double);
        if (!pValues)
            return nBytes == 0 ? std::optional(StartValues(Kind::None, nullptr, 0)) : std::nullopt;
        if (nBytes == sizeof(double))
            return StartValues(Kind::Single, pValues, 0);
        if (nBytes == nSetBytes)
            return StartValues(Kind::OneSet, pValues, 0);
        if (nBytes == nSetBytes * config.nChannels)
            return StartValues(Kind::SetPerChannel, pValues, size_t(nSetValues));
        return std::nullopt;
    }

    Kind GetKind() const { return m_eKind; }
    bool HasSets() const { return m_eKind == Kind::OneSet || m_eKind == Kind::SetPerChannel; }

    /// Value `nIndex` of a channel's set. Without sets it is the single value, or 0 when there is none.
    double At(size_t nChannel, size_t nIndex) const
    {
        if (HasSets())
            return m_pValues[nChannel * m_nChannelStride + nIndex];
        return m_pValues ? *m_pValues : 0.0;
    }

private:
    StartValues(Kind eKind, const double* pValues, size_t nChannelStride)
        : m_eKind(eKind), m_pValues(pValues), m_nChannelStride(nChannelStride)
    {
    }

    Kind m_eKind;
    const double* m_pValues;
    size_t m_nChannelStride;
};

} // namespace km
