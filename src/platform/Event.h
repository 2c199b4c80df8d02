#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace km::platform
{

constexpr uint32_t WAIT_FOREVER = UINT32_MAX;

enum class WaitResult : int32_t
{
    Signalled = 0,
    TimedOut = 0x102,
    Failed = -1,
};

enum class ResetMode
{
    Auto,   ///< A signal releases one waiter and is used up by it.
    Manual, ///< A signal releases every waiter and stays until `Reset`.
};

/// Milliseconds of a clock that a host drives in place of real time.
using WaitClock = uint64_t (*)();

/// Makes timed waits measure their time-outs by `clock`, or by real time again for null. A wait then looks at
/// the clock at least once a real millisecond, so a host that moves it on ends the waits that it passes.
/// This is how a test lets a long time-out expire without waiting for it.
void SetWaitClock(WaitClock clock);

/// A signal that threads wait for. It lives as long as anybody holds it.
class Event
{
public:
    /// The living event of that name, or else a new one that is not signalled; always a new one for the
    /// empty name. Null when there is no memory.
    static std::shared_ptr<Event> Open(std::string_view name, ResetMode mode) noexcept;

    explicit Event(ResetMode mode) : m_mode(mode) {}

    void Set();
    void Reset();
    WaitResult Wait(uint32_t nMilliseconds);

private:
    const ResetMode m_mode;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bSignalled = false;
};

} // namespace km::platform
