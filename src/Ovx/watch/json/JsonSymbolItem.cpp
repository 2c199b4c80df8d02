#include "Ovx/Errors.h"
#include "Ovx/watch/access/ObjectCall.h"
#include "Ovx/watch/access/ValueRequests.h"
#include "Ovx/watch/access/Values.h"
#include "Ovx/watch/json/JsonSymbolAccess.h"
#include "Ovx/watch/json/Serialize.h"

namespace km
{
namespace
{

bool MeansUnknown(OvxError error)
{
    return error == OvxError::SymbolNotFound || error == OvxError::NotFound;
}

/// A variable without memory of its own, or a property: its value is read into a copy.
bool NeedsCopy(const Place& place)
{
    return place.IsProperty() || (!place.IsCall() && !place.pData);
}

OvxError ReadCopy(IAccessServer& server, const Place& place, OsArray<uint8_t>& copy)
{
    MutableBytes buffer(copy);
    const OvxError error =
        place.IsCall() ? ReadByCall(server, place, buffer) : ReadPlace(server, place, buffer);
    if (!Failed(error))
        std::fill(copy.begin() + buffer.size(), copy.end(), 0);
    return error;
}

/// Calls the method with the inputs that the layout holds, and leaves what it gives in the layout's outputs.
/// The call takes the road of every call, which finds the object and its interface.
OvxError CallWithLayout(IAccessServer& server, const Place& place, CMethodCallLayout& layout)
{
    using Slot = CMethodCallLayout::Slot;
    uint64_t nOutputEnd = layout.ReturnLength();
    for (const Slot& slot : layout.Slots())
        nOutputEnd = std::max<uint64_t>(nOutputEnd, slot.nOutputAt.value_or(0) + uint64_t(slot.nLength));
    OsArray<uint8_t> input;
    OsArray<uint8_t> output;
    if (!input.Allocate(layout.InputSize()) || !output.Allocate(std::max<uint64_t>(nOutputEnd, 1)))
        return OvxError::NoMemory;
    for (const Slot& slot : layout.Slots())
    {
        if (slot.nInputAt)
            std::ranges::copy(layout.InputOf(slot), input.data() + *slot.nInputAt);
    }

    MutableBytes given(output.data(), size_t(nOutputEnd));
    if (const OvxError error = CallObject(server, place, input, given); Failed(error))
        return error;
    const auto copyOut = [&](MutableBytes target, size_t nAt) {
        if (nAt + target.size() <= given.size())
            std::copy_n(given.data() + nAt, target.size(), target.data());
    };
    copyOut(layout.ReturnValue(), 0);
    for (const Slot& slot : layout.Slots())
    {
        if (slot.nOutputAt)
            copyOut(layout.OutputOf(slot), *slot.nOutputAt);
    }
    return OvxError::None;
}

} // namespace

void CJsonSymbolAccessHandler::ClearItem()
{
    if (m_item.nHandle != 0)
        m_server.ReleaseHandle(m_item.nHandle);
    m_item = {};
    m_levels.Next() = {};
}

bool CJsonSymbolAccessHandler::ResolveSymbol(std::string_view path)
{
    ClearItem();
    m_state = State::Answered;
    if (!AllocHeapString(m_item.path, path))
    {
        m_bOutOfMemory = true;
        return false;
    }
    OvxError error = OvxError::SymbolNotFound;
    // The lookup ends a path at a NUL, which would take "A\u0000B" for the symbol A.
    const bool bNamesSymbol = m_server.HasSymbolData() && path.find('\0') == std::string_view::npos;
    m_item.nHandle = bNamesSymbol ? m_server.GetHandleByName(path, error) : 0;
    if (m_item.nHandle != 0)
        error = FindPlace(m_server, m_item.nHandle, Purpose::Read, m_item.place);
    if (Failed(error))
    {
        WriteError(path, MeansUnknown(error) ? "unknown" : GetOvxErrorText(error));
        return true;
    }

    const Place& place = m_item.place;
    if (place.IsCall() && !place.IsProperty())
    {
        if (!place.pRecord->pMethod)
            return false;
        m_item.pLayout.reset(new CMethodCallLayout(*place.pRecord->pMethod));
        if (!m_item.pLayout)
        {
            m_bOutOfMemory = true;
            return false;
        }
        const OvxError bound = m_item.pLayout->AllocateDataAreas();
        m_bOutOfMemory = bound == OvxError::NoMemory;
        if (Failed(bound))
            return false;
        m_state = State::Pending;
        return true;
    }
    m_item.pType = m_levels.BaseType(
        place.pRecord ? place.pRecord->pType : m_server.FindDataType(place.pSymbol->pEntry->TypeName()));
    return PrepareValue(m_item);
}

bool CJsonSymbolAccessHandler::PrepareValue(Item& item)
{
    const Place& place = item.place;
    uint8_t* pData = place.pData;
    uint32_t nSize = place.nSize;
    if (NeedsCopy(place))
    {
        if (!item.copy.Allocate(std::max<uint32_t>(place.nSize, 1)))
        {
            m_bOutOfMemory = true;
            return false;
        }
        if (const OvxError error = ReadCopy(m_server, place, item.copy); Failed(error))
        {
            WriteError(item.path.data(), GetOvxErrorText(error));
            return true;
        }
        pData = item.copy.data();
    }
    // A value that cannot be stored is answered as it is. Memory behind a pointer may be mapped read-only.
    const bool bStorable = !place.pSymbol->pEntry->Has(SymbolFlag::ReadOnly) &&
                           (NeedsCopy(place) || ConfirmPlace(m_server, place, Purpose::Write));
    m_levels.Next() = {.pType = item.pType,
                       .pTarget = bStorable ? pData : nullptr,
                       .pEnd = pData ? pData + nSize : nullptr,
                       .nStride = nSize,
                       .bit = place.bit};
    item.pValue = pData;
    m_state = State::Pending;
    return true;
}

bool CJsonSymbolAccessHandler::CompleteItem()
{
    if (m_item.bDone)
        return true;
    m_item.bDone = true;
    return m_item.pLayout ? CompleteCall(m_item) : CompleteValue(m_item);
}

bool CJsonSymbolAccessHandler::CompleteValue(Item& item)
{
    const Place& place = item.place;
    if (!item.pValue)
        return true;
    if (!item.copy.empty() && item.bChanged)
    {
        OvxError error = WriteByHandle(m_server, item.nHandle, Bytes(item.copy).first(place.nSize));
        if (!Failed(error))
            error = ReadCopy(m_server, place, item.copy);
        if (Failed(error))
        {
            WriteError(item.path.data(), GetOvxErrorText(error));
            return true;
        }
    }

    m_out.Key("value");
    if (place.bit)
        return m_out.Bool((*item.pValue >> *place.bit) & 1) == S_OK;
    LockOwner();
    const bool bWritten = WriteTyped(item.pType, {item.pValue, place.nSize});
    UnlockOwner();
    return bWritten;
}

bool CJsonSymbolAccessHandler::CompleteCall(Item& item)
{
    CMethodCallLayout& layout = *item.pLayout;
    if (const ParameterDescriptor* pMissing = layout.FirstMissingInput())
    {
        WriteError(pMissing->Name(), "missing");
        m_state = State::Answered;
        return true;
    }
    if (const OvxError error = CallWithLayout(m_server, item.place, layout); Failed(error))
    {
        m_bOutOfMemory = error == OvxError::NoMemory;
        WriteError(item.path.data(), GetOvxErrorText(error));
        return !m_bOutOfMemory;
    }

    const MethodDescriptor& method = layout.Method();
    if (layout.ReturnLength() > 0)
    {
        m_out.Key("value");
        if (!WriteTyped(m_levels.BaseType(m_server.FindDataType(method.ReturnTypeName())),
                        layout.ReturnValue()))
            return false;
    }
    bool bAny = false;
    uint32_t nIndex = 0;
    for (const ParameterDescriptor& parameter : method.Parameters())
    {
        const CMethodCallLayout::Slot& slot = layout.Slots()[nIndex++];
        const MutableBytes output = layout.OutputOf(slot);
        if (slot.nLength == 0 || output.empty())
            continue;
        if (!std::exchange(bAny, true))
        {
            m_out.Key("parameter");
            m_out.StartObject();
        }
        m_out.Key(parameter.Name());
        if (!WriteTyped(m_levels.BaseType(m_server.FindDataType(parameter.TypeName())), output))
            return false;
    }
    if (bAny)
        m_out.EndObject();
    return true;
}

} // namespace km
