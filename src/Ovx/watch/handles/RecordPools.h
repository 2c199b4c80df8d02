#pragma once

#include "Ovx/watch/handles/Record.h"

namespace km
{

/// The dynamic records of a block: a first pool of its own, and up to seven that the router has granted.
/// Record numbers run on from pool to pool. Records are reused in the order in which they were freed, so that
/// a released handle stays dead for as long as possible.
class RecordPools
{
public:
    static constexpr size_t MAX_GRANTED_POOLS = 7;

    RecordPools() = default;
    RecordPools(const RecordPools&) = delete;
    RecordPools& operator=(const RecordPools&) = delete;
    /// Ends the records in granted memory, which stays the caller's to give back.
    ~RecordPools();

    /// The first pool. False without memory, or for more records than handles can number.
    [[nodiscard]] bool Allocate(ISymbolServer& server, uint32_t nCapacity);
    /// Gives the first pool's records their handles under a symbol version, and makes them all free.
    void Number(uint8_t nVersion);

    uint32_t Capacity() const { return m_nCapacity; }
    uint32_t Used() const { return m_nUsed; }
    /// Heads whose path has lost its meaning and that their clients have not released yet.
    uint32_t InvalidHandleCount() const { return m_nInvalid; }

    /// The record with a number, in use or not; null when there is none.
    DynamicSymbolRecord* At(uint32_t nNumber);
    /// The record that has been free the longest; null when none is.
    DynamicSymbolRecord* TakeAny() { return Take(m_pFirstFree); }
    /// Takes a free or a reserved record. Null for null, and for one that is in use.
    DynamicSymbolRecord* Take(DynamicSymbolRecord* pRecord);
    /// Keeps a free record from `TakeAny` until it is taken by name or `Unreserve`d.
    void Reserve(DynamicSymbolRecord& record);
    /// Makes a reserved record free again; one that was taken meanwhile stays as it is.
    void Unreserve(DynamicSymbolRecord& record);
    void CountUsed() { ++m_nUsed; }
    /// Clears a record that was taken and counted, and makes it free.
    void Free(DynamicSymbolRecord& record);
    void CountInvalid() { ++m_nInvalid; }
    void CountInvalidReleased() { m_nInvalid -= m_nInvalid != 0; }

    /// Every record, in use or not, in the order of their numbers.
    template <class Visit>
    void ForEach(Visit visit)
    {
        for (DynamicSymbolRecord& record : m_firstPool)
            visit(record);
        for (const std::span<DynamicSymbolRecord> pool : m_granted)
            for (DynamicSymbolRecord& record : pool)
                visit(record);
    }

    bool IsRunningLow() const;
    bool HasRoomForPool() const { return m_nGranted < MAX_GRANTED_POOLS; }
    /// How many records the next pool should have; 0 when handles could number no more.
    uint32_t NextPoolSize() const;
    /// Makes free records of granted memory. False when it is of no use, and so is not kept.
    [[nodiscard]] bool AddPool(void* pMemory, uint32_t nBytes, uint8_t nVersion);
    /// The memory of the granted pools, and null for those that there are not.
    std::array<void*, MAX_GRANTED_POOLS> GrantedMemory() const;

private:
    void Enlist(std::span<DynamicSymbolRecord> records, uint32_t nFirstNumber, uint8_t nVersion);
    void Append(DynamicSymbolRecord& record);

    ServerArray<DynamicSymbolRecord> m_firstPool;
    std::array<std::span<DynamicSymbolRecord>, MAX_GRANTED_POOLS> m_granted;
    size_t m_nGranted = 0;
    DynamicSymbolRecord* m_pFirstFree = nullptr;
    DynamicSymbolRecord* m_pLastFree = nullptr;
    uint32_t m_nCapacity = 0;
    uint32_t m_nUsed = 0;
    uint32_t m_nInvalid = 0;
};

} // namespace km
