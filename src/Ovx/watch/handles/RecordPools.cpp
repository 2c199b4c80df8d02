#include "Ovx/watch/handles/RecordPools.h"

namespace km
{
namespace
{

constexpr uint32_t MAX_RECORDS = HANDLE_DYNAMIC;
/// The records that are left to work with while the router's answer is awaited.
constexpr uint32_t RESERVE_RECORDS = 100;
constexpr uint32_t GROWTH_FACTOR = 4;

} // namespace

RecordPools::~RecordPools()
{
    for (const std::span<DynamicSymbolRecord> pool : m_granted)
        std::destroy(pool.begin(), pool.end());
}

bool RecordPools::Allocate(ISymbolServer& server, uint32_t nCapacity)
{
    if (nCapacity > MAX_RECORDS || !m_firstPool.Allocate(nCapacity, {&server}))
        return false;
    m_nCapacity = nCapacity;
    return true;
}

void RecordPools::Number(uint8_t nVersion)
{
    m_pFirstFree = m_pLastFree = nullptr;
    m_nUsed = m_nInvalid = 0;
    Enlist(m_firstPool, 0, nVersion);
}

DynamicSymbolRecord* RecordPools::At(uint32_t nNumber)
{
    if (nNumber < m_firstPool.size())
        return &m_firstPool[nNumber];
    size_t nIndex = nNumber - m_firstPool.size();
    for (const std::span<DynamicSymbolRecord> pool : m_granted)
    {
        if (nIndex < pool.size())
            return &pool[nIndex];
        nIndex -= pool.size();
    }
    return nullptr;
}

DynamicSymbolRecord* RecordPools::Take(DynamicSymbolRecord* pRecord)
{
    if (!pRecord || pRecord->nRefCount != 0)
        return nullptr;
    if (pRecord->bReserved)
    {
        pRecord->bReserved = false;
        return pRecord;
    }
    (pRecord->pLeft ? pRecord->pLeft->pRight : m_pFirstFree) = pRecord->pRight;
    (pRecord->pRight ? pRecord->pRight->pLeft : m_pLastFree) = pRecord->pLeft;
    pRecord->pLeft = pRecord->pRight = nullptr;
    return pRecord;
}

void RecordPools::Reserve(DynamicSymbolRecord& record)
{
    if (record.bReserved || !Take(&record))
        return;
    record.bReserved = true;
}

void RecordPools::Unreserve(DynamicSymbolRecord& record)
{
    if (!record.bReserved)
        return;
    record.bReserved = false;
    Append(record);
}

void RecordPools::Free(DynamicSymbolRecord& record)
{
    record = {.nHandle = record.nHandle};
    Append(record);
    --m_nUsed;
}

bool RecordPools::IsRunningLow() const
{
    return m_nUsed + RESERVE_RECORDS >= m_nCapacity;
}

uint32_t RecordPools::NextPoolSize() const
{
    return std::min(GROWTH_FACTOR * m_nCapacity, MAX_RECORDS - m_nCapacity);
}

bool RecordPools::AddPool(void* pMemory, uint32_t nBytes, uint8_t nVersion)
{
    const auto nCount = std::min<uint32_t>(nBytes / sizeof(DynamicSymbolRecord), MAX_RECORDS - m_nCapacity);
    const bool bAligned = reinterpret_cast<uintptr_t>(pMemory) % alignof(DynamicSymbolRecord) == 0;
    if (!pMemory || !bAligned || nCount == 0 || !HasRoomForPool())
        return false;

    const std::span pool(static_cast<DynamicSymbolRecord*>(pMemory), nCount);
    std::uninitialized_value_construct(pool.begin(), pool.end());
    Enlist(pool, m_nCapacity, nVersion);
    m_granted[m_nGranted++] = pool;
    m_nCapacity += nCount;
    return true;
}

std::array<void*, RecordPools::MAX_GRANTED_POOLS> RecordPools::GrantedMemory() const
{
    std::array<void*, MAX_GRANTED_POOLS> memory{};
    for (size_t i = 0; i < m_nGranted; ++i)
        memory[i] = m_granted[i].data();
    return memory;
}

void RecordPools::Enlist(std::span<DynamicSymbolRecord> records, uint32_t nFirstNumber, uint8_t nVersion)
{
    uint32_t nNumber = nFirstNumber;
    for (DynamicSymbolRecord& record : records)
    {
        record.nHandle = MakeHandle(nVersion, HANDLE_DYNAMIC | nNumber++);
        Append(record);
    }
}

void RecordPools::Append(DynamicSymbolRecord& record)
{
    record.pLeft = m_pLastFree;
    record.pRight = nullptr;
    (m_pLastFree ? m_pLastFree->pRight : m_pFirstFree) = &record;
    m_pLastFree = &record;
}

} // namespace km
