#pragma once

#include "kmfilter/Results.h"

#include <utility>

namespace km
{

/// Tells a caller the length that is needed, and calls `fill` when there is a buffer with that much room.
template <class Fill>
OvxError FillBuffer(uint32_t nNeeded, uint32_t& nLength, const void* pBuffer, Fill fill)
{
    const uint32_t nRoom = std::exchange(nLength, nNeeded);
    if (!pBuffer)
        return OvxError::None;
    if (nRoom < nNeeded)
        return OvxError::InvalidSize;
    fill();
    return OvxError::None;
}

} // namespace km
