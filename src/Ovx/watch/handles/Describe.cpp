#include "Ovx/watch/handles/Describe.h"

#include "Ovx/watch/symbols/FillBuffer.h"
#include "Ovx/watch/symbols/SymbolDraft.h"

namespace km
{
namespace
{

/// The type of a chain's head, when it is one plain address with a type.
const TypeDescriptor* PlainTypeOf(const DynamicSymbolRecord& head)
{
    return head.nInnerOffset == 0 ? head.pType : nullptr;
}

std::string_view ShownNameOf(const TypeDescriptor& type)
{
    return type.Has(TypeFlag::DataItem) || type.arrayDimensions > 0 ? type.TypeName() : type.Name();
}

OvxError DescribeChain(const DynamicSymbolRecord& head, GUID& typeGuid, VariableAddress& address)
{
    if (head.nInnerOffset != 0)
        return OvxError::Incompatible;

    const DynamicSymbolRecord& last = head.Last();
    typeGuid = last.pType ? GetTypeGuid(*last.pType) : GUID{};
    address = head.pNext ? VariableAddress{head.nIndexGroup, UINT32_MAX, last.pType ? last.nSize : 0}
                         : AddressOf(head);
    return OvxError::None;
}

} // namespace

OvxError DescribeHandle(IHandleServer& server, SymbolHandle nHandle, GUID& typeGuid, VariableAddress& address,
                        SymbolDataBlock* pBlock)
{
    if (nHandle == 0)
        return OvxError::InvalidContext;
    const HandleLookup found = LookUpNumber(server, nHandle, pBlock);
    if (found.fault == HandleFault::BeyondStatic)
        return OvxError::InvalidIndexOffset;
    // Any record in use is described, whether it heads a chain that keeps its meaning or not.
    if (found.pRecord && found.fault != HandleFault::FreeRecord)
        return DescribeChain(*found.pRecord, typeGuid, address);
    if (!found.Names())
        return OvxError::SymbolNotFound;

    const SymbolDescriptor& symbol = *found.pSymbol->pEntry;
    typeGuid = GetSymbolTypeGuid(symbol);
    address = AddressOf(symbol);
    return OvxError::None;
}

OvxError WritePathEntry(IHandleServer& server, std::string_view path, uint32_t& nLength, uint8_t* pBuffer)
{
    if (path.empty() && server.HasSymbolData())
        return CopyToBuffer(server.Symbols().pData->Image().symbols, nLength, pBuffer);

    return WithPath(server, path, [&](const HandleTarget& target, ScopedHandle&) {
        if (!target.pHead)
            return CopyToBuffer(EntryBytes(*target.pSymbol->pEntry), nLength, pBuffer);
        const TypeDescriptor* pType = PlainTypeOf(*target.pHead);
        SymbolDraft draft{.address = AddressOf(*target.pHead),
                          .name = server.GetSymbolPathByHandle(*target.pHead)};
        if (!pType || target.pHead->pNext || draft.name.size() > UINT16_MAX)
            return OvxError::Incompatible;

        draft.TakeFrom(*pType);
        draft.typeName = ShownNameOf(*pType);
        draft.bPersistent = pType->Has(TypeFlag::Persistent);
        return FillBuffer(draft.Length(), nLength, pBuffer, [&] { draft.Write({pBuffer, nLength}); });
    });
}

OvxError WritePathTypeName(IHandleServer& server, std::string_view path, uint32_t& nLength, char* pBuffer)
{
    return WithPath(server, path, [&](const HandleTarget& target, ScopedHandle&) {
        std::string_view name = target.pSymbol->pEntry->TypeName();
        if (target.pHead)
        {
            // The head of a chain describes the pointer; the path means what lies behind it.
            const TypeDescriptor* pType = target.pHead->pNext ? target.pHead->Last().pType : nullptr;
            pType = pType ? pType : PlainTypeOf(*target.pHead);
            if (!pType || target.pHead->nInnerOffset != 0)
                return OvxError::Incompatible;
            name = ShownNameOf(*pType);
        }
        return CopyToBuffer(BytesOfText({name.data(), name.size() + 1}), nLength, pBuffer);
    });
}

} // namespace km
