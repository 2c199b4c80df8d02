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

} // namespace km
