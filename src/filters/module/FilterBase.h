#pragma once

#include "filters/module/EventRecord.h"
#include "kmfilter/Logger.h"
#include "kmfilter/RuntimeObject.h"
#include "os/InterfaceHolder.h"
#include "os/Values.h"

#include <string_view>

namespace km
{

/// The interfaces that every filter object has, and its way to the runtime's logger.
///
/// Messages name their source as "<object>.KmFilter::<class>::<method>() ". They are created in the caller's
/// thread, one thread at a time, and dropped silently while there is no logger.
class CFilterBase : public IRuntimeObject,
                    public IDataAreaAccess,
                    public IParameterAccess,
                    public ILastMessageSource
{
public:
    HRESULT GetLastMessage(IRtLogMessage** ppOut) override;

protected:
    static constexpr int16_t LOG_LEVEL_TRACE = 0;
    static constexpr int16_t LOG_LEVEL_SILENT = 4;

    /// The class name, such as "CPT1", stays the caller's.
    explicit CFilterBase(std::string_view className) : m_className(className) {}
    ~CFilterBase() = default;

    /// Replaces the logger by the server's, or by none.
    void FetchLogger(IObjectServer* pServer) { m_logger.Fetch(pServer); }

    /// Replaces the last message. It is sent only when its severity reaches the log level and it is not the
    /// event sent last, so a filter that fails in every cycle does not flood the logger.
    void ReportEvent(const EventRecord& record, std::string_view method);

    /// Sends a message with the text "KmFilter::<class>::<method>() <text>", whatever the log level.
    void TraceEvent(const EventRecord& record, std::string_view method, std::string_view text);

    CWordValue m_logLevel{LOG_LEVEL_SILENT};

private:
    void CreateMessage(const EventRecord& record, std::string_view method,
                       CInterfacePtr<IRtLogMessage>& message);

    std::string_view m_className;
    CInterfaceHolderT<IRtLogger> m_logger{OBJID_EVENT_LOGGER};
    CInterfacePtr<IRtLogMessage> m_lastMessage;
    CInterfacePtr<IRtLogMessage> m_traceMessage;
    EventRecord m_lastSent{};
};

} // namespace km
