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

/// The handle of an event. Without an event, waits fail at once and the other operations do nothing.
class OsEventHandle
{
public:
    bool IsValid() const { return m_event != nullptr; }
    WaitResult Wait(uint32_t nMilliseconds);
    WaitResult WaitInfinite() { return Wait(WAIT_FOREVER); }
    void Set();
    void Reset();

protected:
    std::shared_ptr<platform::Event> m_event;
};

/// An auto-reset event that starts not signalled. Events of one name, narrow or wide, are one event.
class COsEvent : public OsEventHandle
{
public:
    /// Null gives an event without a name. A name is well-formed text of at most 259 characters.
    explicit COsEvent(const char* pName = nullptr);
    explicit COsEvent(const char16_t* pName);
    explicit COsEvent(std::nullptr_t) : COsEvent() {}
};

/// An event without a name that is created on request and starts not signalled.
class COsEventEx : public OsEventHandle
{
public:
    static constexpr uint32_t MANUAL_RESET = 1;

    explicit COsEventEx(bool bCreate = false, uint32_t nFlags = 0);

    /// Keeps an event that exists already. Tells whether there is one now.
    bool Create(uint32_t nFlags);
};

inline WaitResult OsWaitForObject(OsEventHandle& event, uint32_t nMs)
{
    return event.Wait(nMs);
}

} // namespace km
