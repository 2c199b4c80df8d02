#include "Ovx/watch/FillBuffer.h"
#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/handles/Describe.h"
#include "Ovx/watch/symbols/SymbolDraft.h"

namespace km
{
namespace
{

OvxError CopyOut(Bytes data, uint32_t& nLength, void* pBuffer)
{
    return FillBuffer(uint32_t(data.size()), nLength, pBuffer,
                      [&] { std::ranges::copy(data, static_cast<uint8_t*>(pBuffer)); });
}

/// The type of a chain's head, when it is one plain address with a type.
const TypeDescriptor* PlainTypeOf(const DynamicSymbolRecord& head)
{
    return head.nInnerOffset == 0 ? head.pType : nullptr;
}

std::string_view ShownNameOf(const TypeDescriptor& type)
{
    return type.Has(TypeFlag::DataItem) || type.arrayDimensions > 0 ? type.TypeName() : type.Name();
}

} // namespace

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
    if (path.empty() && HasSymbolData())
        return CopyOut(m_symbols.pData->Image().symbols, nLength, pBuffer);

    return WithPath(*this, path, [&](const HandleTarget& target, ScopedHandle&) {
        if (!target.pHead)
            return CopyOut(EntryBytes(*target.pSymbol->pEntry), nLength, pBuffer);
        const TypeDescriptor* pType = PlainTypeOf(*target.pHead);
        SymbolDraft draft{.address = AddressOf(*target.pHead), .name = GetSymbolPathByHandle(*target.pHead)};
        if (!pType || target.pHead->pNext || draft.name.size() > UINT16_MAX)
            return OvxError::Incompatible;

        draft.TakeFrom(*pType);
        draft.typeName = ShownNameOf(*pType);
        draft.bPersistent = pType->Has(TypeFlag::Persistent);
        return FillBuffer(draft.Length(), nLength, pBuffer, [&] { draft.Write({pBuffer, nLength}); });
    });
}

OvxError COvxWatchServerR0::GetTypeNameOfSymbol(std::string_view path, uint32_t& nLength, char* pBuffer)
{
    return WithPath(*this, path, [&](const HandleTarget& target, ScopedHandle&) {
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
        return CopyOut(BytesOfText({name.data(), name.size() + 1}), nLength, pBuffer);
    });
}

OvxError COvxWatchServerR0::CopyTypeDescriptor(std::string_view name, uint32_t& nLength, uint8_t* pBuffer)
{
    if (!HasSymbolData())
        return OvxError::SymbolNotFound;
    if (name.empty())
        return CopyOut(m_symbols.pData->Image().types, nLength, pBuffer);
    const TypeDescriptor* pType = FindDataType(name);
    return pType ? CopyOut(EntryBytes(*pType), nLength, pBuffer) : OvxError::SymbolNotFound;
}

} // namespace km
