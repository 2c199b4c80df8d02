#include "Ovx/watch/notify/SampledPlace.h"

#include "Ovx/watch/access/Values.h"
#include "Ovx/watch/symbols/IndexGroups.h"

namespace km
{

OvxError CSampledPlace::ReadKept(INotifyServer& server, uint32_t& nLength, uint8_t* pBuffer) const
{
    MutableBytes buffer(pBuffer, nLength);
    const OvxError error = ReadMemory(server, m_place, buffer);
    if (!Failed(error))
        nLength = uint32_t(buffer.size());
    return error;
}

OvxError CSampledPlace::ReadAgain(INotifyServer& server, SymbolHandle nHandle, uint32_t& nLength,
                                  uint8_t* pBuffer)
{
    const uint64_t nGeneration = server.Symbols().nPlaceGeneration;
    if (m_nGeneration == nGeneration)
        return server.ReadValue(IndexGroup::ValueByHandle, nHandle, nLength, pBuffer);

    // A place that lasted may last again, and is then found without another read. Any other is read
    // first, which maps its memory if it can.
    m_nGeneration = nGeneration;
    if (std::exchange(m_place, {}).pData && Keep(server, nHandle))
        return ReadKept(server, nLength, pBuffer);
    const OvxError error = server.ReadValue(IndexGroup::ValueByHandle, nHandle, nLength, pBuffer);
    if (!Failed(error))
        Keep(server, nHandle);
    return error;
}

bool CSampledPlace::Keep(INotifyServer& server, SymbolHandle nHandle)
{
    Place place;
    if (!FindLastingPlace(server, nHandle, place))
        return false;
    m_place = place;
    return true;
}

} // namespace km
