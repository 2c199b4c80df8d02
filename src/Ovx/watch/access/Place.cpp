#include "Ovx/watch/access/Place.h"

#include "Ovx/watch/access/ObjectCall.h"
#include "Ovx/watch/handles/Handles.h"
#include "Ovx/watch/handles/RecordAddress.h"
#include "Ovx/watch/symbols/IndexGroups.h"
#include "kmfilter/HostInterface.h"

namespace km
{
namespace
{

/// Gives the place its memory, which begins `nInner` bytes behind the address that the server knows. The
/// address is cached only when the whole variable is there.
void Map(IAccessServer& server, Place& place, uint32_t nInner, uint8_t*& pCache)
{
    place.pData = pCache;
    if (pCache || place.nSize > UINT32_MAX - nInner)
        return;

    const uint32_t nWanted = nInner + place.nSize;
    uint32_t nLength = nWanted;
    uint8_t* pStart = server.GetDataAddress(place.nIndexGroup, place.nIndexOffset - nInner, nLength);
    if (!pStart)
        return;
    if (nLength >= nWanted)
    {
        place.pData = pCache = pStart + nInner;
    }
    else if (nLength > nInner)
    {
        place.pData = pStart + nInner;
        place.nSize = nLength - nInner;
    }
}

void MakeBit(Place& place)
{
    place.bit = BitNumberOf(place.nIndexGroup, place.nIndexOffset);
    place.nSize = 1;
}

Place PlaceOfSymbol(IAccessServer& server, SymbolElement& symbol)
{
    const SymbolDescriptor& entry = *symbol.pEntry;
    Place place{.nSize = entry.size,
                .nIndexGroup = entry.indexGroup,
                .nIndexOffset = entry.indexOffset,
                .pSymbol = &symbol};
    if (entry.Has(SymbolFlag::Bit))
        MakeBit(place);
    Map(server, place, 0, symbol.pDataCache);
    return place;
}

/// All that a record tells of its place, which is everything but the memory.
Place Describe(const DynamicSymbolRecord& record, SymbolElement* pSymbol)
{
    Place place{.nSize = record.nSize,
                .nIndexGroup = record.nIndexGroup,
                .nIndexOffset = record.nIndexOffset + record.nInnerOffset,
                .pSymbol = pSymbol,
                .pRecord = &record};
    if (record.IsBit())
    {
        MakeBit(place);
        // The offset of a byte is no bit number: bits that begin there begin with the lowest.
        if (!IsBitAddress(record.nIndexGroup, record.nIndexOffset))
            place.bit = 0;
    }
    return place;
}

/// The object that the hosting runtime keeps for a symbol, if it is of that kind.
uint8_t* FindHostObject(IAccessServer& server, const DynamicSymbolRecord& head)
{
    const SymbolDescriptor& symbol = *head.pSymbol->pEntry;
    if (head.nIndexGroup < IndexGroup::FirstSymbolDataGroup || !symbol.Has(SymbolFlag::HostObject) ||
        !symbol.Has(SymbolFlag::TypeGuid))
        return nullptr;

    CInterfacePtr<IFrameworkRoot> root;
    if (Failed(server.QueryHostInterface(root.ReleaseAndGetAddress())))
        return nullptr;
    const auto host = QueryAs<IHostInterface>(root.Get());
    const GUID type = GetSymbolTypeGuid(symbol);
    CInterfacePtr<IFrameworkRoot> object;
    if (!host ||
        Failed(host->GetObjectByIndexGroup(head.nIndexGroup, &type, object.ReleaseAndGetAddress())) ||
        !object)
        return nullptr;
    // The runtime's own reference keeps the object alive.
    return reinterpret_cast<uint8_t*>(object.Get()) + head.nInnerOffset;
}

/// The place of a record that has an address of its own, and so lies behind no pointer.
Place PlaceOfHead(IAccessServer& server, DynamicSymbolRecord& head)
{
    Place place = Describe(head, head.pSymbol);
    if (!head.bCall && !head.pNext)
    {
        Map(server, place, head.nInnerOffset, head.pDataCache);
        return place;
    }

    // What is read here is a pointer: to the next position, to an object or to its function table.
    Place pointer = place;
    pointer.nSize = sizeof(void*);
    uint8_t* pWhole = nullptr;
    Map(server, pointer, head.nInnerOffset, pWhole);
    place.pData = !pWhole && head.bCall ? FindHostObject(server, head) : pWhole;
    return place;
}

/// The address that a position holds or, for a property, returns.
OvxError Dereference(IAccessServer& server, const Place& place, uint8_t*& pTarget)
{
    const DynamicSymbolRecord& record = *place.pRecord;
    pTarget = nullptr;
    // The word at the place is read either way: the next address, or the object or pointer that a call
    // starts from.
    if (IndexGroup::IsBehindPointer(place.nIndexGroup) &&
        !server.ConfirmMemory(place.pData, sizeof(void*), Purpose::Read))
        return OvxError::AccessNotPermitted;
    if (!record.bCall)
    {
        pTarget = Load<uint8_t*>(place.pData);
    }
    else if (record.pMethod)
    {
        MutableBytes output(reinterpret_cast<uint8_t*>(&pTarget), sizeof(void*));
        if (const OvxError error = CallObject(server, place, {}, output); Failed(error))
            return error;
        if (output.size() != sizeof(void*))
            return OvxError::AccessNotPermitted;
    }

    if (pTarget && record.bObjectPointer && !record.bProperty)
    {
        // The object's pointer lies wherever the first one led.
        if (!server.ConfirmMemory(pTarget, sizeof(void*), Purpose::Read))
            return OvxError::AccessNotPermitted;
        pTarget = Load<uint8_t*>(pTarget);
    }
    return pTarget ? OvxError::None : OvxError::AccessNotPermitted;
}

/// The member that holds a dynamic array's extents. It lies in the same structure as the pointer to the
/// array, so behind a pointer it is found from there.
Bytes FindExtents(IAccessServer& server, DynamicSymbolRecord& length, const Place& pointer)
{
    if (IndexGroup::IsBehindPointer(pointer.nIndexGroup))
    {
        const uint8_t* pExtents = pointer.pData - pointer.nIndexOffset + length.nIndexOffset;
        return server.ConfirmMemory(pExtents, length.nSize, Purpose::Read) ? Bytes(pExtents, length.nSize)
                                                                           : Bytes();
    }

    Place place = Describe(length, pointer.pSymbol);
    Map(server, place, length.nInnerOffset, length.pDataCache);
    return place.pData && place.nSize == length.nSize ? Bytes(place.pData, place.nSize) : Bytes();
}

uint32_t LoadExtent(const uint8_t* pExtent, size_t nWidth)
{
    if (nWidth == 1)
        return *pExtent;
    if (nWidth == 2)
        return Load<uint16_t>(pExtent);
    return nWidth == 4 || nWidth == 8 ? Load<uint32_t>(pExtent) : 0;
}

/// Moves a place to its element of a dynamic array, and widens it over the dimensions that are meant whole.
OvxError ApplyDynamicIndices(Place& place, Bytes extents)
{
    if (extents.empty())
        return OvxError::AccessNotPermitted;

    // Held just above 32 bits, so that no product wraps before it is refused.
    const auto capped = [](uint64_t n) { return std::min(n, uint64_t(UINT32_MAX) + 1); };
    const DynamicSymbolRecord& record = *place.pRecord;
    const size_t nWidth = extents.size() / record.nDynamicIndices;
    uint64_t nStride = record.nElementSize;
    uint64_t nOffset = 0;
    uint64_t nSize = place.nSize;
    for (uint32_t i = record.nDynamicIndices; i-- > 0;)
    {
        const uint32_t nExtent = LoadExtent(extents.data() + i * nWidth, nWidth);
        const uint32_t nIndex = record.dynamicIndices[i];
        if (nIndex == DynamicSymbolRecord::WHOLE_DIMENSION)
            nSize = capped(nSize * nExtent);
        else if (nIndex < nExtent)
            nOffset += capped(nIndex * nStride);
        else
            return OvxError::InvalidArrayIndex;
        nStride = capped(nStride * nExtent);
    }
    if (nOffset > UINT32_MAX || nSize > UINT32_MAX)
        return OvxError::InvalidArrayIndex;
    place.pData += nOffset;
    place.nSize = uint32_t(nSize);
    return OvxError::None;
}

/// Moves a place on to the next position of its chain.
OvxError Advance(IAccessServer& server, Place& place)
{
    const DynamicSymbolRecord& next = *place.pRecord->pNext;
    if (next.nIndexGroup == IndexGroup::Method)
        return OvxError::Incompatible;

    uint8_t* pTarget = nullptr;
    if (const OvxError error = Dereference(server, place, pTarget); Failed(error))
        return error;

    const Place pointer = std::exchange(place, Describe(next, place.pSymbol));
    const bool bCountsBits = IsBitAddress(next.nIndexGroup, next.nIndexOffset);
    place.pData = pTarget + (bCountsBits ? next.nIndexOffset / 8 : next.nIndexOffset);
    if (!next.pLengthRecord || next.nDynamicIndices == 0)
        return OvxError::None;
    return ApplyDynamicIndices(place, FindExtents(server, *next.pLengthRecord, pointer));
}

} // namespace

bool ConfirmPlace(IAccessServer& server, const Place& place, Purpose purpose)
{
    if (!place.pData || !IndexGroup::IsBehindPointer(place.nIndexGroup))
        return true;
    // A call reads the word at its place, which is its object's pointer or the object's function table.
    if (place.IsCall())
        return server.ConfirmMemory(place.pData, sizeof(void*), Purpose::Read);
    return server.ConfirmMemory(place.pData, place.nSize, purpose);
}

OvxError ResolveChain(IAccessServer& server, DynamicSymbolRecord& head, Place& place)
{
    if (!head.pSymbol)
        return OvxError::SymbolNotActive;

    place = PlaceOfHead(server, head);
    if (head.pNext && !place.pData)
        return OvxError::InvalidData;
    while (place.pRecord->pNext)
    {
        if (const OvxError error = Advance(server, place); Failed(error))
            return error;
    }
    return OvxError::None;
}

OvxError FindPlace(IAccessServer& server, SymbolHandle nHandle, Purpose purpose, Place& place)
{
    HandleTarget target;
    if (const OvxError error = CheckHandle(server, nHandle, target); Failed(error))
        return error;
    if (purpose == Purpose::Write && target.pSymbol->pEntry->Has(SymbolFlag::ReadOnly))
        return OvxError::AccessDenied;
    if (target.pHead)
    {
        if (const OvxError error = server.ResolveHandle(*target.pHead, place); Failed(error))
            return error;
        return ConfirmPlace(server, place, purpose) ? OvxError::None : OvxError::AccessNotPermitted;
    }
    place = PlaceOfSymbol(server, *target.pSymbol);
    return OvxError::None;
}

bool FindLastingPlace(IAccessServer& server, SymbolHandle nHandle, Place& place)
{
    const HandleLookup found = LookUpHandle(server, nHandle);
    if (!found.Names())
        return false;
    // With the address in its cache, finding the place maps nothing and calls nothing.
    const DynamicSymbolRecord* pHead = found.pRecord;
    const uint8_t* pCache = pHead ? pHead->pDataCache : found.pSymbol->pDataCache;
    if (!pCache || (pHead && (pHead->pNext || pHead->bCall)) ||
        Failed(FindPlace(server, nHandle, Purpose::Read, place)))
        return false;
    return place.pData == pCache && place.pRecord == pHead && !IndexGroup::IsBehindPointer(place.nIndexGroup);
}

} // namespace km
