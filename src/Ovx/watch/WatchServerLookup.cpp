#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/symbols/AddressLookup.h"
#include "os/CopyText.h"

namespace km
{

const TypeDescriptor* COvxWatchServerR0::FindDataType(std::string_view name, const SymbolTable* pTable)
{
    pTable = OrInstalled(pTable);
    return pTable ? pTable->FindDataTypeInBlock(name) : nullptr;
}

const TypeDescriptor* COvxWatchServerR0::FindSubArrayType(const TypeDescriptor& array,
                                                          const SymbolTable* pTable)
{
    return km::FindSubArrayType(*this, array, pTable);
}

const SymbolDescriptor* COvxWatchServerR0::FindSymbol(std::string_view path, const SymbolTable* pTable,
                                                      bool bAllowPrefix)
{
    pTable = OrInstalled(pTable);
    if (!pTable)
        return nullptr;
    const SymbolElement* pSymbol = pTable->FindSymbolElement(path);
    if (!pSymbol && bAllowPrefix)
        pSymbol = pTable->FindBaseSymbol(path);
    return pSymbol ? pSymbol->pEntry : nullptr;
}

const TypeDescriptor* COvxWatchServerR0::FindSubItemByOffset(const TypeDescriptor& type, uint32_t nOffset,
                                                             uint32_t nSize, bool bSecondSizeWord)
{
    return km::FindSubItemByOffset(*this, type, nOffset, nSize, bSecondSizeWord);
}

const TypeDescriptor* COvxWatchServerR0::FindSubItemByOffsetAndSize(const VariableAddress& address,
                                                                    bool bSecondSizeWord)
{
    const SymbolDescriptor* pSymbol =
        m_symbols.pData ? FindSymbolByAddress(*m_symbols.pData, address) : nullptr;
    const TypeDescriptor* pType = pSymbol ? FindDataType(pSymbol->TypeName()) : nullptr;
    if (!pType || (bSecondSizeWord ? address.nSize == pType->offs : address.nSize == pSymbol->size))
        return pType;
    if (address.nSize >= pSymbol->size)
        return nullptr;
    return FindSubItemByOffset(*pType, address.nIndexOffset - pSymbol->indexOffset, address.nSize,
                               bSecondSizeWord);
}

OvxError COvxWatchServerR0::GetTypeNameByAddress(const VariableAddress& address, uint32_t& nLength,
                                                 char* pBuffer)
{
    const TypeDescriptor* pType = FindSubItemByOffsetAndSize(address, false);
    if (!pType)
        return OvxError::NotFound;
    if (pType->nameLength >= nLength)
        return OvxError::InvalidSize;
    nLength = pType->nameLength + 1;
    if (pBuffer)
        CopyText({pBuffer, nLength}, pType->Name());
    return OvxError::None;
}

uint32_t COvxWatchServerR0::GetSymbolNameByAddress(const VariableAddress& address, std::span<char> text)
{
    return m_symbols.pData ? FindSymbolPathByAddress(*m_symbols.pData, address, text) : 0;
}

uint32_t COvxWatchServerR0::AppendSubItemPath(const TypeDescriptor& type, uint32_t nOffset, uint32_t nSize,
                                              const TypeDescriptor* pStopType, std::span<char> text,
                                              const SymbolTable* pTable, bool bExact)
{
    pTable = OrInstalled(pTable);
    return pTable ? AppendTypeItemPath(*pTable, type, {nOffset, nSize, pStopType, bExact}, text) : 0;
}

} // namespace km
