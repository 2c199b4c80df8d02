#pragma once

#include "Ovx/watch/access/AccessServer.h"

namespace km
{

/// Where the records of a layout go. Without room it only counts; with room, which the count has sized, it
/// writes. A layout that cannot be made whole (too many records, a walk that goes too deep or too far, a
/// name too long) is refused, and then counts and writes no more.
struct PersistentCursor
{
    /// Far more than any program keeps, and little enough that a table cannot keep the server counting.
    static constexpr uint32_t MAX_RECORDS = 1 << 22;

    bool Counting() const { return index.empty(); }

    MutableBytes records;
    std::span<PersistentIndexEntry> index;
    std::span<PersistentValue> values; ///< One for each record that is no node.
    uint32_t nRecords = 0;
    uint32_t nValues = 0;
    uint64_t nBytes = 0;
    TypeWalk walk{};       ///< Over the types of all the symbols.
    uint32_t nLeftOut = 0; ///< Members whose values no record can keep.
    bool bRefused = false;
};

/// The replaceable operations of a watch server that laying out persistent data calls. Restoring needs no
/// more than `IAccessServer`.
struct IPersistServer
{
    virtual const TypeDescriptor* FindDataType(std::string_view name, const SymbolTable* pTable) = 0;
    /// The records of the persistent members of a type placed at an address, at `nLevel` + 1 and deeper.
    virtual void WritePersistentData(uint16_t nLevel, const TypeDescriptor& type, const SymbolTable* pTable,
                                     uint32_t nIndexGroup, uint32_t nIndexOffset,
                                     PersistentCursor& cursor) = 0;
    /// The element nodes of the dimensions from `nDimension` on, at `nLevel`, each named by `prefix` and its
    /// indices, with what `WritePersistentData` writes for the element.
    virtual void WritePersistentArray(uint16_t nLevel, std::string_view prefix, const TypeDescriptor& array,
                                      std::span<const ArrayDimension> dimensions, uint16_t nDimension,
                                      const SymbolTable* pTable, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                      PersistentCursor& cursor) = 0;

protected:
    ~IPersistServer() = default;
};

} // namespace km
