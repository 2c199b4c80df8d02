#include "os/Event.h"

#include <string_view>

namespace km
{

COsEvent::COsEvent(const char* pName)
{
    constexpr size_t MAX_NAME_LENGTH = 259;

    const std::string_view name = pName ? pName : "";
    if (name.size() <= MAX_NAME_LENGTH)
        m_event = platform::Event::Open(name, platform::ResetMode::Auto);
}

WaitResult COsEvent::Wait(uint32_t nMilliseconds)
{
    return m_event ? m_event->Wait(nMilliseconds) : WaitResult::Failed;
}

void COsEvent::Set()
{
    if (m_event)
        m_event->Set();
}

void COsEvent::Reset()
{
    if (m_event)
        m_event->Reset();
}

} // namespace km
