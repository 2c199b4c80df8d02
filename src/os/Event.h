#pragma once

#include "platform/Event.h"

#include <cstdint>
#include <memory>

namespace km
{

/// The names of the module's events begin with this.
constexpr char EVENT_NAME_PREFIX[] = "W32Evt_";

using platform::WAIT_FOREVER;
using platform::WaitResult;

/// An auto-reset event that starts not signalled. Events of one name are one event. When the creation
/// has failed, waits fail at once and the other operations do nothing.
class COsEvent
{
public:
    /// Null gives an event without a name. A name has at most 259 characters.
    explicit COsEvent(const char* pName = nullptr);

    bool IsValid() const { return m_event != nullptr; }
    WaitResult Wait(uint32_t nMilliseconds);
    WaitResult WaitInfinite() { return Wait(WAIT_FOREVER); }
    void Set();
    void Reset();

private:
    std::shared_ptr<platform::Event> m_event;
};

} // namespace km
