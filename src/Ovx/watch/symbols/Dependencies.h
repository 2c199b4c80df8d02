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

} // namespace km
