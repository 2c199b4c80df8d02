#include "Ovx/watch/access/ObjectCall.h"

#include "Ovx/watch/access/MethodCall.h"
#include "Ovx/watch/symbols/IndexGroups.h"

namespace km
{
namespace
{

constexpr std::string_view STRING_PREFIX = "STRING(";
/// The method of an interface type that hands out an interface for its selector.
constexpr uint32_t SELECTOR_METHOD = 1;

void* QueryBySelector(const CallOptions& options, const TypeDescriptor& type, void* pObject)
{
    const MethodDescriptor* pQuery = GetTypeMethods(type).At(SELECTOR_METHOD);
    if (!pQuery)
        return nullptr;

    // The input is the selector and, right behind it, the place where the method stores the interface.
    std::array<void*, 2> words{};
    uint8_t* pInput = reinterpret_cast<uint8_t*>(words.data()) + sizeof(void*) - sizeof(uint32_t);
    Store<uint32_t>(pInput, type.selector);
    uint8_t nFound = 0;
    MutableBytes output(&nFound, 1);
    const OvxError error =
        CallMethod(*pQuery, pObject, {pInput, sizeof(uint32_t) + sizeof(void*)}, output, options);
    return !Failed(error) && nFound != 0 ? words[1] : nullptr;
}

/// The object as the interface that the record asks for, or null. `holder` takes any reference.
void* GetRecordInterface(const CallOptions& options, const DynamicSymbolRecord& record, void* pObject,
                         CInterfacePtr<IFrameworkRoot>& holder)
{
    if (!record.pCastType || !pObject)
        return pObject;
    if (record.pCastType->selector != 0)
        return QueryBySelector(options, *record.pCastType, pObject);
    if (record.bProperty)
        return nullptr;

    const GUID iid = GetTypeGuid(*record.pCastType);
    void* pInterface = nullptr;
    if (Failed(static_cast<IFrameworkRoot*>(pObject)->QueryInterface(&iid, &pInterface)))
        return nullptr;
    holder.Attach(static_cast<IFrameworkRoot*>(pInterface));
    return pInterface;
}

/// Whether the function table of an object that a pointer led to has the entries that a call reads: the
/// first, which also tells how far the interface lies from its object, and the call's own.
bool ConfirmFunctions(IAccessServer& server, const void* pObject, uint32_t nSlot)
{
    if (!pObject)
        return true;
    if (!server.ConfirmMemory(pObject, sizeof(void*), Purpose::Read))
        return false;
    const auto* pTable = Load<void* const*>(pObject);
    return !pTable || (server.ConfirmMemory(pTable, sizeof(void*), Purpose::Read) &&
                       server.ConfirmMemory(pTable + nSlot, sizeof(void*), Purpose::Read));
}

OvxError Call(IAccessServer& server, const Place& place, bool bSetter, Bytes input, MutableBytes& output)
{
    const DynamicSymbolRecord& record = *place.pRecord;
    const MethodDescriptor* pMethod = bSetter ? record.pSetter : record.pMethod;
    if (!pMethod)
        return OvxError::ServiceNotSupported;

    CallOptions options{.nContext = server.GetMethodCallContext(), .bAdjustObject = record.bObjectPointer};
    CInterfacePtr<IFrameworkRoot> holder; // Outlives the lock: releasing may destroy the object.
    CUnlockGuard lock(server);
    void* pObject = place.pData;
    if (pObject && record.bObjectPointer && record.nIndexGroup != IndexGroup::DirectObject)
        pObject = Load<void*>(pObject);
    // Behind a pointer the object may be any memory, until the entries that the call takes are confirmed.
    const bool bBehindPointer = IndexGroup::IsBehindPointer(record.nIndexGroup);
    if (bBehindPointer && record.pCastType && !ConfirmFunctions(server, pObject, SELECTOR_METHOD))
        return OvxError::AccessNotPermitted;
    pObject = GetRecordInterface(options, record, pObject, holder);
    if (bBehindPointer && !ConfirmFunctions(server, pObject, pMethod->slot))
        return OvxError::AccessNotPermitted;

    if (pMethod->Has(MethodFlag::WithoutLock))
        lock.Unlock();
    options.bReturnFillsOutput = bSetter;
    return CallMethod(*pMethod, pObject, input, output, options);
}

} // namespace

OvxError CallObject(IAccessServer& server, const Place& place, Bytes input, MutableBytes& output)
{
    return Call(server, place, false, input, output);
}

OvxError CallSetter(IAccessServer& server, const Place& place, Bytes value)
{
    if (place.IsReadOnly())
        return OvxError::AccessDenied;
    uint8_t nDiscarded = 0;
    MutableBytes output(&nDiscarded, 1);
    return Call(server, place, true, value, output);
}

OvxError ReadByCall(IAccessServer& server, const Place& place, MutableBytes& output)
{
    const MethodDescriptor* pGetter = place.IsProperty() ? place.pRecord->pMethod : nullptr;
    if (!pGetter || pGetter->parameterCount != 0 || pGetter->returnSize <= output.size() ||
        !pGetter->ReturnTypeName().starts_with(STRING_PREFIX))
        return CallObject(server, place, {}, output);

    OsArray<uint8_t> text;
    if (!text.Allocate(pGetter->returnSize))
        return OvxError::NoMemory;
    MutableBytes whole(text);
    if (Failed(CallObject(server, place, {}, whole)))
        return OvxError::InvalidSize;
    std::copy_n(text.begin(), output.size(), output.begin());
    return OvxError::None;
}

OvxError WriteByCall(IAccessServer& server, const Place& place, Bytes data)
{
    if (!place.IsProperty())
    {
        MutableBytes nothing;
        return CallObject(server, place, data, nothing);
    }

    const MethodDescriptor* pSetter = place.pRecord->pSetter;
    const ParameterDescriptor* pValue =
        pSetter && pSetter->parameterCount == 1 ? pSetter->Parameters().At(0) : nullptr;
    if (!pValue || pValue->size <= data.size() || !pValue->TypeName().starts_with(STRING_PREFIX))
        return CallSetter(server, place, data);

    OsArray<uint8_t> text;
    if (!text.Allocate(pValue->size))
        return OvxError::NoMemory;
    std::copy(data.begin(), data.end(), text.begin());
    return CallSetter(server, place, text);
}

} // namespace km
