#include "Ovx/watch/symbols/InterfacePointers.h"

#include "Ovx/watch/symbols/SymbolTable.h"

namespace km
{
namespace
{

/// The pointers of every symbol, in the order of the index. A count takes the entries as they lie, which a
/// large table reads many times quicker, and which gives the same sum.
void CollectSymbolPointers(IInterfacePointerServer& server, const SymbolTable& table,
                           InterfacePointerCursor& cursor)
{
    const auto collect = [&](const SymbolDescriptor& entry) {
        const TypeDescriptor* pType = server.FindDataType(entry.TypeName(), &table);
        if (entry.Has(SymbolFlag::InterfacePointer) && pType && pType->arrayDimensions != 0)
            server.CollectInterfacePointerArray(*pType, pType->Dimensions(), 0, entry.indexGroup,
                                                entry.indexOffset, cursor);
        else if (entry.Has(SymbolFlag::InterfacePointer))
            cursor.Emit(entry.indexGroup, entry.indexOffset);
        else if (pType && pType->Has(TypeFlag::InterfacePointer))
            server.CollectInterfacePointers(*pType, &table, entry.indexGroup, entry.indexOffset, cursor);
    };
    if (cursor.room.empty())
        table.ForEachSymbolEntryAsStored(collect);
    else
        table.ForEachSymbolEntry(collect);
}

} // namespace

void CollectPointersInArray(IInterfacePointerServer& server, const TypeDescriptor& type,
                            std::span<const ArrayDimension> dimensions, uint16_t nDimension,
                            const SymbolTable* pTable, uint32_t nIndexGroup, uint32_t nIndexOffset,
                            InterfacePointerCursor& cursor)
{
    const bool bLast = nDimension + 1u == dimensions.size();
    const TypeDescriptor* pElement = bLast ? server.FindDataType(type.TypeName(), pTable) : nullptr;
    const uint32_t nStride = ElementStride(type.size, dimensions, nDimension);
    if (nDimension >= dimensions.size() || nStride == 0 || (bLast && !pElement))
        return;
    cursor.walk.EachElement(dimensions[nDimension].elements, [&](uint64_t i) {
        const uint32_t nAt = nIndexOffset + uint32_t(i) * nStride;
        if (bLast)
            server.CollectInterfacePointers(*pElement, pTable, nIndexGroup, nAt, cursor);
        else
            server.CollectInterfacePointersInArray(type, dimensions, nDimension + 1, pTable, nIndexGroup, nAt,
                                                   cursor);
        return true;
    });
}

void CollectPointerArray(IInterfacePointerServer& server, const TypeDescriptor& type,
                         std::span<const ArrayDimension> dimensions, uint16_t nDimension,
                         uint32_t nIndexGroup, uint32_t nIndexOffset, InterfacePointerCursor& cursor)
{
    const uint32_t nStride = ElementStride(type.size, dimensions, nDimension);
    if (nDimension >= dimensions.size() || nStride == 0)
        return;
    cursor.walk.EachElement(dimensions[nDimension].elements, [&](uint64_t i) {
        const uint32_t nAt = nIndexOffset + uint32_t(i) * nStride;
        if (nDimension + 1u == dimensions.size())
            cursor.Emit(nIndexGroup, nAt);
        else
            server.CollectInterfacePointerArray(type, dimensions, nDimension + 1, nIndexGroup, nAt, cursor);
        return true;
    });
}

void CollectPointersOfType(IInterfacePointerServer& server, const TypeDescriptor& type,
                           const SymbolTable* pTable, uint32_t nIndexGroup, uint32_t nIndexOffset,
                           InterfacePointerCursor& cursor)
{
    if (type.arrayDimensions != 0)
        return server.CollectInterfacePointersInArray(type, type.Dimensions(), 0, pTable, nIndexGroup,
                                                      nIndexOffset, cursor);
    const TypeWalk::Level level(cursor.walk);
    if (!level)
        return;
    cursor.walk.EachMember(type, [&](const TypeDescriptor& member) {
        // Such a member stands for its owner, whose pointers are counted where the owner lies.
        if (member.Has(TypeFlag::OwnerRedirect))
            return true;
        const TypeDescriptor* pType = server.FindDataType(member.TypeName(), pTable);
        const uint32_t nAt = nIndexOffset + member.offs;
        const TypeDescriptor* pShape = pType ? &ShapeOf(member, *pType) : &member;
        if (member.Has(TypeFlag::InterfacePointer) && pShape->arrayDimensions != 0)
            server.CollectInterfacePointerArray(*pShape, pShape->Dimensions(), 0, nIndexGroup, nAt, cursor);
        else if (member.Has(TypeFlag::InterfacePointer))
            cursor.Emit(nIndexGroup, nAt);
        else if (pType && pType->Has(TypeFlag::InterfacePointer) && member.arrayDimensions != 0)
            server.CollectInterfacePointersInArray(member, member.Dimensions(), 0, pTable, nIndexGroup, nAt,
                                                   cursor);
        else if (pType && pType->Has(TypeFlag::InterfacePointer))
            server.CollectInterfacePointers(*pType, pTable, nIndexGroup, nAt, cursor);
        return true;
    });
}

bool MakeInterfacePointerList(IInterfacePointerServer& server, ServerMemory memory, const SymbolTable& table,
                              ServerArray<InterfacePointerAddress>& list)
{
    InterfacePointerCursor counter;
    CollectSymbolPointers(server, table, counter);
    if (counter.walk.IsExhausted())
        return false;
    if (counter.nCount == 0)
        return true;
    if (!list.Allocate(counter.nCount, memory))
        return false;
    InterfacePointerCursor collector{.room = list};
    CollectSymbolPointers(server, table, collector);
    return collector.nCount == counter.nCount;
}

} // namespace km
