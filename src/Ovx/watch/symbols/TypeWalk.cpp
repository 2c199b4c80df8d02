#include "Ovx/watch/symbols/TypeWalk.h"

namespace km
{

uint32_t ElementStride(uint32_t nSize, std::span<const ArrayDimension> dimensions, uint16_t nDimension)
{
    for (uint16_t d = 0; d <= nDimension && d < dimensions.size(); ++d)
        if (dimensions[d].elements != 0)
            nSize /= dimensions[d].elements;
    return nSize;
}

} // namespace km
