#pragma once

namespace km
{

/// How many channels an engine filters side by side at most. It changes the speed, never a sample. An engine
/// that is asked for more lanes than the processor has uses `WidestLanes()`.
enum class LaneWidth
{
    One = 1,
    Two = 2,
    Four = 4,
    Eight = 8,
};

/// The widest that this processor can run.
LaneWidth WidestLanes();

/// How many groups of lanes an engine filters at once at most: while one group waits on its recursion,
/// another computes. Like the width, it changes the speed, never a sample.
enum class LaneGroups
{
    One = 1,
    Two = 2,
};

/// How an engine runs its channels side by side.
struct LanePlan
{
    /// No wider than this processor can run.
    static LanePlan For(LaneWidth eWidest, LaneGroups eGroups)
    {
        return {eWidest < WidestLanes() ? eWidest : WidestLanes(), eGroups};
    }

    LaneWidth eWidest;
    LaneGroups eGroups;
};

} // namespace km
