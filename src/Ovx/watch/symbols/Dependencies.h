#pragma once

#include "Ovx/watch/symbols/SymbolTable.h"

namespace km
{

/// The types of a table that one type is made of, at any depth.
class Dependencies
{
public:
    /// Leaves the elementary types out unless `bAll` is set. False without memory.
    [[nodiscard]] bool Gather(const SymbolTable& table, const TypeDescriptor& type, bool bAll);

    /// In the byte order of their names.
    std::span<const TypeDescriptor* const> Types() const { return {m_found.data(), m_nCount}; }

private:
    OsArray<const TypeDescriptor*> m_found;
    size_t m_nCount = 0;
};

/// The names of the types that the named type of a table is made of, each with a NUL, and one more NUL; the
/// empty name gives none. `nCount` is their count, and lengths go as with `FillBuffer`.
OvxError ListDependentTypes(ISymbolServer& server, const SymbolTable& table, std::string_view name, bool bAll,
                            uint32_t& nCount, uint32_t& nLength, char* pBuffer);

} // namespace km
