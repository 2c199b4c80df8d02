#include "Ovx/watch/json/JsonSymbolAccess.h"

#include <algorithm>
#include <cctype>

namespace km
{
namespace
{

bool SameKey(std::string_view key, std::string_view name)
{
    return std::ranges::equal(key, name, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

void Echo(CJsonTextWriter& out, const JsonScalar& scalar)
{
    std::visit(
        [&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, int64_t>)
                out.Int64(value);
            else if constexpr (std::is_same_v<Value, JsonScalar::Unsigned>)
                out.Uint64(value.n);
            else if constexpr (std::is_same_v<Value, double>)
                out.Double(value);
            else if constexpr (std::is_same_v<Value, bool>)
                out.Bool(value);
            else if constexpr (std::is_same_v<Value, std::string_view>)
                out.String(value);
            else
                out.Null();
        },
        scalar.value);
}

} // namespace

CJsonSymbolAccessHandler::CJsonSymbolAccessHandler(IAccessServer& server, IJsonServer& clock)
    : m_server(server), m_clock(clock), m_levels(server)
{
}

CJsonSymbolAccessHandler::CJsonSymbolAccessHandler(IAccessServer& server, IJsonServer& clock,
                                                   std::span<char> room)
    : m_server(server), m_clock(clock), m_out(room), m_levels(server)
{
}

CJsonSymbolAccessHandler::~CJsonSymbolAccessHandler()
{
    ClearItem();
    while (m_nLocks > 0)
        UnlockOwner();
}

OvxError CJsonSymbolAccessHandler::Run(JsonText request)
{
    // Without the writer's memory no answer could be given to what the request does.
    if (m_out.OutOfMemory())
        return OvxError::NoMemory;
    const OvxError error = ParseJson(request, *this);
    ClearItem();
    while (m_nLocks > 0)
        UnlockOwner();
    if (m_bOutOfMemory || m_out.OutOfMemory() || error == OvxError::NoMemory)
        return OvxError::NoMemory;
    // An answer that is not one whole value would be no JSON.
    return Failed(error) || !m_out.IsComplete() ? OvxError::Generic : OvxError::None;
}

void CJsonSymbolAccessHandler::LockOwner()
{
    ++m_nLocks;
    m_server.Lock();
}

void CJsonSymbolAccessHandler::UnlockOwner()
{
    --m_nLocks;
    m_server.Unlock();
}

void CJsonSymbolAccessHandler::ReleaseValueLock()
{
    if (std::exchange(m_bValueLock, false))
        UnlockOwner();
}

bool CJsonSymbolAccessHandler::OnScalar(const JsonScalar& scalar)
{
    const auto* pText = std::get_if<std::string_view>(&scalar.value);
    if (m_state == State::SymbolName || m_state == State::TypeName)
    {
        // Only a text can answer them; anything else would leave a key without its value.
        if (!pText)
            return false;
        if (m_state == State::TypeName)
        {
            WriteDataType(*pText);
            m_state = State::Answered;
            return true;
        }
        m_out.String(*pText);
        return ResolveSymbol(*pText);
    }

    if (Echoes())
        Echo(m_out, scalar);
    if (!m_bStoring)
        return true;
    JsonSlot& slot = m_levels.Next();
    if (StoreJsonScalar(slot, scalar) == JsonStore::Stored && slot.CanStore())
        m_item.bChanged = true;
    slot.Advance();
    return true;
}

bool CJsonSymbolAccessHandler::StartObject()
{
    if (m_state == State::SymbolName || m_state == State::TypeName)
        return false;
    if (Echoes())
        m_out.StartObject();
    return m_levels.Open();
}

bool CJsonSymbolAccessHandler::StartArray()
{
    if (m_state == State::SymbolName || m_state == State::TypeName)
        return false;
    if (Echoes())
        m_out.StartArray();
    // Each object of a top-level array is a request of its own.
    if (m_levels.Count() == 0)
        ++m_nRequestLevel;
    const bool bTyped = m_bStoring && m_levels.Next().pType;
    return bTyped ? m_levels.OpenArray() : m_levels.Open();
}

bool CJsonSymbolAccessHandler::EndArray(rapidjson::SizeType /*nElements*/)
{
    if (Echoes())
        m_out.EndArray();
    if (!m_levels.Close())
        return false;
    if (m_levels.Count() == 0)
        --m_nRequestLevel;
    return true;
}

bool CJsonSymbolAccessHandler::EndObject(rapidjson::SizeType /*nMembers*/)
{
    if (m_levels.Count() == m_nRequestLevel)
    {
        ReleaseValueLock();
        m_bStoring = false;
        if (m_state == State::Pending && !CompleteItem())
            return false;
        m_state = State::Idle;
        ClearItem();
    }
    else if (m_levels.Count() == m_nRequestLevel + 1 && m_state == State::Parameters)
    {
        m_bStoring = false;
        m_state = State::Pending;
    }
    if (Echoes())
        m_out.EndObject();
    return m_levels.Close();
}

bool CJsonSymbolAccessHandler::Key(const char* pText, rapidjson::SizeType nLength, bool /*bCopy*/)
{
    const std::string_view key(pText, nLength);
    const uint32_t nCount = m_levels.Count();
    if (nCount == 0)
        return false;
    // Inside a value that is being stored, keys name the members of its type. A value that cannot be stored,
    // such as that of a read-only symbol, has no members to find: its keys are passed over like its scalars.
    const uint32_t nStoreLevel = m_state == State::Parameters ? m_nRequestLevel + 1 : m_nRequestLevel;
    if (m_bStoring && nCount > nStoreLevel && m_levels.Enclosing().CanStore())
        return m_levels.PrepareMember(key);

    if (Echoes())
        m_out.Key(key);
    if (nCount == m_nRequestLevel)
        return RequestKey(key);
    if (nCount == m_nRequestLevel + 1 && m_state == State::Parameters)
        return ParameterKey(key);
    return true;
}

bool CJsonSymbolAccessHandler::RequestKey(std::string_view key)
{
    ReleaseValueLock();
    m_bStoring = false;
    if (SameKey(key, "datatype") && m_state == State::Idle)
    {
        m_state = State::TypeName;
        return true;
    }
    if (SameKey(key, "symbols") && m_state == State::Idle)
    {
        WriteSymbolList();
        m_state = State::Answered;
        return true;
    }
    if (SameKey(key, "symbol"))
    {
        if (m_state == State::Pending && !CompleteItem())
            return false;
        if (Answering())
            m_out.Key(key);
        // A later symbol replaces the earlier one, so that no value meant for it reaches the earlier.
        ClearItem();
        m_state = State::SymbolName;
        return true;
    }
    // Without a symbol there is nothing to call: the object is repeated as any other key's value.
    if (SameKey(key, "parameter") && Answering())
    {
        m_state = State::Parameters;
        return true;
    }
    if (SameKey(key, "value"))
    {
        LockOwner();
        m_bValueLock = m_bStoring = true;
        return true;
    }

    if (m_state == State::Pending && !CompleteItem())
        return false;
    if (Answering())
        m_out.Key(key);
    if (SameKey(key, "datatype"))
        WriteTypeName();
    else if (SameKey(key, "info"))
        WriteInfo();
    else if (SameKey(key, "timestamp"))
        WriteTimestamp();
    else
    {
        m_state = State::Echo;
        return true;
    }
    m_state = State::Answered;
    return true;
}

bool CJsonSymbolAccessHandler::ParameterKey(std::string_view key)
{
    m_bStoring = false;
    CMethodCallLayout* pLayout = m_item.pLayout.get();
    if (!pLayout)
        return true;
    uint32_t nIndex = 0;
    for (const ParameterDescriptor& parameter : pLayout->Method().Parameters())
    {
        CMethodCallLayout::Slot& slot = pLayout->Slots()[nIndex++];
        if (parameter.Name() != key || !parameter.Has(ParameterFlag::Input))
            continue;
        const TypeDescriptor* pType = m_levels.BaseType(m_server.FindDataType(parameter.TypeName()));
        const MutableBytes input = pLayout->InputOf(slot);
        if (!pType || input.empty())
            return false;
        m_levels.Next() = {.pType = pType,
                           .pTarget = input.data(),
                           .pEnd = input.data() + input.size(),
                           .nStride = uint32_t(input.size())};
        slot.bInputMissing = false;
        m_bStoring = true;
        return true;
    }
    WriteError(key, "unknown");
    m_state = State::Answered;
    return true;
}

} // namespace km
