#pragma once

#include "kmfilter/FrameworkRoot.h"

#include <initializer_list>

namespace km
{

/// One row of an object's table of interfaces.
struct InterfaceOffer
{
    const GUID& iid;
    IFrameworkRoot* pInterface;
};

/// The row for an interface under its own id: `Offer<IModuleInfo>(this)`.
template <class Interface>
InterfaceOffer Offer(Interface* pInterface)
{
    return {Interface::IID, pInterface};
}

/// The row for the root id, answered by the interface that is the object's identity.
template <class Identity>
InterfaceOffer OfferAsRoot(Identity* pIdentity)
{
    return {IFrameworkRoot::IID, pIdentity};
}

/// The `QueryInterface` of every framework object: the first row with the id, with a reference added
/// through it.
inline HRESULT AnswerQuery(const GUID* pIid, void** ppOut, std::initializer_list<InterfaceOffer> offers)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    if (!pIid)
        return E_POINTER;

    for (const InterfaceOffer& offer : offers)
    {
        if (offer.iid == *pIid)
        {
            offer.pInterface->AddRef();
            *ppOut = offer.pInterface;
            return S_OK;
        }
    }
    return ToHResult(OvxError::NoInterface);
}

} // namespace km
