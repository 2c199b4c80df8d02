#include "Ovx/watch/handles/Describe.h"

namespace km
{
namespace
{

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

} // namespace km
