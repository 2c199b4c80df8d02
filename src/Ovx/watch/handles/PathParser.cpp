#include "Ovx/watch/handles/PathParser.h"

#include "Ovx/watch/handles/RecordAddress.h"
#include "Ovx/watch/symbols/IecTypes.h"
#include "Ovx/watch/symbols/IndexGroups.h"
#include "Ovx/watch/symbols/NameText.h"

#include <cstdio>

namespace km
{
namespace
{

const MethodDescriptor* FindAccessor(const TypeDescriptor& owner, std::string_view prefix,
                                     std::string_view property)
{
    for (const MethodDescriptor& method : GetTypeMethods(owner))
    {
        const std::string_view name = method.Name();
        if (IsSameName(name.substr(0, prefix.size()), prefix) &&
            IsSameName(name.substr(prefix.size()), property))
            return &method;
    }
    return nullptr;
}

bool CanConvert(const ParseStep& object, const TypeDescriptor& target)
{
    return target.selector != 0 ||
           (HasFlag(object, TypeFlag::InterfacePointer) && target.Has(TypeFlag::TypeGuid));
}

/// A pointer can pass for an alias of its target, when the two have one size, but holds none of its data.
bool IsIndirect(const SymbolTable& table, std::string_view typeName, const TypeDescriptor& found)
{
    const auto reaches = [&](std::string_view prefix) {
        return table.FollowTypeAliases(prefix, typeName).starts_with(prefix);
    };
    return typeName.starts_with(POINTER_PREFIX) ||
           (typeName != found.Name() && (reaches(POINTER_PREFIX) || reaches(REFERENCE_PREFIX)));
}

} // namespace

void MarkObjectPointer(DynamicSymbolRecord& first, const ParseStep& pointer, std::string_view rest)
{
    // What lies behind a reference property is another object than the pointer's target.
    DynamicSymbolRecord* pCall = &first;
    while (pCall->pNext && !pCall->bCall)
        pCall = pCall->pNext;

    const std::string_view fromName = rest.substr(std::min(rest.find_first_of(".#"), rest.size()));
    const bool bInMember = fromName.starts_with('.') && NameAt(fromName.substr(1)) != fromName.substr(1);
    if (pCall->bCall && !pCall->pNext && !bInMember)
        pCall->bObjectPointer = HasFlag(pointer, TypeFlag::DotSelectsMethods);
}

Chain PathParser::Parse(const ParseStep& step)
{
    if (step.rest.empty() || m_context.nDepth >= MAX_WALK_DEPTH)
        return {};
    ++m_context.nDepth;
    Chain chain = ParseFirstStep(step);
    --m_context.nDepth;
    return chain;
}

Chain PathParser::ParseFirstStep(ParseStep step)
{
    const char first = step.rest.front();
    if (HasFlag(step, TypeFlag::Reference))
        return ParseIndirection(step, REFERENCE_PREFIX);
    if (first == '^')
    {
        step.rest.remove_prefix(1);
        return ParseIndirection(step, POINTER_PREFIX);
    }
    if (first == '#' || (first == '.' && HasFlag(step, TypeFlag::DotSelectsMethods)))
        return ParseCall(step);

    const TypeElement* pType = m_context.block.LookupDataType(step.typeName, true);
    if (!pType || IsIndirect(m_context.block, step.typeName, *pType->pEntry))
        return {};
    if (first == '.')
        return ParseMember(step, *pType);
    const TypeDescriptor& array = *pType->pEntry;
    if (first != '[' || array.arrayDimensions == 0)
        return {};
    return HasFlag(step, TypeFlag::DynamicArray) ? ParseDynamicArray(step, array) : ParseArray(step, array);
}

Chain PathParser::ParseIndirection(ParseStep step, std::string_view prefix)
{
    step.typeName = m_context.block.FollowTypeAliases(prefix, step.typeName);
    const std::optional<ParseStep> target = Dereference(step, prefix);
    if (!target)
        return {};
    Chain chain = NewRecord(step, sizeof(void*), FindType(step.typeName));
    if (!chain || !AppendTarget(*chain, *target))
        return chain ? Fail(OvxError::SymbolNotFound, nullptr) : Chain();
    if (prefix == REFERENCE_PREFIX)
        MarkObjectPointer(*chain, step, target->rest);
    return chain;
}

std::optional<ParseStep> PathParser::Dereference(const ParseStep& step, std::string_view prefix)
{
    const std::string_view typeName = m_context.block.FollowTypeAliases(prefix, step.typeName);
    if (!typeName.starts_with(prefix))
        return std::nullopt;
    ParseStep target{.rest = step.rest};
    target.typeName = CutAngleToken(target.rest).value_or(typeName.substr(prefix.size()));
    target.nIndexGroup = prefix == POINTER_PREFIX ? IndexGroup::BehindPointer : IndexGroup::BehindReference;
    return target;
}

bool PathParser::AppendTarget(DynamicSymbolRecord& record, const ParseStep& target)
{
    if (target.rest.empty())
    {
        const TypeDescriptor* pType = FindType(target.typeName);
        const uint32_t nSize = pType ? BytesOfSize(*pType, pType->size) : GetIecTypeSize(target.typeName);
        record.pNext = NewRecord(target, nSize, pType).release();
    }
    else
        record.pNext = ParseRest(target).release();
    return record.pNext != nullptr;
}

Chain PathParser::ParseCall(ParseStep step)
{
    step.rest.remove_prefix(1);
    const TypeElement* pType =
        m_context.block.LookupDataType(CutAngleToken(step.rest).value_or(step.typeName), true);
    if (!pType)
        return Fail(OvxError::NotFound, "type of method symbol not found!");

    const std::optional<std::string_view> castName = CutAngleToken(step.rest, 2);
    const TypeElement* pOwner = castName ? m_context.block.LookupDataType(*castName, false) : pType;
    const bool bUsable = pOwner && (!castName || CanConvert(step, *pOwner->pEntry));
    const MethodDescriptor* pMethod = bUsable ? FindMethodByName(*pOwner, step.rest) : nullptr;
    const TypeDescriptor* pProperty = bUsable && !pMethod ? FindSubItemByName(*pOwner, step.rest) : nullptr;
    if (!pMethod && !(pProperty && pProperty->Has(TypeFlag::Property)))
        return Fail(OvxError::NotFound, "method symbol not found!");

    TakeName(step.rest, pMethod ? pMethod->Name() : pProperty->Name());
    Chain chain = pMethod ? NewRecord(step, 0, nullptr) : ParseProperty(step, *pOwner->pEntry, *pProperty);
    if (!chain)
        return {};
    chain->pType = pType->pEntry;
    chain->pCastType = castName ? pOwner->pEntry : nullptr;
    if (pMethod)
    {
        chain->bCall = true;
        chain->bObjectPointer = HasFlag(step, TypeFlag::DotSelectsMethods);
        chain->pMethod = pMethod;
    }
    return chain;
}

Chain PathParser::ParseProperty(const ParseStep& step, const TypeDescriptor& owner,
                                const TypeDescriptor& property)
{
    const MethodDescriptor* pGetter = FindAccessor(owner, "__get", property.Name());
    const MethodDescriptor* pSetter = FindAccessor(owner, "__set", property.Name());
    if (!pGetter && !pSetter)
        return Fail(OvxError::ServiceNotSupported, "no getter or setter found!");

    std::optional<ParseStep> target;
    if (property.Has(TypeFlag::Reference))
    {
        target = Dereference({.typeName = property.TypeName(), .rest = step.rest}, REFERENCE_PREFIX);
        if (!target)
            return Fail(OvxError::NotFound, "invalid type name (missing REFERENCE TO)!");
    }
    else if (!step.rest.empty()) // Its value has no address that a further step could start from.
        return Fail(OvxError::SymbolNotFound, nullptr);

    Chain chain = NewRecord(step, property.size, &property);
    if (!chain)
        return {};
    if (target && !AppendTarget(*chain, *target))
        return Fail(OvxError::SymbolNotFound, nullptr);
    chain->bCall = true;
    chain->bProperty = true;
    chain->bObjectPointer = property.Has(TypeFlag::DotSelectsMethods);
    chain->pMethod = pGetter;
    chain->pSetter = pSetter;
    return chain;
}

Chain PathParser::ParseRest(const ParseStep& step)
{
    return Chain(m_server.OvxParseSymbol(m_context, step), {&m_context.block});
}

Chain PathParser::NewRecord(const ParseStep& step, uint32_t nSize, const TypeDescriptor* pType,
                            const char* pComplaint)
{
    DynamicSymbolRecord* pRecord = m_server.AllocDynSymbol(&m_context.block, step.pOldRecord);
    if (!pRecord)
        return Fail(OvxError::NoMoreHandles, pComplaint);
    pRecord->nRefCount = 1;
    pRecord->pSymbol = step.pSymbol;
    pRecord->nSize = nSize;
    pRecord->pType = pType;
    SetRecordAddress(*pRecord, step.nIndexGroup, step.nIndexOffset);
    m_server.UseDynSymbol(&m_context.block);
    return Chain(pRecord, {&m_context.block});
}

Chain PathParser::Fail(OvxError error, const char* pComplaint)
{
    // A path that failed for want of records is not unknown, wherever in it they ran out.
    if (error != OvxError::SymbolNotFound || m_context.error != OvxError::NoMoreHandles)
        m_context.error = error;
    if (pComplaint)
    {
        char text[LOG_MAX_FORMAT_LENGTH];
        std::snprintf(text, sizeof(text), "COvxWatchServerR0::OvxParseSymbol %s", pComplaint);
        LogText(m_server.GetLogger(), LOG_CLASS_ERROR, text);
    }
    return {};
}

const TypeDescriptor* PathParser::FindType(std::string_view name) const
{
    const TypeElement* pType = m_context.block.LookupDataType(name, true);
    return pType ? pType->pEntry : nullptr;
}

void PathParser::TakeName(std::string_view& rest, std::string_view spelling)
{
    if (char* pName = PlaceInPath(rest))
        std::ranges::copy(spelling, pName);
    rest.remove_prefix(spelling.size());
}

std::optional<std::string_view> PathParser::CutAngleToken(std::string_view& rest, size_t nBrackets)
{
    const size_t nEnd = rest.find('>');
    if (rest.find_first_not_of('<') != nBrackets || nEnd == rest.npos ||
        !rest.substr(nEnd).starts_with(nBrackets == 1 ? ">" : ">>"))
        return std::nullopt;
    const std::string_view name = rest.substr(nBrackets, nEnd - nBrackets);
    rest.remove_prefix(nEnd + nBrackets);

    // Paths that differ in case share a handle, so an elementary type must be known in either case.
    char* const pName = PlaceInPath(name);
    const TypeDescriptor* pType = m_context.block.FindDataTypeInBlock(name);
    if (pName && pType)
        std::ranges::copy(pType->Name(), pName);
    else if (pName)
        std::ranges::transform(name, pName,
                               [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return name;
}

char* PathParser::PlaceInPath(std::string_view text) const
{
    const std::span<char> path = m_context.path;
    const uintptr_t nStart = uintptr_t(text.data()) - uintptr_t(path.data());
    return nStart < path.size() && text.size() <= path.size() - nStart ? &path[nStart] : nullptr;
}

} // namespace km
