/*
 * Translates the platform's widest vector instruction set into the number of `double` lanes it
 * holds; with none, channels run one at a time.
 */
#include "filters/core/LaneWidth.h"

#include "platform/Processor.h"

namespace km
{

LaneWidth WidestLanes()
{
    using platform::VectorInstructions;
    switch (platform::WidestVectorInstructions())
    {
    case VectorInstructions::Avx512f:
        return LaneWidth::Eight;
    case VectorInstructions::Avx2:
        return LaneWidth::Four;
    case VectorInstructions::Sse2:
        return LaneWidth::Two;
    case VectorInstructions::None:
        break;
    }
    return LaneWidth::One;
}

} // namespace km
