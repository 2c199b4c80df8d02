#include "Ovx/watch/handles/RecordAddress.h"

#include "Ovx/watch/symbols/IndexGroups.h"

#include <algorithm>
#include <optional>

namespace km
{
namespace
{

// A process image has a group for its bytes, the next for its bits, and eight for one bit of each byte.
constexpr std::array<uint32_t, 5> IMAGE_GROUPS{0x4020, 0x4030, 0x4040, 0xF020, 0xF030};
constexpr uint32_t BIT_GROUP = 1;
constexpr uint32_t FIRST_PER_BIT_GROUP = 8;

// The top bits of an offset in a symbol data group tell its form. An absolute one is an area and a position.
constexpr uint32_t FORM_MASK = 0xC0000000;
constexpr uint32_t FORM_RELATIVE = 0;
constexpr uint32_t FORM_BYTE = 0x80000000;
constexpr uint32_t FORM_BIT = 0xC0000000;
constexpr uint32_t POSITION_MASK = 0x00FFFFFF;

bool IsImageGroup(uint32_t nGroup)
{
    return std::ranges::find(IMAGE_GROUPS, nGroup) != IMAGE_GROUPS.end();
}

bool IsPerBitGroup(uint32_t nGroup)
{
    return IsImageGroup((nGroup & ~7U) - FIRST_PER_BIT_GROUP);
}

bool IsDataGroup(uint32_t nGroup)
{
    return nGroup >= IndexGroup::FirstSymbolDataGroup;
}

std::optional<uint32_t> BitGroupOf(uint32_t nGroup)
{
    if (nGroup == IndexGroup::BehindPointer)
        return IndexGroup::BitBehindPointer;
    if (nGroup == IndexGroup::BehindReference)
        return IndexGroup::BitBehindReference;
    return IsImageGroup(nGroup) ? std::optional(nGroup + BIT_GROUP) : std::nullopt;
}

bool IsAbsoluteAddress(uint32_t nGroup, uint32_t nOffset)
{
    if (IsDataGroup(nGroup))
        return nOffset & FORM_BYTE;
    return BitGroupOf(nGroup) || IsBitAddress(nGroup, nOffset) || nGroup == IndexGroup::DirectObject ||
           nGroup == IndexGroup::Link;
}

void Store(DynamicSymbolRecord& record, uint32_t nGroup, uint32_t nOffset, uint32_t nInnerOffset = 0)
{
    record.nIndexGroup = nGroup;
    record.nIndexOffset = nOffset;
    record.nInnerOffset = nInnerOffset;
}

bool Invalidate(DynamicSymbolRecord& record)
{
    Store(record, IndexGroup::Method, 0);
    return false;
}

} // namespace

bool SetRecordAddress(DynamicSymbolRecord& record, uint32_t nGroup, uint32_t nOffset)
{
    if (IsAbsoluteAddress(nGroup, nOffset))
    {
        Store(record, nGroup, nOffset);
        return true;
    }
    if (!IsDataGroup(nGroup) || (nOffset & FORM_MASK) != FORM_RELATIVE || !record.pSymbol)
        return Invalidate(record);

    const SymbolDescriptor& symbol = *record.pSymbol->pEntry;
    if (symbol.indexGroup != nGroup || nOffset < symbol.indexOffset)
        return Invalidate(record);
    Store(record, nGroup, symbol.indexOffset, nOffset - symbol.indexOffset);
    return true;
}

bool IsBitAddress(uint32_t nGroup, uint32_t nOffset)
{
    if (IsDataGroup(nGroup))
        return (nOffset & FORM_MASK) == FORM_BIT;
    return IsImageGroup(nGroup - BIT_GROUP) || IsPerBitGroup(nGroup) ||
           nGroup == IndexGroup::BitBehindPointer || nGroup == IndexGroup::BitBehindReference;
}

uint8_t BitNumberOf(uint32_t nGroup, uint32_t nOffset)
{
    return (IsPerBitGroup(nGroup) ? nGroup : nOffset) % 8;
}

bool AdvanceAddress(uint32_t& nGroup, uint32_t& nOffset, uint32_t nUnits)
{
    const bool bPerBit = IsPerBitGroup(nGroup);
    const uint64_t nBit = uint64_t(nGroup % 8) + nUnits;
    const uint64_t nMoved = uint64_t(nOffset) + (bPerBit ? nBit / 8 : nUnits);
    const uint32_t nKept = !IsDataGroup(nGroup)            ? 0
                           : IsBitAddress(nGroup, nOffset) ? ~POSITION_MASK
                                                           : FORM_MASK;
    if (nMoved > UINT32_MAX || ((nMoved ^ nOffset) & nKept) != 0)
        return false;

    nOffset = uint32_t(nMoved);
    if (bPerBit)
        nGroup = (nGroup & ~7U) + uint32_t(nBit % 8);
    return true;
}

bool MapToBitAddress(uint32_t& nGroup, uint32_t& nOffset)
{
    if (IsDataGroup(nGroup))
    {
        const uint32_t nBit = (nOffset & POSITION_MASK) * 8;
        if ((nOffset & FORM_MASK) != FORM_BYTE || nBit > POSITION_MASK)
            return false;
        nOffset = FORM_BIT | (nOffset & ~POSITION_MASK) | nBit;
        return true;
    }

    const std::optional<uint32_t> bitGroup = BitGroupOf(nGroup);
    if (!bitGroup || nOffset > UINT32_MAX / 8)
        return false;
    nGroup = *bitGroup;
    nOffset *= 8;
    return true;
}

bool MoveToBit(uint32_t& nGroup, uint32_t& nOffset, uint32_t nBits)
{
    uint32_t nBitGroup = nGroup;
    uint32_t nBitOffset = nOffset;
    if (IsImageGroup(nBitGroup) && uint64_t(nBitOffset) * 8 + nBits > UINT32_MAX)
        nBitGroup += FIRST_PER_BIT_GROUP;
    else if (!IsBitAddress(nBitGroup, nBitOffset) && !MapToBitAddress(nBitGroup, nBitOffset))
        return false;
    if (!AdvanceAddress(nBitGroup, nBitOffset, nBits))
        return false;
    nGroup = nBitGroup;
    nOffset = nBitOffset;
    return true;
}

bool AddBitOffset(DynamicSymbolRecord& record, uint32_t nBits)
{
    uint32_t nGroup = record.nIndexGroup;
    uint32_t nOffset = record.nIndexOffset;
    if (!MoveToBit(nGroup, nOffset, nBits))
        return Invalidate(record);

    Store(record, nGroup, nOffset);
    record.bBitAddress = true;
    return true;
}

} // namespace km
