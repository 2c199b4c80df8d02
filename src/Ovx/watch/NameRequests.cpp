#include "Ovx/watch/NameRequests.h"

#include "Ovx/watch/handles/Describe.h"
#include "Ovx/watch/symbols/IecTypes.h"
#include "Ovx/watch/symbols/IndexGroups.h"
#include "Ovx/watch/symbols/SymbolDraft.h"

namespace km
{
namespace
{

/// A property is reached by a call, so it has no address.
VariableAddress ShownAddressOf(const DynamicSymbolRecord& head)
{
    return head.bProperty && !head.pNext ? VariableAddress{IndexGroup::Method, 0, head.nSize}
                                         : AddressOf(head.Last());
}

/// Turns the draft of a pointer or reference into that of its target. False when it is neither.
bool Dereference(SymbolDraft& draft)
{
    for (const std::string_view prefix : {POINTER_PREFIX, REFERENCE_PREFIX})
    {
        if (draft.typeName.starts_with(prefix))
        {
            draft.typeName.remove_prefix(prefix.size());
            draft.dataType = GetIecTypeId(draft.typeName);
            return true;
        }
    }
    return false;
}

/// The type of what a chain ends in: that of its last record which has one, dereferenced if more follows.
void DraftTypeOfChain(const DynamicSymbolRecord& head, SymbolDraft& draft)
{
    const DynamicSymbolRecord* pTyped = &head;
    for (const DynamicSymbolRecord* pRecord = head.pNext; pRecord; pRecord = pRecord->pNext)
        pTyped = pRecord->pType ? pRecord : pTyped;

    const TypeDescriptor& type = *pTyped->pType;
    draft.TakeFrom(type);
    draft.typeName = type.Has(TypeFlag::DataItem) ? type.TypeName() : type.Name();
    draft.bPersistent = type.Has(TypeFlag::DataItem) && type.Has(TypeFlag::Persistent);
    if (pTyped->pNext && !Dereference(draft) && type.arrayDimensions > 0)
        draft.typeName = type.Name();
}

OvxError DraftChain(IHandleServer& server, const HandleTarget& target, SymbolDraft& draft)
{
    const DynamicSymbolRecord& head = *target.pHead;
    draft.name = server.GetSymbolPathByHandle(head);
    draft.address = ShownAddressOf(head);
    if (head.nInnerOffset != 0 || draft.name.size() > UINT16_MAX)
        return OvxError::Incompatible;

    // The table need not describe a pointer type. What it points to then goes by the symbol's type name.
    // That may be the name of an array of pointers.
    draft.typeName = target.pSymbol->pEntry->TypeName();
    if (const size_t nPointer = draft.typeName.find(POINTER_PREFIX);
        nPointer != std::string_view::npos && !draft.typeName.starts_with(REFERENCE_PREFIX))
        draft.typeName.remove_prefix(nPointer);
    if (head.pType)
        DraftTypeOfChain(head, draft);
    else if (head.Last().pType)
        DraftTypeOfChain(head.Last(), draft);
    else if (head.pNext != &head.Last() || !Dereference(draft))
        return OvxError::SymbolNotFound;
    return OvxError::None;
}

OvxError AnswerChainEntry(IHandleServer& server, const HandleTarget& target, DataAnswer& answer)
{
    SymbolDraft draft;
    if (const OvxError error = DraftChain(server, target, draft); Failed(error))
        return error;
    if (draft.Length() > answer.ReadLength())
        draft.attributes = {};

    const auto room = answer.Reserve(draft.Length());
    if (!room)
        return OvxError::NoMemory;
    draft.Write(*room);
    answer.Shrink(answer.ReadLength());
    return OvxError::None;
}

/// The handle, followed by the size and the name of its base symbol's type.
OvxError AnswerHandleWithType(IHandleServer& server, SymbolHandle nHandle, const SymbolDescriptor& symbol,
                              DataAnswer& answer)
{
    constexpr size_t FIXED_LENGTH = 14;

    const TypeDescriptor* pType = server.FindDataType(symbol.TypeName());
    const std::string_view name = pType ? pType->Name() : symbol.TypeName();
    const size_t nLength = FIXED_LENGTH + name.size() + 1;
    if (answer.ReadLength() < nLength)
        return OvxError::InvalidSize;
    const auto room = answer.Reserve(nLength);
    if (!room)
        return OvxError::NoMemory;
    ByteWriter(*room)
        .U32(nHandle)
        .U32(pType ? pType->size : symbol.size)
        .U32(0)
        .U16(uint16_t(name.size()))
        .Text(name);
    return OvxError::None;
}

} // namespace

OvxError ReadHandleByName(IHandleServer& server, std::string_view path, DataAnswer& answer)
{
    if (answer.ReadLength() < sizeof(SymbolHandle))
        return OvxError::InvalidSize;
    return WithPath(server, path, [&](const HandleTarget& target, ScopedHandle& handle) {
        const OvxError error =
            answer.ReadLength() == sizeof(SymbolHandle)
                ? answer.Set(BytesOf(handle.Get()))
                : AnswerHandleWithType(server, handle.Get(), *target.pSymbol->pEntry, answer);
        if (!Failed(error))
            handle.Detach();
        return error;
    });
}

OvxError ReadAddressByName(IHandleServer& server, std::string_view path, DataAnswer& answer)
{
    return WithPath(server, path, [&](const HandleTarget& target, ScopedHandle&) {
        VariableAddress address{};
        if (const OvxError error = GetPlainAddress(target, address); Failed(error))
            return error;
        return answer.Set(BytesOf(target.pHead ? ShownAddressOf(*target.pHead) : address));
    });
}

OvxError ReadSymbolByName(IHandleServer& server, std::string_view path, DataAnswer& answer)
{
    return WithPath(server, path, [&](const HandleTarget& target, ScopedHandle&) {
        if (target.pHead)
            return AnswerChainEntry(server, target, answer);
        const Bytes entry = EntryBytes(*target.pSymbol->pEntry);
        return answer.Set(entry.first(std::min<size_t>(entry.size(), answer.ReadLength())));
    });
}

} // namespace km
