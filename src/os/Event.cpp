#include "os/Event.h"

#include "platform/Text.h"

#include <string_view>

namespace km
{
namespace
{

constexpr size_t MAX_NAME_LENGTH = 259;
constexpr size_t MAX_BYTES_PER_CHARACTER = 3;

std::shared_ptr<platform::Event> OpenAutoReset(std::string_view name)
{
    const std::optional<size_t> length = platform::WideLength(name);
    if (!length || *length > MAX_NAME_LENGTH)
        return nullptr;
    return platform::Event::Open(name, platform::ResetMode::Auto);
}

} // namespace

COsEvent::COsEvent(const char* pName)
{
    m_event = OpenAutoReset(pName ? pName : "");
}

COsEvent::COsEvent(const char16_t* pName)
{
    char name[MAX_NAME_LENGTH * MAX_BYTES_PER_CHARACTER];
    if (const std::optional<size_t> length = platform::WideToAnsi(pName ? pName : u"", name))
        m_event = OpenAutoReset({name, *length});
}

COsEventEx::COsEventEx(bool bCreate, uint32_t nFlags)
{
    if (bCreate)
        Create(nFlags);
}

bool COsEventEx::Create(uint32_t nFlags)
{
    using platform::ResetMode;

    if (!m_event)
        m_event = platform::Event::Open({}, (nFlags & MANUAL_RESET) ? ResetMode::Manual : ResetMode::Auto);
    return IsValid();
}

WaitResult OsEventHandle::Wait(uint32_t nMilliseconds)
{
    return m_event ? m_event->Wait(nMilliseconds) : WaitResult::Failed;
}

void OsEventHandle::Set()
{
    if (m_event)
        m_event->Set();
}

void OsEventHandle::Reset()
{
    if (m_event)
        m_event->Reset();
}

} // namespace km
