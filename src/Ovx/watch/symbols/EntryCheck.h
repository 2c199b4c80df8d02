#pragma once

#include "Ovx/Bytes.h"

namespace km
{

enum class EntryCheck
{
    Whole,
    Broken,    ///< An entry or a part of one leaves its parent, or a text lacks its NUL.
    BytesLeft, ///< The entries end before the bytes do.
};

// The door for entries from outside. Every accessor of a descriptor may be used on those found whole.

EntryCheck CheckSymbolEntries(Bytes entries, uint32_t nCount);
EntryCheck CheckTypeEntries(Bytes entries, uint32_t nCount);

class SymbolTable;

/// Whether every symbol, member and array of an indexed table is large enough for the type that it names,
/// where the table knows that type, so that no path through them leaves them.
bool CheckPlacedTypes(const SymbolTable& table);

} // namespace km
