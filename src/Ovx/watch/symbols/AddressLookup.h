#pragma once

#include "Ovx/watch/symbols/SymbolTable.h"

// From addresses back to the types and paths of what lies there. Offsets and sizes count bytes; a bit member
// stands for the byte that holds it.

namespace km
{

/// The first symbol, in name order, that covers the offset. Group 0 stands for any group.
const SymbolDescriptor* FindSymbolByAddress(const SymbolTable& table, const VariableAddress& address);

/// The type of the element or member of `type`, at any depth, that has this offset and size. With
/// `bSecondSizeWord` the size is compared with a type's `offs`.
const TypeDescriptor* FindSubItemByOffset(ISymbolServer& server, const TypeDescriptor& type, uint32_t nOffset,
                                          uint32_t nSize, bool bSecondSizeWord);

/// The data inside a type that a path is to lead to.
struct PathTarget
{
    uint32_t nOffset = 0;
    uint32_t nSize = 0;
    const TypeDescriptor* pStopType = nullptr; ///< An inexact path ends at data of this type.
    bool bExact = true;                        ///< The path ends at data of this size, and fails at smaller.
};

// Both answer the characters added, and 0 when there is no path or no room for it and its NUL. With a null
// buffer they only count.

/// Adds the steps from a type to the target behind the text that the buffer holds.
uint32_t AppendTypeItemPath(const SymbolTable& table, const TypeDescriptor& type, const PathTarget& target,
                            std::span<char> text);
uint32_t FindSymbolPathByAddress(const SymbolTable& table, const VariableAddress& address,
                                 std::span<char> text);

} // namespace km
