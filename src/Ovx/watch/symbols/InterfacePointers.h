#pragma once

#include "Ovx/watch/symbols/SymbolServer.h"

#include <span>

namespace km
{

class SymbolTable;

/// Where an interface pointer of the symbol data lies.
struct InterfacePointerAddress
{
    uint32_t nIndexGroup;
    uint32_t nIndexOffset;
};

/// Where the addresses of interface pointers go while types are walked. Without room it only counts. Each
/// element, member and pointer takes a step of the one walk, so that a downloaded table cannot keep the
/// server busy for long, whether it holds pointers or not; an exhausted walk makes no list.
struct InterfacePointerCursor
{
    void Emit(uint32_t nIndexGroup, uint32_t nIndexOffset)
    {
        if (!walk.Step())
            return;
        if (nCount < room.size())
            room[nCount] = {nIndexGroup, nIndexOffset};
        ++nCount;
    }

    std::span<InterfacePointerAddress> room{};
    uint32_t nCount = 0;
    TypeWalk walk{};
};

/// The replaceable operations of a watch server that listing interface pointers calls. The collectors go
/// deeper through them, so that a server that refines one is asked at every level.
struct IInterfacePointerServer
{
    virtual const TypeDescriptor* FindDataType(std::string_view name, const SymbolTable* pTable) = 0;
    /// The elements of an array of things that contain interface pointers, from dimension `nDimension` on.
    virtual void CollectInterfacePointersInArray(const TypeDescriptor& type,
                                                 std::span<const ArrayDimension> dimensions,
                                                 uint16_t nDimension, const SymbolTable* pTable,
                                                 uint32_t nIndexGroup, uint32_t nIndexOffset,
                                                 InterfacePointerCursor& cursor) = 0;
    /// An array of interface pointers, from dimension `nDimension` on.
    virtual void CollectInterfacePointerArray(const TypeDescriptor& type,
                                              std::span<const ArrayDimension> dimensions, uint16_t nDimension,
                                              uint32_t nIndexGroup, uint32_t nIndexOffset,
                                              InterfacePointerCursor& cursor) = 0;
    /// The members of a type that are or contain interface pointers.
    virtual void CollectInterfacePointers(const TypeDescriptor& type, const SymbolTable* pTable,
                                          uint32_t nIndexGroup, uint32_t nIndexOffset,
                                          InterfacePointerCursor& cursor) = 0;

protected:
    ~IInterfacePointerServer() = default;
};

// What the three collectors do unless they are replaced.

void CollectPointersInArray(IInterfacePointerServer& server, const TypeDescriptor& type,
                            std::span<const ArrayDimension> dimensions, uint16_t nDimension,
                            const SymbolTable* pTable, uint32_t nIndexGroup, uint32_t nIndexOffset,
                            InterfacePointerCursor& cursor);
void CollectPointerArray(IInterfacePointerServer& server, const TypeDescriptor& type,
                         std::span<const ArrayDimension> dimensions, uint16_t nDimension,
                         uint32_t nIndexGroup, uint32_t nIndexOffset, InterfacePointerCursor& cursor);
void CollectPointersOfType(IInterfacePointerServer& server, const TypeDescriptor& type,
                           const SymbolTable* pTable, uint32_t nIndexGroup, uint32_t nIndexOffset,
                           InterfacePointerCursor& cursor);

/// Lists the interface pointers of the table's symbols into `list`: in the order of its index and, inside a
/// symbol, in the order of members and elements. No pointers give no list. False, with no list, when the
/// walk was cut short (an online change could not give every pointer the reference that it takes) or there
/// is no memory for it.
[[nodiscard]] bool MakeInterfacePointerList(IInterfacePointerServer& server, ServerMemory memory,
                                            const SymbolTable& table,
                                            ServerArray<InterfacePointerAddress>& list);

} // namespace km
