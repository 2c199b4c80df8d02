#pragma once

#include <cstdint>

namespace km
{

/// Hands out notification handles in order from 1. Handle 0 marks the end of a round, after which the counter
/// starts again at 1 and passes over the handles that still live.
class HandleCounter
{
public:
    explicit HandleCounter(uint32_t nNext = 1) : m_nNext(nNext) {}

    void Reset() { *this = HandleCounter(); }

    /// The next handle that `isInUse` does not claim, or 0 where a round ends. The first round hands out
    /// every handle unasked, so adds cost nothing extra until the counter has gone round.
    template <class InUse>
    uint32_t Next(const InUse& isInUse)
    {
        uint32_t nHandle = m_nNext++;
        // 0 is never in use, so the search ends.
        while (m_bWrapped && nHandle != 0 && isInUse(nHandle))
            nHandle = m_nNext++;
        if (nHandle == 0)
            m_bWrapped = true;
        return nHandle;
    }

private:
    uint32_t m_nNext;
    bool m_bWrapped = false; ///< The counter has gone round since it was reset.
};

} // namespace km
