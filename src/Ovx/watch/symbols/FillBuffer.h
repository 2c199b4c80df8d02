#pragma once

#include "Ovx/Bytes.h"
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

/// `FillBuffer` with a copy of `data`.
inline OvxError CopyToBuffer(Bytes data, uint32_t& nLength, void* pBuffer)
{
    return FillBuffer(uint32_t(data.size()), nLength, pBuffer,
                      [&] { std::ranges::copy(data, static_cast<uint8_t*>(pBuffer)); });
}

} // namespace km
