#include "Ovx/watch/json/JsonLevels.h"

#include "Ovx/watch/handles/Handles.h"
#include "Ovx/watch/handles/RecordAddress.h"
#include "Ovx/watch/symbols/IndexGroups.h"

namespace km
{
namespace
{

/// What a member's record tells of where the member lies in its structure.
struct MemberPlace
{
    const TypeDescriptor* pType;
    uint64_t nOffset; ///< In bits when `bBit`.
    uint32_t nSize;
    bool bBit;
};

MemberPlace PlaceOfMember(const DynamicSymbolRecord& record)
{
    const bool bBit = record.IsBit();
    uint64_t nOffset = record.nIndexOffset;
    if (bBit && !IsBitAddress(record.nIndexGroup, record.nIndexOffset))
        nOffset *= 8;
    return {record.pType, nOffset, record.nSize, bBit};
}

} // namespace

const TypeDescriptor* JsonLevels::BaseType(const TypeDescriptor* pType)
{
    // A type GUID gives a number its meaning as a time, so such a type is kept.
    for (TypeWalk walk; pType && walk.Descend();)
    {
        if (pType->subItemCount > 0 || pType->arrayDimensions > 0 || pType->Has(TypeFlag::TypeGuid) ||
            pType->TypeName().empty())
            return pType;
        const TypeDescriptor* pBase = m_server.FindDataType(pType->TypeName());
        if (!pBase || pBase == pType)
            return pType;
        pType = pBase;
    }
    return pType;
}

bool JsonLevels::Open()
{
    if (m_nCount == MAX_JSON_DEPTH)
        return false;
    m_slots[++m_nCount] = {};
    return true;
}

bool JsonLevels::OpenArray()
{
    const JsonSlot array = Next();
    if (!array.pType || array.pType->Dimensions().empty() || array.pType->Dimensions()[0].elements == 0)
        return false;
    const TypeDescriptor& type = *array.pType;
    const uint32_t nElements = type.Dimensions()[0].elements;
    const TypeDescriptor* pElement = type.Dimensions().size() > 1
                                         ? m_server.FindSubArrayType(type)
                                         : BaseType(m_server.FindDataType(type.TypeName()));
    if (!pElement || !Open())
        return false;

    JsonSlot& element = Next();
    element = {.pType = pElement, .pTarget = array.pTarget, .pEnd = array.pEnd, .bit = array.bit};
    if (type.Has(TypeFlag::Bits))
    {
        // The sizes of an array of bits count bits.
        element.nStride = type.size / nElements;
        element.bit = array.bit.value_or(0);
    }
    else
    {
        element.nStride = array.nStride / nElements;
    }
    return true;
}

bool JsonLevels::Close()
{
    if (m_nCount == 0)
        return false;
    m_slots[m_nCount--] = {};
    Next().Advance();
    return true;
}

bool JsonLevels::PrepareMember(std::string_view name)
{
    const JsonSlot owner = Enclosing();
    SymbolDataBlock* pBlock = m_server.Symbols().pData.get();
    if (!owner.CanStore() || !pBlock || name.size() > MAX_MEMBER_NAME)
        return false;

    // The member is found as the path ".name" behind a reference to the structure.
    std::array<char, MAX_MEMBER_NAME + 1> path{'.'};
    name.copy(path.data() + 1, name.size());
    const std::span<char> text(path.data(), name.size() + 1);
    ParseContext context{.block = *pBlock, .path = text};
    const ParseStep step{.typeName = owner.pType->Name(),
                         .rest = {text.data(), text.size()},
                         .nIndexGroup = IndexGroup::BehindReference};
    DynamicSymbolRecord* pRecord = m_server.OvxParseSymbol(context, step);
    if (!pRecord)
        return false;
    const bool bData = !pRecord->bCall && !pRecord->pNext;
    const MemberPlace member = PlaceOfMember(*pRecord);
    FreeChain(*pBlock, pRecord);

    const uint64_t nStart = owner.bit.value_or(0) + (member.bBit ? member.nOffset : member.nOffset * 8);
    const uint64_t nBits = member.bBit ? member.nSize : uint64_t(member.nSize) * 8;
    if (!bData || nStart + nBits > uint64_t(owner.pEnd - owner.pTarget) * 8)
        return false;

    JsonSlot& slot = Next();
    slot = {.pType = BaseType(member.pType),
            .pTarget = owner.pTarget + nStart / 8,
            .pEnd = owner.pTarget + (nStart + nBits + 7) / 8,
            .nStride = member.nSize};
    if (member.bBit)
        slot.bit = uint8_t(nStart % 8);
    return true;
}

} // namespace km
