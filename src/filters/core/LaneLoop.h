#pragma once

#include "filters/core/LaneWidth.h"
#include "filters/core/Lanes.h"

#include <array>

// A recursion must wait for its last output before it can compute the next, but channels do not depend on
// each other. This loop therefore runs a group of channels at once, each in one lane of a vector, and where
// it pays, a second group beside it that computes while the first one waits.
//
// A kernel is the arithmetic of one filter. Its member template `Group<V>` holds the state of one group:
//   Group(const Kernel&, size_t nFirstChannel)   loads the state
//   V Step(V x)                                  filters one sample of every channel of the group
//   void Save()                                  writes the state back
// and `static constexpr size_t GROUPS_IN_FLIGHT`, 1 or 2, says how many groups run side by side at most.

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

/// The groups of channels `nChannel`, `nChannel + WIDTH`, ... of a pass.
template <class Group, class Kernel, size_t... G>
std::array<Group, sizeof...(G)> MakeGroups(const Kernel& kernel, size_t nChannel, size_t nWidth,
                                           std::index_sequence<G...>)
{
    return {Group(kernel, nChannel + G * nWidth)...};
}

/// Filters `GROUPS` neighbouring groups of channels from `nChannel` on, each step of one beside the same step
/// of the others, so that one group computes while another waits on its recursion.
template <size_t WIDTH, size_t GROUPS, class Kernel>
void FilterPass(const Kernel& kernel, const SignalBlocks& blocks, size_t nChannel)
{
    using V = Lanes<WIDTH>;
    using Group = typename Kernel::template Group<V>;

    const size_t nSamples = blocks.nSamples;
    const size_t nGroupStride = WIDTH * nSamples;
    const double* pIn = blocks.pIn + nChannel * nSamples;
    double* pOut = blocks.pOut + nChannel * nSamples;
    auto groups = MakeGroups<Group>(kernel, nChannel, WIDTH, std::make_index_sequence<GROUPS>());

    // Turning a square of channels by samples costs much less than fetching its values one by one.
    size_t nSample = 0;
    for (; nSample + WIDTH <= nSamples; nSample += WIDTH)
    {
        V columns[GROUPS][WIDTH];
        Unrolled<GROUPS>(
            [&](size_t g) { LoadColumns(pIn + g * nGroupStride + nSample, nSamples, columns[g]); });
#pragma GCC unroll 8
        for (size_t i = 0; i < WIDTH; ++i)
            Unrolled<GROUPS>([&](size_t g) { columns[g][i] = groups[g].Step(columns[g][i]); });
        Unrolled<GROUPS>(
            [&](size_t g) { StoreColumns(pOut + g * nGroupStride + nSample, nSamples, columns[g]); });
    }
    for (; nSample < nSamples; ++nSample)
    {
        Unrolled<GROUPS>([&](size_t g) {
            const size_t nStart = g * nGroupStride + nSample;
            ScatterLanes(pOut + nStart, nSamples, groups[g].Step(GatherLanes<V>(pIn + nStart, nSamples)));
        });
    }
    Unrolled<GROUPS>([&](size_t g) { groups[g].Save(); });
}

/// Blocks of one sample: their channels lie side by side already.
struct SideBySide
{
    template <size_t WIDTH, class Kernel>
    static size_t Filter(const Kernel kernel, const SignalBlocks blocks, size_t nChannel, LaneGroups)
    {
        using V = Lanes<WIDTH>;
        for (; nChannel + WIDTH <= blocks.nChannels; nChannel += WIDTH)
        {
            typename Kernel::template Group<V> group(kernel, nChannel);
            StoreLanes(blocks.pOut + nChannel, group.Step(LoadLanes<V>(blocks.pIn + nChannel)));
            group.Save();
        }
        return nChannel;
    }
};

/// Longer blocks, filtered one pass of one or two groups after the other.
struct InPasses
{
    /// In shorter blocks, loading and saving the state of a second group costs more than it saves.
    static constexpr size_t MIN_SAMPLES_IN_TWO_GROUPS = 24;

    template <size_t WIDTH, class Kernel>
    static size_t Filter(const Kernel kernel, const SignalBlocks blocks, size_t nChannel, LaneGroups eGroups)
    {
        if constexpr (Kernel::GROUPS_IN_FLIGHT > 1)
        {
            if (eGroups == LaneGroups::Two && blocks.nSamples >= MIN_SAMPLES_IN_TWO_GROUPS)
                for (; nChannel + 2 * WIDTH <= blocks.nChannels; nChannel += 2 * WIDTH)
                    FilterPass<WIDTH, 2>(kernel, blocks, nChannel);
        }
        for (; nChannel + WIDTH <= blocks.nChannels; nChannel += WIDTH)
            FilterPass<WIDTH, 1>(kernel, blocks, nChannel);
        return nChannel;
    }
};

// Each of these filters as many whole groups as there are from `nChannel` on, and gives the first channel
// that is left. Each takes in all that it calls, so that the wide instructions appear here and nowhere else,
// and none is taken into its caller, where its loops would compete for registers with the caller's code.

template <class Path, size_t WIDTH, class Kernel>
[[gnu::flatten, gnu::noinline]] size_t FilterNarrow(const Kernel& kernel, const SignalBlocks& blocks,
                                                    size_t nChannel, LaneGroups eGroups)
{
    return Path::template Filter<WIDTH>(kernel, blocks, nChannel, eGroups);
}

#ifdef __x86_64__
template <class Path, class Kernel>
[[gnu::flatten, gnu::target("avx2")]] size_t FilterFours(const Kernel& kernel, const SignalBlocks& blocks,
                                                         size_t nChannel, LaneGroups eGroups)
{
    return Path::template Filter<4>(kernel, blocks, nChannel, eGroups);
}

template <class Path, class Kernel>
[[gnu::flatten, gnu::target("avx512f")]] size_t FilterEights(const Kernel& kernel, const SignalBlocks& blocks,
                                                             size_t nChannel, LaneGroups eGroups)
{
    return Path::template Filter<8>(kernel, blocks, nChannel, eGroups);
}
#endif

/// Runs `kernel` over every channel, in the widest groups that fit.
template <class Path, class Kernel>
void FilterWidest(const Kernel& kernel, const SignalBlocks& blocks, LanePlan plan)
{
    size_t nChannel = 0;
#ifdef __x86_64__
    const auto fits = [&](LaneWidth eWidth) {
        return eWidth <= plan.eWidest && nChannel + size_t(eWidth) <= blocks.nChannels;
    };
    if (fits(LaneWidth::Eight))
        nChannel = FilterEights<Path>(kernel, blocks, nChannel, plan.eGroups);
    if (fits(LaneWidth::Four))
        nChannel = FilterFours<Path>(kernel, blocks, nChannel, plan.eGroups);
    if (fits(LaneWidth::Two))
        nChannel = FilterNarrow<Path, 2>(kernel, blocks, nChannel, plan.eGroups);
#endif
    if (nChannel < blocks.nChannels)
        FilterNarrow<Path, 1>(kernel, blocks, nChannel, plan.eGroups);
}

} // namespace lane_loop

/// Runs `kernel` over every channel, in the widest groups that fit. The processor must have `plan.eWidest`
/// lanes.
template <class Kernel>
void FilterInLanes(const Kernel& kernel, const SignalBlocks& blocks, LanePlan plan)
{
    if (blocks.nSamples == 1)
        lane_loop::FilterWidest<lane_loop::SideBySide>(kernel, blocks, plan);
    else
        lane_loop::FilterWidest<lane_loop::InPasses>(kernel, blocks, plan);
}

/// Runs `Kernel<nOrder>{arguments...}`, for an order of 1 to `MAX_ORDER`. The arguments come by value, in
/// registers: a kernel copied from the caller's memory could wait for the stores that have just written it.
template <template <size_t> class Kernel, size_t MAX_ORDER, class... Arguments>
void FilterOrderInLanes(size_t nOrder, const SignalBlocks& blocks, LanePlan plan, Arguments... arguments)
{
    Unrolled<MAX_ORDER>([&](auto i) {
        constexpr size_t ORDER = decltype(i)::value + 1;
        if (nOrder == ORDER)
            FilterInLanes(Kernel<ORDER>{arguments...}, blocks, plan);
    });
}

} // namespace km
