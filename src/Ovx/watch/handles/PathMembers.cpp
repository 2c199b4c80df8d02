#include "Ovx/watch/handles/PathParser.h"
#include "Ovx/watch/handles/RecordAddress.h"
#include "Ovx/watch/symbols/NameText.h"

namespace km
{
namespace
{

/// How many dynamic dimensions an array may have that a path names as a whole.
constexpr uint32_t MAX_WHOLE_DIMENSIONS = 2;

const TypeDescriptor* FindLengthMember(const TypeElement& owner, const TypeDescriptor& pointer)
{
    for (const DescriptorAttribute& attribute : GetTypeAttributes(pointer))
        if (IsSameName(attribute.Name(), "KmArrayLengthIs"))
            return FindSubItemByName(owner, attribute.Value());
    return nullptr;
}

std::string_view OwnerNameOf(const TypeDescriptor& owner, const TypeDescriptor& member)
{
    for (const DescriptorAttribute& attribute : GetTypeAttributes(member))
        if (attribute.Name() == "KmDataItemOwner")
            return attribute.Value();
    return owner.Name();
}

/// Moves on by an offset that is counted as `member` counts. False when it ends inside a byte.
bool Advance(ParseStep& step, const TypeDescriptor& member, uint32_t nOffset)
{
    return (!member.Has(TypeFlag::Bits) || nOffset % 8 == 0) &&
           AdvanceAddress(step.nIndexGroup, step.nIndexOffset, BytesOfSize(member, nOffset));
}

bool IsIndexed(const TypeDescriptor& member, std::string_view rest)
{
    return member.arrayDimensions > 0 && rest.starts_with('[') &&
           !member.TypeName().starts_with(POINTER_PREFIX);
}

} // namespace

Chain PathParser::ParseMember(ParseStep step, const TypeElement& owner)
{
    const ParseStep structure = step;
    step.rest.remove_prefix(1);
    const TypeDescriptor* pMember = FindSubItemByName(owner, step.rest);
    if (!pMember)
        return {};
    const TypeDescriptor& member = *pMember;
    TakeName(step.rest, member.Name());
    step.typeName = member.TypeName();
    // An array is dynamic only behind the member's own "^", where it gets its length.
    step.nFlags = member.flags & ~uint32_t(TypeFlag::DynamicArray);

    if (member.Has(TypeFlag::OwnerRedirect))
        return Redirect(*owner.pEntry, member, step.rest);
    if (member.Has(TypeFlag::Property))
        return AdvanceAddress(step.nIndexGroup, step.nIndexOffset, member.offs)
                   ? ParseProperty(step, *owner.pEntry, member)
                   : Chain();
    if (!IsIndexed(member, step.rest) && (member.Has(TypeFlag::Reference) || step.rest.starts_with('^')))
        return ParseIndirectMember(structure, step, owner, member);
    return ParseDataMember(step, member);
}

Chain PathParser::ParseDataMember(ParseStep step, const TypeDescriptor& member)
{
    uint32_t nSize = member.size;
    uint32_t nOffset = member.offs;
    if (IsIndexed(member, step.rest) &&
        SelectElement(step.rest, member, nSize, nOffset) != member.arrayDimensions)
        return {};

    const bool bBits = step.rest.empty() && member.Has(TypeFlag::Bits);
    if (bBits && nSize == 1)
    {
        Chain chain = NewRecord(step, 1, &member);
        if (chain)
            AddBitOffset(*chain, nOffset);
        return chain;
    }
    // Bits that are more than one are served as the bytes they fill, or not at all: a bit that belongs to
    // a neighbour is never written.
    if (bBits && nSize % 8 != 0)
        return {};
    // Of bits that begin inside a byte, a step through the dimensions of their type reaches one: it goes on
    // from their bit address.
    const bool bToBit = !step.rest.empty() && member.Has(TypeFlag::Bits) && nOffset % 8 != 0;
    if (bToBit ? !MoveToBit(step.nIndexGroup, step.nIndexOffset, nOffset) : !Advance(step, member, nOffset))
        return {};
    return step.rest.empty() ? NewRecord(step, BytesOfSize(member, nSize), &member) : ParseRest(step);
}

Chain PathParser::ParseIndirectMember(const ParseStep& structure, ParseStep step, const TypeElement& owner,
                                      const TypeDescriptor& member)
{
    const bool bPointer = !member.Has(TypeFlag::Reference);
    if (bPointer)
        step.rest.remove_prefix(1);
    const std::optional<ParseStep> target = Dereference(step, bPointer ? POINTER_PREFIX : REFERENCE_PREFIX);
    if (!target)
        return bPointer ? Chain() : ParseDataMember(step, member);

    Chain chain = Advance(step, member, member.offs) ? NewRecord(step, member.size, &member) : Chain();
    if (!chain)
        return {};
    const bool bAppended =
        bPointer && member.Has(TypeFlag::DynamicArray)
            ? AppendDynamicArray(*chain, *target, structure, FindLengthMember(owner, member))
            : AppendTarget(*chain, *target);
    if (!bAppended)
        return bPointer ? Chain() : Fail(OvxError::SymbolNotFound, nullptr);
    MarkObjectPointer(*chain, step, target->rest);
    return chain;
}

bool PathParser::AppendDynamicArray(DynamicSymbolRecord& pointer, ParseStep target,
                                    const ParseStep& structure, const TypeDescriptor* pLength)
{
    if (!pLength)
    {
        Chain chain = target.rest.empty() ? NewRecord(target, 0, nullptr)
                                          : Fail(OvxError::NoMoreHandles, "no more unused handles!");
        pointer.pNext = chain.release();
        return pointer.pNext != nullptr;
    }

    target.nFlags = uint32_t(TypeFlag::DynamicArray);
    Chain array = target.rest.empty() ? NewWholeArray(target) : ParseRest(target);
    ParseStep length = structure;
    length.pOldRecord = nullptr;
    if (!array || !Advance(length, *pLength, pLength->offs))
        return false;
    array->pLengthRecord = NewRecord(length, pLength->size, pLength).release();
    pointer.pNext = array.release();
    return pointer.pNext->pLengthRecord != nullptr;
}

Chain PathParser::NewWholeArray(const ParseStep& step)
{
    uint32_t nDynamic = 0;
    const uint32_t nRowSize = m_context.block.GetDynamicArrayElementSize(step.typeName, nDynamic);
    if (nDynamic > MAX_WHOLE_DIMENSIONS)
        return Fail(OvxError::InvalidArrayIndex, "anysize array to much dimensions!");
    Chain chain = nRowSize != 0 ? NewRecord(step, nRowSize, nullptr) : Chain();
    if (!chain)
        return {};
    std::fill_n(chain->dynamicIndices.begin(), nDynamic, DynamicSymbolRecord::WHOLE_DIMENSION);
    chain->nDynamicIndices = nDynamic;
    chain->nElementSize = nRowSize;
    return chain;
}

Chain PathParser::Redirect(const TypeDescriptor& owner, const TypeDescriptor& member, std::string_view rest)
{
    const std::string_view ownerName = OwnerNameOf(owner, member);
    if (ownerName.size() + 1 + member.Name().size() + rest.size() >= m_context.redirect.size())
        return {};
    char* pOut = m_context.redirect.data();
    for (const std::string_view piece : {ownerName, std::string_view("."), member.Name(), rest})
        pOut = std::ranges::copy(piece, pOut).out;
    *pOut = '\0';
    return {};
}

} // namespace km
