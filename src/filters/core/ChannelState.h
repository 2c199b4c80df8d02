#pragma once

#include "filters/core/GrowArray.h"
#include "filters/core/Lanes.h"
#include "filters/core/StartValues.h"

namespace km
{

/// A table with one column for each channel, so that the lanes of a group lie side by side in every row.
struct StateRows
{
    double* pValues;
    size_t nChannels;

    double* Row(size_t nRow) const { return pValues + nRow * nChannels; }

    /// The same rows, with `nChannel` as their first column.
    StateRows From(size_t nChannel) const { return {pValues + nChannel, nChannels}; }

    template <class V, size_t COUNT>
    void Load(size_t nFirstRow, V (&rows)[COUNT]) const
    {
        Unrolled<COUNT>([&](size_t i) { rows[i] = LoadLanes<V>(Row(nFirstRow + i)); });
    }

    template <class V, size_t COUNT>
    void Store(size_t nFirstRow, const V (&rows)[COUNT]) const
    {
        Unrolled<COUNT>([&](size_t i) { StoreLanes(Row(nFirstRow + i), rows[i]); });
    }
};

/// What a filter remembers between blocks, and the start state that `Reset` returns to. Row i holds value i
/// of every channel's set of start values.
class ChannelState
{
public:
    /// False when the running state is refused; throws `CNoMemoryException` when the start state is.
    [[nodiscard]] bool Allocate(size_t nChannels, uint64_t nRows)
    {
        Free();
        m_nChannels = nChannels;
        m_start.assign(nRows * nChannels, 0.0);
        return m_running.Allocate(m_start.size());
    }

    void Free()
    {
        m_start.clear();
        m_running.Free();
    }

    /// `steadyState(v, i)` gives value i of the state in which the constant input v leaves the filter.
    template <class SteadyState>
    void SetStart(const StartValues& values, SteadyState steadyState)
    {
        const bool bSingle = values.GetKind() == StartValues::Kind::Single;
        const StateRows start{m_start.data(), m_nChannels};
        for (size_t nRow = 0; nRow < m_start.size() / m_nChannels; ++nRow)
        {
            if (bSingle)
                std::fill_n(start.Row(nRow), m_nChannels, steadyState(values.At(0, nRow), nRow));
            else
                for (size_t nChannel = 0; nChannel < m_nChannels; ++nChannel)
                    start.Row(nRow)[nChannel] = values.At(nChannel, nRow);
        }
    }

    void KeepRunningAsStart() { std::copy(m_running.begin(), m_running.end(), m_start.begin()); }
    void Reset() { std::copy_n(m_start.begin(), m_running.size(), m_running.begin()); }

    StateRows Running() { return {m_running.data(), m_nChannels}; }

private:
    CGrowArray<double> m_start;
    OsArray<double> m_running;
    size_t m_nChannels = 0;
};

} // namespace km
