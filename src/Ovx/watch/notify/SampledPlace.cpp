#include "Ovx/watch/notify/SampledPlace.h"

#include "Ovx/watch/access/Values.h"

namespace km
{

constinit thread_local CSampledPlace* CSampledPlace::t_pReading = nullptr;

OvxError CSampledPlace::ReadAgain(IAccessServer& server, uint64_t nGeneration, uint32_t& nLength,
                                  uint8_t* pBuffer)
{
    if (m_nGeneration != nGeneration)
    {
        m_nGeneration = nGeneration;
        // A place that lasted may last again, and is then found without another read. Any other is read
        // first, which maps its memory if it can.
        const bool bLasted = std::exchange(m_place, {}).pData != nullptr;
        if (!bLasted || !Keep(server))
        {
            const OvxError error = ReadLookedUp(server, nLength, pBuffer);
            if (!Failed(error))
                Keep(server);
            return error;
        }
    }
    return m_place.pData ? ReadKept(server, nLength, pBuffer) : ReadLookedUp(server, nLength, pBuffer);
}

OvxError CSampledPlace::ReadLookedUp(IAccessServer& server, uint32_t& nLength, uint8_t* pBuffer) const
{
    MutableBytes buffer(pBuffer, nLength);
    const OvxError error = ReadValueAt(server, IndexGroup::ValueByHandle, m_nHandle, buffer);
    if (!Failed(error))
        nLength = uint32_t(buffer.size());
    return error;
}

bool CSampledPlace::Keep(IAccessServer& server)
{
    Place place;
    if (!FindLastingPlace(server, m_nHandle, place))
        return false;
    m_place = place;
    return true;
}

} // namespace km
