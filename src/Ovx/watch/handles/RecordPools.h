#pragma once

#include "Ovx/watch/handles/Record.h"

namespace km
{

/// The dynamic records of a block: a first pool of its own, and up to seven that the router has granted.
/// Record numbers run on from pool to pool.
class RecordPools
{
public:
    /// The first pool. False without memory, or for more records than handles can number.
    [[nodiscard]] bool Allocate(ISymbolServer& server, uint32_t nCapacity);
    /// Gives the first pool's records their handles under a symbol version, and makes them all free.
    void Number(uint8_t nVersion);

    uint32_t Capacity() const { return m_nCapacity; }
    uint32_t Used() const { return m_nUsed; }
    /// Heads whose path has lost its meaning and that their clients have not released yet.
    uint32_t InvalidHandleCount() const { return m_nInvalid; }

private:
    uint32_t m_nCapacity = 0;
    uint32_t m_nUsed = 0;
    uint32_t m_nInvalid = 0;
};

} // namespace km
