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
