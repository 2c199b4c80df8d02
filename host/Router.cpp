#include "host/Router.h"

namespace km::host
{

HRESULT Router::QueryInterface(const GUID* pIid, void** ppOut)
{
    const bool bOffered = (*pIid == IAllocatorSource::IID && m_offer != AllocatorOffer::Nothing) ||
                          (*pIid == IAllocatorSource2::IID && m_offer == AllocatorOffer::WithReallocator);
    if (bOffered)
        return AnswerQuery(pIid, ppOut, {Offer<IAllocatorSource>(this), Offer<IAllocatorSource2>(this)});
    return Counted::QueryInterface(pIid, ppOut);
}

HRESULT Router::GetAllocator(IRtAllocator** ppOut)
{
    *ppOut = &m_allocator;
    return S_OK;
}

HRESULT Router::GetReallocator(IRtReallocator** ppOut)
{
    *ppOut = &m_allocator;
    return S_OK;
}

int32_t Router::SendPacket(NqlHeader* pPacket)
{
    m_allocator.Free(pPacket);
    return 0;
}

} // namespace km::host
