#pragma once

#include "Ovx/watch/persist/PersistServer.h"

namespace km
{

// What `IPersistServer::WritePersistentData` and `WritePersistentArray` do unless they are replaced. They
// go deeper through the server's own operations.

void LayOutPersistentType(IPersistServer& server, uint16_t nLevel, const TypeDescriptor& type,
                          const SymbolTable* pTable, uint32_t nIndexGroup, uint32_t nIndexOffset,
                          PersistentCursor& cursor);
void LayOutPersistentArray(IPersistServer& server, uint16_t nLevel, std::string_view prefix,
                           const TypeDescriptor& array, std::span<const ArrayDimension> dimensions,
                           uint16_t nDimension, const SymbolTable* pTable, uint32_t nIndexGroup,
                           uint32_t nIndexOffset, PersistentCursor& cursor);

/// Lays out the records of the table's symbols, in the order of its index, into the persistent area of its
/// image, and counts the marked types. False, with the area empty, when they cannot be laid out whole or
/// there is no memory for them.
[[nodiscard]] bool LayOutPersistentArea(IPersistServer& server, ServerMemory memory, SymbolTable& table);

} // namespace km
