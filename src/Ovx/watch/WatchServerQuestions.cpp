#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/handles/Describe.h"
#include "Ovx/watch/symbols/FillBuffer.h"

namespace km
{

OvxError COvxWatchServerR0::GetHandleInfo(SymbolHandle nHandle, GUID& typeGuid, VariableAddress& address,
                                          SymbolDataBlock* pBlock)
{
    return DescribeHandle(*this, nHandle, typeGuid, address, pBlock);
}

OvxError COvxWatchServerR0::GetHandleAddress(SymbolHandle nHandle, VariableAddress& address)
{
    HandleTarget target;
    return Failed(CheckHandle(*this, nHandle, target)) ? OvxError::SymbolNotFound
                                                       : GetPlainAddress(target, address);
}

OvxError COvxWatchServerR0::BuildSymbolDescriptor(std::string_view path, uint32_t& nLength, uint8_t* pBuffer)
{
    return WritePathEntry(*this, path, nLength, pBuffer);
}

OvxError COvxWatchServerR0::GetTypeNameOfSymbol(std::string_view path, uint32_t& nLength, char* pBuffer)
{
    return WritePathTypeName(*this, path, nLength, pBuffer);
}

OvxError COvxWatchServerR0::CopyTypeDescriptor(std::string_view name, uint32_t& nLength, uint8_t* pBuffer)
{
    if (!HasSymbolData())
        return OvxError::SymbolNotFound;
    if (name.empty())
        return CopyToBuffer(m_symbols.pData->Image().types, nLength, pBuffer);
    const TypeDescriptor* pType = FindDataType(name);
    return pType ? CopyToBuffer(EntryBytes(*pType), nLength, pBuffer) : OvxError::SymbolNotFound;
}

} // namespace km
