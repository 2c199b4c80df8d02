#pragma once

#include "filters/core/LaneWidth.h"
#include "filters/core/Lanes.h"

// A recursion must wait for its last output before it can compute the next, but channels do not depend on
// each other. This loop therefore runs a group of channels at once, each in one lane of a vector.
//
// A kernel is the arithmetic of one filter. Its member template `Group<V>` holds the state of one group:
//   Group(const Kernel&, size_t nFirstChannel)   loads the state
//   V Step(V x)                                  filters one sample of every channel of the group
//   void Save()                                  writes the state back

namespace km
{

/// The blocks of one `Call`, channel after channel. `pOut` may be `pIn`.
struct SignalBlocks
{
    const double* pIn;
    double* pOut;
    size_t nChannels;
    size_t nSamples;
};

namespace lane_loop
{

template <size_t WIDTH, class Group>
void FilterGroup(Group group, const double* pIn, double* pOut, size_t nSamples)
{
    using V = Lanes<WIDTH>;

    // Turning a square of channels by samples costs much less than fetching its values one by one.
    size_t nSample = 0;
    for (; nSample + WIDTH <= nSamples; nSample += WIDTH)
    {
        V square[WIDTH];
        Unrolled<WIDTH>([&](size_t i) { square[i] = LoadLanes<V>(pIn + i * nSamples + nSample); });
        Transpose(square);
#pragma GCC unroll 8
        for (size_t i = 0; i < WIDTH; ++i)
            square[i] = group.Step(square[i]);
        Transpose(square);
        Unrolled<WIDTH>([&](size_t i) { StoreLanes(pOut + i * nSamples + nSample, square[i]); });
    }
    for (; nSample < nSamples; ++nSample)
        ScatterLanes(pOut + nSample, nSamples, group.Step(GatherLanes<V>(pIn + nSample, nSamples)));
    group.Save();
}

/// Filters as many whole groups as there are from `nChannel` on, and gives the first channel that is left.
template <size_t WIDTH, class Kernel>
size_t FilterGroups(const Kernel kernel, const SignalBlocks blocks, size_t nChannel)
{
    using V = Lanes<WIDTH>;
    using Group = typename Kernel::template Group<V>;

    if (blocks.nSamples == 1)
    {
        // The channels of such a block lie side by side already.
        for (; nChannel + WIDTH <= blocks.nChannels; nChannel += WIDTH)
        {
            Group group(kernel, nChannel);
            StoreLanes(blocks.pOut + nChannel, group.Step(LoadLanes<V>(blocks.pIn + nChannel)));
            group.Save();
        }
        return nChannel;
    }
    for (; nChannel + WIDTH <= blocks.nChannels; nChannel += WIDTH)
    {
        const size_t nStart = nChannel * blocks.nSamples;
        FilterGroup<WIDTH>(Group(kernel, nChannel), blocks.pIn + nStart, blocks.pOut + nStart,
                           blocks.nSamples);
    }
    return nChannel;
}

// Each of these takes in all that it calls, so that the wide instructions appear here and nowhere else.

template <size_t WIDTH, class Kernel>
[[gnu::flatten]] size_t FilterNarrow(const Kernel& kernel, const SignalBlocks& blocks, size_t nChannel)
{
    return FilterGroups<WIDTH>(kernel, blocks, nChannel);
}

#ifdef __x86_64__
template <class Kernel>
[[gnu::flatten, gnu::target("avx2")]] size_t FilterFours(const Kernel& kernel, const SignalBlocks& blocks,
                                                         size_t nChannel)
{
    return FilterGroups<4>(kernel, blocks, nChannel);
}

template <class Kernel>
[[gnu::flatten, gnu::target("avx512f")]] size_t FilterEights(const Kernel& kernel, const SignalBlocks& blocks,
                                                             size_t nChannel)
{
    return FilterGroups<8>(kernel, blocks, nChannel);
}
#endif

} // namespace lane_loop

/// Runs `kernel` over every channel, in the widest groups that fit. The processor must have `eWidest` lanes.
template <class Kernel>
void FilterInLanes(const Kernel& kernel, const SignalBlocks& blocks, [[maybe_unused]] LaneWidth eWidest)
{
    size_t nChannel = 0;
#ifdef __x86_64__
    const auto fits = [&](LaneWidth eWidth) {
        return eWidth <= eWidest && nChannel + size_t(eWidth) <= blocks.nChannels;
    };
    if (fits(LaneWidth::Eight))
        nChannel = lane_loop::FilterEights(kernel, blocks, nChannel);
    if (fits(LaneWidth::Four))
        nChannel = lane_loop::FilterFours(kernel, blocks, nChannel);
    if (fits(LaneWidth::Two))
        nChannel = lane_loop::FilterNarrow<2>(kernel, blocks, nChannel);
#endif
    if (nChannel < blocks.nChannels)
        lane_loop::FilterNarrow<1>(kernel, blocks, nChannel);
}

/// Runs `Kernel<nOrder>{arguments...}`, for an order of 1 to `MAX_ORDER`.
template <template <size_t> class Kernel, size_t MAX_ORDER, class... Arguments>
void FilterOrderInLanes(size_t nOrder, const SignalBlocks& blocks, LaneWidth eWidest,
                        const Arguments&... arguments)
{
    if (nOrder == MAX_ORDER)
        FilterInLanes(Kernel<MAX_ORDER>{arguments...}, blocks, eWidest);
    else if constexpr (MAX_ORDER > 1)
        FilterOrderInLanes<Kernel, MAX_ORDER - 1>(nOrder, blocks, eWidest, arguments...);
}

} // namespace km
