#pragma once

#include <cstdint>

// The bracket around a filter computation. The floating-point unit of this platform needs neither hook.

namespace km
{

/// In the x87 control-word layout: all exceptions masked, 64-bit precision, rounding to nearest, affine
/// infinity; and the bits that these settings occupy.
constexpr uint32_t FPU_CONTROL_COMPUTATION = 0x133F;
constexpr uint32_t FPU_CONTROL_MASK = 0x1F3F;

/// Where a platform sets the masked bits of its control word. Returns the value that restores them.
inline uint32_t OsFpuControl(uint32_t /*nValue*/, uint32_t /*nMask*/)
{
    return 0;
}

/// Where a platform clears its floating-point exception flags.
inline uint32_t OsFpuClearExceptions()
{
    return 0;
}

} // namespace km
