#pragma once

#include "Ovx/watch/access/Place.h"
#include "Ovx/watch/symbols/IndexGroups.h"

namespace km
{

/// A link is a symbol without memory that is read from whatever handle a client has bound it to.
inline bool IsLink(const Place& place)
{
    return place.nIndexGroup == IndexGroup::Link && !place.pData && !place.IsCall();
}

/// The part of the target that corresponds to a link or to a member of it, through any further links.
/// Nothing when one of them is not bound.
OvxError FollowLink(IAccessServer& server, const Place& link, std::optional<Place>& target);

} // namespace km
