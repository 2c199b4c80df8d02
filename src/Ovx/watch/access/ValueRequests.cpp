/*
 * Carries out client requests that read, write, call or release a variable by handle or name. Each
 * access first gets a Place from FindPlace, and the kind of place decides the rest: a call runs
 * code, mapped memory is copied, and other places are refused or passed to the server by group and
 * offset. Calls are sorted out before memory is looked at, because the pData of a call leads to
 * its object and is not the value.
 */
#include "Ovx/watch/access/ValueRequests.h"

#include "Ovx/watch/access/Links.h"
#include "Ovx/watch/access/ObjectCall.h"
#include "Ovx/watch/access/Values.h"
#include "Ovx/watch/handles/Handles.h"

namespace km
{
namespace
{

/// Answers what `fill` leaves of `nRoom` bytes in the packet.
template <class Fill>
OvxError AnswerWith(DataAnswer& answer, uint32_t nRoom, Fill fill)
{
    std::optional<MutableBytes> room = answer.Reserve(nRoom);
    if (!room)
        return OvxError::NoMemory;
    const OvxError error = fill(*room);
    // `fill` may shorten the span it is given, so the size is taken only now, after a failure too.
    answer.Shrink(room->size());
    return error;
}

OvxError AnswerValue(IAccessServer& server, const Place& place, DataAnswer& answer)
{
    const uint32_t nWanted = answer.ReadLength();
    if (place.IsCall())
        return AnswerWith(answer, nWanted,
                          [&](MutableBytes& room) { return ReadByCall(server, place, room); });

    const bool bLink = IsLink(place);
    // A static symbol without memory ends here, while a dynamic one goes on and ReadPlace asks the
    // server for its value.
    if (!place.pData && !place.pRecord && !bLink)
        return OvxError::InvalidData;
    // A link is read from its target, whose size need not be that of the place, so its room is not
    // cut.
    return AnswerWith(answer, bLink ? nWanted : std::min(nWanted, place.nSize),
                      [&](MutableBytes& room) { return ReadPlace(server, place, room); });
}

/// A ReadWrite request that wants nothing back from a property sets it.
bool MeansSetter(const Place& place, const DataAnswer& answer)
{
    return place.IsProperty() && place.pRecord->pSetter && answer.ReadLength() == 0;
}

OvxError WriteUnmapped(IAccessServer& server, const Place& place, Bytes data)
{
    if (!place.pRecord)
        return OvxError::InvalidData;
    // The place's offset already includes the inner offset, but the server knows the variable by
    // its start: with 100 and 8 it would be asked for 108.
    if (place.pRecord->nInnerOffset != 0)
        return OvxError::Incompatible;
    if (data.size() > place.nSize)
        return OvxError::InvalidSize;
    return server.WriteValue(place.nIndexGroup, place.nIndexOffset, data);
}

} // namespace

OvxError ReadByHandle(IAccessServer& server, SymbolHandle nHandle, DataAnswer& answer)
{
    Place place;
    const OvxError error = FindPlace(server, nHandle, Purpose::Read, place);
    return Failed(error) ? error : AnswerValue(server, place, answer);
}

OvxError ReadByName(IAccessServer& server, std::string_view path, DataAnswer& answer)
{
    if (!server.HasSymbolData())
        return OvxError::SymbolNotFound;
    const ScopedHandle handle(server, path);
    if (Failed(handle.Error()))
        return handle.Error();

    Place place;
    if (const OvxError error = FindPlace(server, handle.Get(), Purpose::Read, place); Failed(error))
        return error;
    return MeansSetter(place, answer) ? CallSetter(server, place, {}) : AnswerValue(server, place, answer);
}

OvxError WriteByHandle(IAccessServer& server, SymbolHandle nHandle, Bytes data)
{
    Place place;
    if (const OvxError error = FindPlace(server, nHandle, Purpose::Write, place); Failed(error))
        return error;
    if (place.IsCall())
        return WriteByCall(server, place, data);
    if (!place.pData)
        return WriteUnmapped(server, place, data);
    if (!place.bit)
        return WriteBytes(server, place, data);

    if (data.size() != 1)
        return OvxError::InvalidSize;
    const CUnlockGuard lock(server);
    // Only the lowest bit of the data counts: 3 sets the bit and 2 clears it. The lock is needed
    // because the whole byte, with its other bits, is read and stored again.
    WriteBit(place, data[0] & 1);
    return OvxError::None;
}

OvxError CallByHandle(IAccessServer& server, SymbolHandle nHandle, Bytes input, DataAnswer& answer)
{
    Place place;
    const OvxError error = FindPlace(server, nHandle, Purpose::Read, place);
    // A static handle gives SymbolNotFound even when its place was found, unless its version is
    // out of date.
    if (!IsDynamicHandle(nHandle) && error != OvxError::SymbolVersionInvalid)
        return OvxError::SymbolNotFound;
    if (Failed(error))
        return error;
    if (!place.IsCall())
        return OvxError::Syntax;

    // FindPlace was asked for reading only, so it is CallSetter that refuses a read-only symbol.
    if (MeansSetter(place, answer))
        return CallSetter(server, place, input);
    // What remains for a property is its getter, which takes no input.
    if (place.IsProperty() && (!input.empty() || !place.pRecord->pMethod))
        return OvxError::InvalidSize;
    return AnswerWith(answer, answer.ReadLength(),
                      [&](MutableBytes& room) { return CallObject(server, place, input, room); });
}

OvxError ReadDataAddress(IAccessServer& server, SymbolHandle nHandle, DataAnswer& answer)
{
    Place place;
    if (const OvxError error = FindPlace(server, nHandle, Purpose::Read, place); Failed(error))
        return error;
    return place.pData ? answer.Set(BytesOf(place.pData)) : OvxError::InvalidData;
}

OvxError ReleaseClientHandle(IAccessServer& server, uint32_t nIndexOffset, Bytes data)
{
    // The handle is the offset, or the whole of the data.
    SymbolHandle nHandle = nIndexOffset;
    if (!data.empty())
    {
        ByteReader in(data);
        nHandle = in.Read<SymbolHandle>();
        if (!in.Finished())
            return OvxError::InvalidSize;
    }
    // Checked before the release, so that a handle of another symbol version does not reach
    // ReleaseHandle.
    if (!server.Symbols().IsCurrentVersion(nHandle))
        return OvxError::SymbolVersionInvalid;
    return server.ReleaseHandle(nHandle);
}

} // namespace km
