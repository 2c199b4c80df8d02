#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/access/Values.h"
#include "Ovx/watch/notify/SampledPlace.h"
#include "platform/MemoryProbe.h"

namespace km
{

bool COvxWatchServerR0::ConfirmMemory(const void* pStart, size_t nLength, Purpose purpose)
{
    return purpose == Purpose::Write ? platform::IsWritable(pStart, nLength)
                                     : platform::IsReadable(pStart, nLength);
}

OvxError COvxWatchServerR0::ResolveHandle(DynamicSymbolRecord& head, Place& place)
{
    return ResolveChain(*this, head, place);
}

OvxError COvxWatchServerR0::ReadValue(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength, uint8_t* pBuffer)
{
    if (CSampledPlace* pSample = CSampledPlace::Take(nGroup, nOffset))
        return pSample->ReadOwn(*this, m_symbols.nPlaceGeneration.load(std::memory_order_relaxed), nLength,
                                pBuffer);
    MutableBytes buffer(pBuffer, nLength);
    const OvxError error = ReadValueAt(*this, nGroup, nOffset, buffer);
    if (!Failed(error))
        nLength = uint32_t(buffer.size());
    return error;
}

OvxError COvxWatchServerR0::WriteValue(uint32_t nGroup, uint32_t nOffset, Bytes data)
{
    return WriteValueAt(*this, m_bitLock, nGroup, nOffset, data);
}

} // namespace km
