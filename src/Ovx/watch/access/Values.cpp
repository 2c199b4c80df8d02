/*
 * Moves values between a caller's buffer and the memory, call or server address that a place
 * stands for. ReadValueAt and WriteValueAt take a handle as their offset, resolve it with
 * FindPlace and choose the way by the kind of place. ReadPlace follows a link first, whereas the
 * writes work on the place as found. A read buffer is passed by reference and may shrink to the
 * bytes obtained, so its length has to be taken again after the call.
 */
#include "Ovx/watch/access/Values.h"

#include "Ovx/watch/access/Links.h"
#include "Ovx/watch/access/ObjectCall.h"
#include "Ovx/watch/symbols/IndexGroups.h"

namespace km
{
namespace
{

/// One aligned load and store cannot tear, so it needs no lock.
template <class Unit>
bool CopyAsUnit(uint8_t* pTarget, Bytes source)
{
    // A low bit set in either address survives the OR, so one test covers both: 0x1000 and 0x2002
    // give 0x3002, which is no multiple of 4.
    const uintptr_t nAddresses =
        reinterpret_cast<uintptr_t>(pTarget) | reinterpret_cast<uintptr_t>(source.data());
    if (source.size() != sizeof(Unit) || nAddresses % sizeof(Unit) != 0)
        return false;
    Store(std::assume_aligned<sizeof(Unit)>(pTarget),
          Load<Unit>(std::assume_aligned<sizeof(Unit)>(source.data())));
    return true;
}

void Limit(MutableBytes& buffer, size_t nSize)
{
    buffer = buffer.first(std::min(buffer.size(), nSize));
}

OvxError ReadUnmapped(IAccessServer& server, const Place& place, MutableBytes& buffer)
{
    // A symbol whose address is a handle could name itself.
    if (place.nIndexGroup == IndexGroup::ValueByHandle)
        return OvxError::InvalidData;
    Limit(buffer, place.nSize);
    auto nLength = uint32_t(buffer.size());
    const OvxError error = server.ReadValue(place.nIndexGroup, place.nIndexOffset, nLength, buffer.data());
    // The server may change nLength, and the buffer is cut to it even when the read failed.
    Limit(buffer, nLength);
    return error;
}

OvxError ReadDirect(IAccessServer& server, const Place& place, MutableBytes& buffer)
{
    if (place.IsCall())
    {
        // A method, or a property with only a setter, is refused: of all calls, a read on this
        // path runs just getters.
        const bool bHasGetter = place.IsProperty() && place.pRecord->pMethod;
        return bHasGetter ? CallObject(server, place, {}, buffer) : OvxError::AccessNotPermitted;
    }
    return place.pData ? ReadMemory(server, place, buffer) : ReadUnmapped(server, place, buffer);
}

/// Memory that the mask leaves out altogether is not even written back.
template <class Unit>
void MergeUnit(uint8_t* pTarget, const uint8_t* pSource, const uint8_t* pMask)
{
    // Bits set in the mask come from the source and the others stay: target 0xAB, source 0xCD and
    // mask 0x0F give 0xAD.
    if (const Unit nMask = Load<Unit>(pMask); nMask != 0)
        Store(pTarget, Unit((Load<Unit>(pTarget) & ~nMask) | (Load<Unit>(pSource) & nMask)));
}

OvxError WriteMasked(IAccessServer& server, const Place& place, Bytes mask, Bytes data)
{
    // The mask decides how many bytes are merged, so data and variable must both reach that far.
    // Data beyond the mask is ignored.
    if (data.size() < mask.size() || place.nSize < mask.size())
        return OvxError::InvalidSize;

    const CUnlockGuard lock(server);
    MergeMasked(place.pData, data, mask);
    return OvxError::None;
}

OvxError RefuseGroup(uint32_t nGroup)
{
    return nGroup == IndexGroup::Method ? OvxError::Incompatible : OvxError::InvalidIndexGroup;
}

} // namespace

void CopyValue(IAccessServer& server, uint8_t* pTarget, Bytes source)
{
    // The size must equal the unit, so at most one of these copies. A single byte is aligned
    // anywhere and never needs the lock, while a misaligned word falls through to it.
    if (source.empty() || CopyAsUnit<uint32_t>(pTarget, source) || CopyAsUnit<uint16_t>(pTarget, source) ||
        CopyAsUnit<uint8_t>(pTarget, source))
        return;
    const CUnlockGuard lock(server);
    // The many values of 8 bytes (LREAL, LINT, a pointer) are copied without a call.
    if (source.size() == sizeof(uint64_t))
        std::memmove(pTarget, source.data(), sizeof(uint64_t));
    else
        std::memmove(pTarget, source.data(), source.size());
}

// Data and target must hold at least as many bytes as the mask. The caller takes the lock, since
// bytes are read, merged and stored back. A mask of 7 bytes goes as one word and three single
// bytes.
void MergeMasked(uint8_t* pTarget, Bytes data, Bytes mask)
{
    size_t i = 0;
    for (; mask.size() - i >= sizeof(uint32_t); i += sizeof(uint32_t))
        MergeUnit<uint32_t>(pTarget + i, &data[i], &mask[i]);
    for (; i < mask.size(); ++i)
        MergeUnit<uint8_t>(pTarget + i, &data[i], &mask[i]);
}

OvxError ReadPlace(IAccessServer& server, const Place& place, MutableBytes& buffer)
{
    if (!IsLink(place))
        return ReadDirect(server, place, buffer);

    std::optional<Place> target;
    if (const OvxError error = FollowLink(server, place, target); Failed(error))
        return error;
    if (target)
        return ReadDirect(server, *target, buffer);
    // A link without a target is no error and reads as zeros.
    std::fill(buffer.begin(), buffer.end(), 0);
    return OvxError::None;
}

OvxError WriteBytes(IAccessServer& server, const Place& place, Bytes data)
{
    if (data.size() > place.nSize)
        return OvxError::InvalidSize;
    CopyValue(server, place.pData, data);
    return OvxError::None;
}

void WriteBit(const Place& place, bool bValue)
{
    // Callers take a lock, because storing the byte also writes back its other seven bits. Bit 3
    // gives the mask 0x08.
    const unsigned nMask = 1U << place.bit.value_or(0);
    *place.pData = uint8_t(bValue ? *place.pData | nMask : *place.pData & ~nMask);
}

OvxError ReadValueAt(IAccessServer& server, uint32_t nGroup, uint32_t nOffset, MutableBytes& buffer)
{
    if (nGroup == IndexGroup::SymbolVersion)
    {
        Limit(buffer, 1);
        std::fill(buffer.begin(), buffer.end(), server.Symbols().nSymbolVersion);
        return OvxError::None;
    }
    if (nGroup != IndexGroup::ValueByHandle)
        return RefuseGroup(nGroup);

    Place place;
    const OvxError error = FindPlace(server, nOffset, Purpose::Read, place);
    return Failed(error) ? error : ReadPlace(server, place, buffer);
}

OvxError WriteValueAt(IAccessServer& server, CModeLock& bitLock, uint32_t nGroup, uint32_t nOffset,
                      Bytes data)
{
    if (nGroup != IndexGroup::ValueByHandle && nGroup != IndexGroup::MaskedValueByHandle)
        return RefuseGroup(nGroup);

    Place place;
    if (const OvxError error = FindPlace(server, nOffset, Purpose::Write, place); Failed(error))
        return error;
    if (!place.pData)
        return OvxError::InvalidData;
    if (place.IsCall())
        return place.pRecord->pSetter ? CallSetter(server, place, data) : OvxError::AccessNotPermitted;
    if (place.bit)
    {
        if (data.size() != 1)
            return OvxError::InvalidSize;
        // The lock comes from the caller and is not the value lock; it keeps writes to different
        // bits of one byte from undoing each other.
        const std::lock_guard lock(bitLock);
        WriteBit(place, data[0] != 0);
        return OvxError::None;
    }

    const TypeDescriptor* pType = place.pRecord ? place.pRecord->pType : nullptr;
    // Without a copy mask in the type, a masked write is a plain one. Static handles have no
    // record here and so take that way too.
    if (nGroup == IndexGroup::MaskedValueByHandle && pType && pType->Has(TypeFlag::CopyMask))
        return WriteMasked(server, place, GetTypeCopyMask(*pType), data);
    return WriteBytes(server, place, data);
}

} // namespace km
