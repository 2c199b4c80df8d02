#include "host/Logger.h"

#include "os/InterfaceHolder.h"

#include <cstring>
#include <ostream>
#include <span>

namespace km::host
{
namespace
{

std::string TextOf(const void* pData, uint32_t nLength)
{
    const auto* pText = static_cast<const char*>(pData);
    return {pText, strnlen(pText, nLength)};
}

std::string SourceOf(IArgumentList* pArguments)
{
    const CInterfacePtr<IArgumentList> arguments(pArguments);
    uint32_t nCount = 0;
    ArgumentItem* pItems = nullptr;
    void* pData = nullptr;
    if (arguments)
    {
        arguments->GetCount(&nCount);
        arguments->GetItems(&pItems);
        arguments->GetData(&pData);
    }
    for (const ArgumentItem& item : std::span(pItems, nCount))
    {
        if (item.nType == ARGUMENT_TYPE_SOURCE)
            return TextOf(static_cast<const char*>(pData) + item.nOffset, item.nLength);
    }
    return {};
}

} // namespace

/// A message is its own argument object.
class Logger::Message final : public IRtLogMessage, public IRtMessageArgs, public IRtMessageArgsCopying
{
public:
    Message(Logger& logger, LoggedEvent event, bool bCopies)
        : m_logger(&logger), m_event(std::move(event)), m_bCopies(bCopies)
    {
    }

    const LoggedEvent& Event() const { return m_event; }

    uint32_t AddRef() override { return ++m_nReferences; }

    uint32_t Release() override
    {
        const uint32_t nLeft = --m_nReferences;
        if (nLeft == 0)
            delete this;
        return nLeft;
    }

    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override
    {
        const InterfaceOffer root = OfferAsRoot<IRtLogMessage>(this);
        return AnswerQuery(pIid, ppOut, {m_bCopies ? Offer<IRtMessageArgsCopying>(this) : root, root});
    }

    HRESULT GetArguments(IRtMessageArgs** ppOut) override
    {
        *ppOut = CInterfacePtr<IRtMessageArgs>(this).Detach();
        return S_OK;
    }

    HRESULT PrepareArguments() override
    {
        m_event.text.clear();
        return S_OK;
    }

    HRESULT AddArgument(uint16_t nType, const void* pData, uint32_t nLength) override
    {
        if (nType == ARGUMENT_TYPE_TEXT)
            m_event.text += TextOf(pData, nLength);
        if (!m_bCopies)
            m_logger->m_allocator.Free(const_cast<void*>(pData));
        return S_OK;
    }

    HRESULT Send(uint32_t, uint32_t) override
    {
        const std::lock_guard lock(m_logger->m_mutex);
        m_logger->m_events.push_back(m_event);
        return S_OK;
    }

private:
    void Unused3() override {}
    void Unused4() override {}
    void Unused5() override {}
    void Unused6() override {}
    void Unused7() override {}
    void Unused8() override {}
    void Unused9() override {}
    void Unused10() override {}

    std::atomic<uint32_t> m_nReferences = 1;
    const CInterfacePtr<Logger> m_logger;
    LoggedEvent m_event;
    const bool m_bCopies;
};

HRESULT Logger::CreateMessage(const GUID* pEventClass, uint32_t nEventId, uint16_t nSeverity,
                              IArgumentList* pArguments, IRtLogMessage** ppOut)
{
    const Manner manner = m_manner;
    if (manner == Manner::CreatesNoMessages)
        return E_OUTOFMEMORY;
    *ppOut = new Message(*this, {*pEventClass, nEventId, nSeverity, SourceOf(pArguments), {}},
                         manner == Manner::CopiesArguments);
    return S_OK;
}

std::vector<LoggedEvent> Logger::Events() const
{
    const std::lock_guard lock(m_mutex);
    return m_events;
}

LoggedEvent Logger::Read(IRtLogMessage& message)
{
    return static_cast<Message&>(message).Event();
}

std::ostream& operator<<(std::ostream& out, const LoggedEvent& event)
{
    char head[48];
    std::snprintf(head, sizeof head, "event 0x%04X, severity %u, from ", event.nEventId, event.nSeverity);
    return out << head << event.source << event.text;
}

} // namespace km::host
