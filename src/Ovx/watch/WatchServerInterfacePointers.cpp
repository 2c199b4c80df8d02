#include "Ovx/watch/WatchServerR0.h"
#include "kmfilter/FrameworkRoot.h"

namespace km
{
namespace
{

/// The place of each listed pointer that is mapped and set, with the interface that it holds.
template <class Act>
void ForEachInterface(COvxWatchServerR0& server, const SymbolDataBlock& block, Act act)
{
    for (const InterfacePointerAddress& address : block.interfacePointers)
    {
        uint32_t nLength = sizeof(void*);
        uint8_t* pPlace = server.GetDataAddress(address.nIndexGroup, address.nIndexOffset, nLength);
        auto* pInterface = pPlace && nLength >= sizeof(void*) ? Load<IFrameworkRoot*>(pPlace) : nullptr;
        if (pInterface)
            act(pPlace, *pInterface);
    }
}

} // namespace

void COvxWatchServerR0::CountInterfacePointersInArray(const TypeDescriptor& type,
                                                      std::span<const ArrayDimension> dimensions,
                                                      uint16_t nDimension, const SymbolTable* pTable,
                                                      uint32_t& nCount)
{
    InterfacePointerCursor counter{.nCount = nCount};
    CollectInterfacePointersInArray(type, dimensions, nDimension, pTable, 0, 0, counter);
    nCount = counter.nCount;
}

void COvxWatchServerR0::CountInterfacePointerArray(const TypeDescriptor& type,
                                                   std::span<const ArrayDimension> dimensions,
                                                   uint16_t nDimension, uint32_t& nCount)
{
    InterfacePointerCursor counter{.nCount = nCount};
    CollectInterfacePointerArray(type, dimensions, nDimension, 0, 0, counter);
    nCount = counter.nCount;
}

void COvxWatchServerR0::CountInterfacePointers(const TypeDescriptor& type, const SymbolTable* pTable,
                                               uint32_t& nCount)
{
    InterfacePointerCursor counter{.nCount = nCount};
    CollectInterfacePointers(type, pTable, 0, 0, counter);
    nCount = counter.nCount;
}

void COvxWatchServerR0::CollectInterfacePointersInArray(const TypeDescriptor& type,
                                                        std::span<const ArrayDimension> dimensions,
                                                        uint16_t nDimension, const SymbolTable* pTable,
                                                        uint32_t nIndexGroup, uint32_t nIndexOffset,
                                                        InterfacePointerCursor& cursor)
{
    const bool bLast = nDimension + 1u == dimensions.size();
    const TypeDescriptor* pElement = bLast ? FindDataType(type.TypeName(), pTable) : nullptr;
    const uint32_t nStride = ElementStride(type.size, dimensions, nDimension);
    if (nDimension >= dimensions.size() || nStride == 0 || (bLast && !pElement))
        return;
    for (uint32_t i = 0; i < dimensions[nDimension].elements && cursor.Step(); ++i)
    {
        const uint32_t nAt = nIndexOffset + i * nStride;
        if (bLast)
            CollectInterfacePointers(*pElement, pTable, nIndexGroup, nAt, cursor);
        else
            CollectInterfacePointersInArray(type, dimensions, nDimension + 1, pTable, nIndexGroup, nAt,
                                            cursor);
    }
}

void COvxWatchServerR0::CollectInterfacePointerArray(const TypeDescriptor& type,
                                                     std::span<const ArrayDimension> dimensions,
                                                     uint16_t nDimension, uint32_t nIndexGroup,
                                                     uint32_t nIndexOffset, InterfacePointerCursor& cursor)
{
    const uint32_t nStride = ElementStride(type.size, dimensions, nDimension);
    if (nDimension >= dimensions.size() || nStride == 0)
        return;
    for (uint32_t i = 0; i < dimensions[nDimension].elements && cursor.Step(); ++i)
    {
        const uint32_t nAt = nIndexOffset + i * nStride;
        if (nDimension + 1u == dimensions.size())
            cursor.Emit(nIndexGroup, nAt);
        else
            CollectInterfacePointerArray(type, dimensions, nDimension + 1, nIndexGroup, nAt, cursor);
    }
}

void COvxWatchServerR0::CollectInterfacePointers(const TypeDescriptor& type, const SymbolTable* pTable,
                                                 uint32_t nIndexGroup, uint32_t nIndexOffset,
                                                 InterfacePointerCursor& cursor)
{
    if (type.arrayDimensions != 0)
        return CollectInterfacePointersInArray(type, type.Dimensions(), 0, pTable, nIndexGroup, nIndexOffset,
                                               cursor);
    if (cursor.nDepth == MAX_WALK_DEPTH)
        return;
    ++cursor.nDepth;
    for (const TypeDescriptor& member : type.SubItems())
    {
        if (!cursor.Step())
            break;
        // Such a member stands for its owner, whose pointers are counted where the owner lies.
        if (member.Has(TypeFlag::OwnerRedirect))
            continue;
        const TypeDescriptor* pType = FindDataType(member.TypeName(), pTable);
        const uint32_t nAt = nIndexOffset + member.offs;
        const TypeDescriptor* pShape = pType ? &ShapeOf(member, *pType) : &member;
        if (member.Has(TypeFlag::InterfacePointer) && pShape->arrayDimensions != 0)
            CollectInterfacePointerArray(*pShape, pShape->Dimensions(), 0, nIndexGroup, nAt, cursor);
        else if (member.Has(TypeFlag::InterfacePointer))
            cursor.Emit(nIndexGroup, nAt);
        else if (pType && pType->Has(TypeFlag::InterfacePointer) && member.arrayDimensions != 0)
            CollectInterfacePointersInArray(member, member.Dimensions(), 0, pTable, nIndexGroup, nAt, cursor);
        else if (pType && pType->Has(TypeFlag::InterfacePointer))
            CollectInterfacePointers(*pType, pTable, nIndexGroup, nAt, cursor);
    }
    --cursor.nDepth;
}

void COvxWatchServerR0::CollectSymbolInterfacePointers(const SymbolDataBlock& block,
                                                       InterfacePointerCursor& cursor)
{
    for (const SymbolElement& symbol : block.Symbols())
    {
        const SymbolDescriptor& entry = *symbol.pEntry;
        const TypeDescriptor* pType = FindDataType(entry.TypeName(), &block);
        if (entry.Has(SymbolFlag::InterfacePointer) && pType && pType->arrayDimensions != 0)
            CollectInterfacePointerArray(*pType, pType->Dimensions(), 0, entry.indexGroup, entry.indexOffset,
                                         cursor);
        else if (entry.Has(SymbolFlag::InterfacePointer))
            cursor.Emit(entry.indexGroup, entry.indexOffset);
        else if (pType && pType->Has(TypeFlag::InterfacePointer))
            CollectInterfacePointers(*pType, &block, entry.indexGroup, entry.indexOffset, cursor);
    }
}

bool COvxWatchServerR0::ListInterfacePointers(SymbolDataBlock& block)
{
    InterfacePointerCursor counter;
    CollectSymbolInterfacePointers(block, counter);
    // Without the whole list an online change could not give every pointer the reference that it takes.
    if (counter.IsExhausted())
        return false;
    if (counter.nCount == 0)
        return true;
    if (!block.interfacePointers.Allocate(counter.nCount, {this}))
        return false;
    InterfacePointerCursor collector{.room = block.interfacePointers};
    CollectSymbolInterfacePointers(block, collector);
    return collector.nCount == counter.nCount;
}

void COvxWatchServerR0::TransferInterfacePointers(const SymbolDataBlock& block,
                                                  const SymbolDataBlock& previous)
{
    ForEachInterface(*this, block, [](uint8_t*, IFrameworkRoot& object) { object.AddRef(); });
    ForEachInterface(*this, previous, [](uint8_t*, IFrameworkRoot& object) { object.Release(); });
}

HRESULT COvxWatchServerR0::ReleaseInterfacePointers(bool bClear)
{
    uint32_t nLast = 0;
    if (m_symbols.pData)
        ForEachInterface(*this, *m_symbols.pData, [&](uint8_t* pPlace, IFrameworkRoot& object) {
            nLast = object.Release();
            if (bClear)
                Store<IFrameworkRoot*>(pPlace, nullptr);
        });
    return HRESULT(nLast);
}

} // namespace km
