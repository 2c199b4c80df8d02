#include "Ovx/watch/access/Links.h"

#include "Ovx/watch/access/ValueRequests.h"
#include "Ovx/watch/handles/Handles.h"

namespace km
{
namespace
{

/// Narrows a place to `nSize` bytes from `nOffset` on, as far as it has them.
bool Narrow(Place& place, uint32_t nOffset, uint32_t nSize)
{
    if (nOffset != 0 && (place.IsCall() || nOffset >= place.nSize))
        return false;
    if (place.pData)
        place.pData += nOffset;
    place.nIndexOffset += nOffset;
    place.nSize = std::min(nSize, place.nSize - nOffset);
    return true;
}

/// Takes the reference that a link holds on its target.
OvxError HoldTarget(IAccessServer& server, SymbolHandle nTarget)
{
    HandleTarget target;
    const OvxError error = CheckHandle(server, nTarget, target);
    if (error == OvxError::SymbolNotFound && IsDynamicHandle(nTarget))
        return OvxError::SymbolNotActive;
    if (!Failed(error) && target.pHead)
    {
        ++target.pHead->nRefCount;
        ++target.pHead->nLinkCount;
    }
    return error;
}

void ReleaseTarget(IAccessServer& server, SymbolHandle nTarget)
{
    DynamicSymbolRecord* pHead =
        IsDynamicHandle(nTarget) ? server.OvxGetDynSymbolArrayEntry(nTarget) : nullptr;
    if (!pHead)
        return;
    --pHead->nLinkCount;
    server.ReleaseHandle(nTarget);
}

} // namespace

OvxError FollowLink(IAccessServer& server, const Place& link, std::optional<Place>& target)
{
    target.reset();
    Place place = link;
    for (uint32_t nDepth = 0; IsLink(place); ++nDepth)
    {
        const SymbolElement& symbol = *place.pSymbol;
        if (symbol.nLinkTarget == 0)
            return OvxError::None;
        if (nDepth == MAX_WALK_DEPTH)
            return OvxError::InvalidData;

        const uint32_t nOffset = place.nIndexOffset - symbol.pEntry->indexOffset;
        const uint32_t nSize = place.nSize;
        if (const OvxError error = FindPlace(server, symbol.nLinkTarget, Purpose::Read, place); Failed(error))
            return error;
        if (!Narrow(place, nOffset, nSize))
            return OvxError::InvalidIndexOffset;
    }
    target = place;
    return OvxError::None;
}

OvxError SetLinkTarget(IAccessServer& server, SymbolHandle nLink, Bytes data)
{
    if (IsDynamicHandle(nLink) && server.HasSymbolData() && server.Symbols().IsCurrentVersion(nLink))
        return OvxError::InvalidIndexGroup;
    HandleTarget link;
    if (const OvxError error = CheckHandle(server, nLink, link); Failed(error))
        return error;
    if (link.pSymbol->pEntry->indexGroup != IndexGroup::Link)
        return OvxError::InvalidIndexGroup;
    ByteReader in(data);
    const auto nTarget = in.Read<SymbolHandle>();
    if (!in.Finished())
        return OvxError::InvalidSize;
    if (const OvxError error = nTarget != 0 ? HoldTarget(server, nTarget) : OvxError::None; Failed(error))
        return error;
    ReleaseTarget(server, std::exchange(link.pSymbol->nLinkTarget, nTarget));
    return OvxError::None;
}

} // namespace km
