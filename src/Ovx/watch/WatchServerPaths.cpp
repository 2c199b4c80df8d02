#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/handles/ArrayIndex.h"
#include "Ovx/watch/handles/PathParser.h"

namespace km
{

DynamicSymbolRecord* COvxWatchServerR0::OvxParseSymbol(ParseContext& context, const ParseStep& step)
{
    return PathParser(*this, context).Parse(step).release();
}

bool COvxWatchServerR0::IndexToOffset(std::span<const ArrayDimension> dimensions,
                                      std::span<const uint32_t> indices, uint32_t& nStride, uint32_t& nOffset)
{
    return km::IndexToOffset(dimensions, indices, nStride, nOffset);
}

bool COvxWatchServerR0::OffsetToIndex(uint32_t nOffset, uint32_t nSize,
                                      std::span<const ArrayDimension> dimensions, std::span<int32_t> indices)
{
    return km::OffsetToIndex(nOffset, nSize, dimensions, indices);
}

} // namespace km
