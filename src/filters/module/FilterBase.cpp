/*
 * Builds the filters' log messages and decides which of them are sent. `ReportEvent` and
 * `TraceEvent` both go through `CreateMessage`, which hands the logger the source text in a
 * `CArgumentList` on the stack. They keep their messages in separate members, so a trace does not
 * replace what `GetLastMessage` returns.
 */
#include "filters/module/FilterBase.h"

#include "filters/module/Answer.h"
#include "filters/module/ArgumentList.h"
#include "os/CopyText.h"

#include <array>
#include <cstring>

namespace km
{
namespace
{

constexpr size_t MAX_TEXT_LENGTH = 510;

/// A NUL-terminated text on the stack.
using MessageText = std::array<char, MAX_TEXT_LENGTH + 1>;

/// What does not fit is cut off.
void Append(MessageText& text, std::initializer_list<std::string_view> pieces)
{
    // Each piece starts at the NUL that ends the text so far, so `text` must be zeroed or
    // terminated beforehand.
    for (const std::string_view piece : pieces)
        CopyText(std::span(text).subspan(std::strlen(text.data())), piece);
}

void AppendMethod(MessageText& text, std::string_view className, std::string_view method)
{
    Append(text, {"KmFilter::", className, "::", method, "() "});
}

CInterfacePtr<IRtMessageArgs> GetMessageArguments(IRtLogMessage* pMessage)
{
    CInterfacePtr<IRtMessageArgs> arguments;
    if (pMessage)
        pMessage->GetArguments(arguments.ReleaseAndGetAddress());
    return arguments;
}

/// An argument object that does not copy the data takes a copy over. Without memory nothing is added.
void AddMessageArgument(IRtMessageArgs& arguments, uint16_t nType, const void* pData, uint32_t nLength)
{
    if (QueryAs<IRtMessageArgsCopying>(&arguments).IsNull())
    {
        // The data may lie on the caller's stack, as the line in `TraceEvent` does, so an object
        // that keeps the pointer needs a block that outlives the call.
        void* pCopy = OsMemAllocateForRuntime(nLength);
        if (!pCopy)
            return;
        pData = std::memcpy(pCopy, pData, nLength);
    }
    arguments.AddArgument(nType, pData, nLength);
}

void AddTextArgument(IRtMessageArgs& arguments, const char* pText)
{
    AddMessageArgument(arguments, ARGUMENT_TYPE_TEXT, pText, uint32_t(std::strlen(pText) + 1));
}

} // namespace

HRESULT CFilterBase::GetLastMessage(IRtLogMessage** ppOut)
{
    // No reference is added here, and the filter may drop its own at the next report. Before the
    // first report the answer is a null pointer with success.
    return Answer(ppOut, m_lastMessage.Get());
}

void CFilterBase::ReportEvent(const EventRecord& record, std::string_view method)
{
    if (!m_logger)
        return;
    CreateMessage(record, method, m_lastMessage);
    // The message is kept even when it is not sent. Of the failures A, A, B, A the second is held
    // back, at a log level of 3 or less. Successes are not reported, so A, success, A is sent
    // once. The default level 4 lies above `SEVERITY_ERROR` and sends nothing.
    if (m_lastMessage && record != m_lastSent && record.nSeverity >= m_logLevel.Get())
    {
        m_lastMessage->Send(0, 0);
        m_lastSent = record;
    }
}

void CFilterBase::TraceEvent(const EventRecord& record, std::string_view method, std::string_view text)
{
    if (!m_logger)
        return;
    CreateMessage(record, method, m_traceMessage);
    const auto arguments = GetMessageArguments(m_traceMessage.Get());
    if (!arguments)
        return;

    MessageText line{};
    AppendMethod(line, m_className, method);
    Append(line, {text});
    arguments->PrepareArguments();
    AddTextArgument(*arguments.Get(), line.data());
    m_traceMessage->Send(0, 0);
}

void CFilterBase::CreateMessage(const EventRecord& record, std::string_view method,
                                CInterfacePtr<IRtLogMessage>& message)
{
    MessageText source{};
    GetObjectName(source.data(), uint32_t(source.size()));
    Append(source, {"."});
    AppendMethod(source, m_className, method);

    // The old message goes first, so that a logger that creates none leaves null, which both
    // callers check.
    message.AssignNull();
    CArgumentList list(source.data());
    // Without this reference, a logger that takes and drops one of its own would empty the list.
    const CInterfacePtr<IArgumentList> held(&list);
    m_logger->CreateMessage(&record.eventClass, record.nEventId, uint16_t(record.nSeverity), &list,
                            message.ReleaseAndGetAddress());
}

} // namespace km
