#pragma once

#include "Ovx/watch/handles/Handles.h"

namespace km
{

inline VariableAddress AddressOf(const SymbolDescriptor& symbol)
{
    return {symbol.indexGroup, symbol.indexOffset, symbol.size};
}

inline VariableAddress AddressOf(const DynamicSymbolRecord& record)
{
    return {record.nIndexGroup, record.nIndexOffset, record.nSize};
}

/// The address of the symbol, or of the chain's last position. A call has none, nor has a place inside a
/// symbol of a symbol data group.
inline OvxError GetPlainAddress(const HandleTarget& target, VariableAddress& address)
{
    const DynamicSymbolRecord* pHead = target.pHead;
    for (const DynamicSymbolRecord* pRecord = pHead; pRecord; pRecord = pRecord->pNext)
        if (pRecord->nInnerOffset != 0 || pRecord->pMethod)
            return OvxError::Incompatible;
    address = pHead ? AddressOf(pHead->Last()) : AddressOf(*target.pSymbol->pEntry);
    return OvxError::None;
}

/// The type and the address of what a handle's number names in a block, whatever its version byte; a null
/// block means the installed one. The offset is `UINT32_MAX` for data behind a pointer or a reference.
OvxError DescribeHandle(IHandleServer& server, SymbolHandle nHandle, GUID& typeGuid, VariableAddress& address,
                        SymbolDataBlock* pBlock);

/// The entry of what a path names: that of a symbol as it was downloaded, one made for the place at the end
/// of a chain. The empty path stands for the whole table. Lengths as with `FillBuffer`.
OvxError WritePathEntry(IHandleServer& server, std::string_view path, uint32_t& nLength, uint8_t* pBuffer);
/// The name of the type of what a path names, with its NUL.
OvxError WritePathTypeName(IHandleServer& server, std::string_view path, uint32_t& nLength, char* pBuffer);

/// Calls `use` with what a path stands for and gives its result. The path holds a handle only meanwhile.
template <class Use>
OvxError WithPath(IHandleServer& server, std::string_view path, Use use)
{
    if (!server.HasSymbolData())
        return OvxError::SymbolNotFound;
    ScopedHandle handle(server, path);
    if (Failed(handle.Error()))
        return handle.Error();
    HandleTarget target;
    const OvxError error = CheckHandle(server, handle.Get(), target);
    return Failed(error) ? error : use(target, handle);
}

} // namespace km
