#pragma once

#include "host/Allocator.h"
#include "host/Counted.h"
#include "kmfilter/Logger.h"

#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

namespace km::host
{

struct LoggedEvent
{
    GUID eventClass;
    uint32_t nEventId;
    uint16_t nSeverity;
    std::string source;
    std::string text; ///< What a trace says; empty for a failure.
};

/// One line: severity, event id, source and text.
std::ostream& operator<<(std::ostream& out, const LoggedEvent& event);

/// The event logger: keeps the messages that are sent. Any thread may use it. Each message that is alive
/// holds a reference to it.
class Logger final : public Counted<IRtLogger>
{
public:
    /// Runtimes differ in what their logger does.
    enum class Manner
    {
        CopiesArguments,
        TakesArgumentsOver,
        CreatesNoMessages,
    };

    explicit Logger(Allocator& allocator) : m_allocator(allocator) {}

    void SetManner(Manner manner) { m_manner = manner; }

    HRESULT CreateMessage(const GUID* pEventClass, uint32_t nEventId, uint16_t nSeverity,
                          IArgumentList* pArguments, IRtLogMessage** ppOut) override;

    /// The events sent so far, oldest first.
    std::vector<LoggedEvent> Events() const;
    /// What one of this logger's messages says, sent or not.
    static LoggedEvent Read(IRtLogMessage& message);

private:
    class Message;

    Allocator& m_allocator;
    std::atomic<Manner> m_manner = Manner::CopiesArguments;
    mutable std::mutex m_mutex;
    std::vector<LoggedEvent> m_events;
};

} // namespace km::host
