#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/access/Values.h"

namespace km
{

OvxError COvxWatchServerR0::ResolveHandle(DynamicSymbolRecord& head, Place& place)
{
    return ResolveChain(*this, head, place);
}

OvxError COvxWatchServerR0::ReadValue(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength, uint8_t* pBuffer)
{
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
