/*
 * Looks up symbols and types by name in the sorted indexes and answers questions about type
 * layouts. Symbols are found through `m_symbolKeys`, types through `FindType`, on which the alias,
 * size and array lookups all build. `FindType` shares its last hit between threads through
 * `m_pLastType`. The free functions at the end work on single type entries: they find parts by
 * name, derive the name of a subarray type and compare layouts.
 */
#include "Ovx/watch/symbols/SymbolTable.h"

#include "Ovx/watch/symbols/IecTypes.h"
#include "Ovx/watch/symbols/NameOrder.h"

#include <tuple>

namespace km
{
namespace
{

constexpr size_t NOWHERE = std::string_view::npos;

bool HasParts(const TypeDescriptor& type)
{
    return type.arrayDimensions != 0 || type.subItemCount != 0;
}

/// A pointer is no alias of its target, even when the two are equally large.
bool IsAlias(const TypeDescriptor& type)
{
    return !HasParts(type) && type.dataType != DataTypeCode::None && !NamesPointerOrReference(type.Name());
}

template <class Entry>
const Entry* FindSorted(std::span<const Entry*> sorted, std::string_view name)
{
    // The index holds pointers, so the search yields the place of one, which takes another step to
    // reach the entry.
    const Entry** ppFound = FindByName(sorted, name);
    return ppFound ? *ppFound : nullptr;
}

template <class Entry>
const Entry* FindInTurn(const EntryList<Entry>& entries, std::string_view name)
{
    // The first of several entries with one name wins, as it does in `FindByName`.
    for (const Entry& entry : entries)
        if (IsSameName(entry.Name(), name))
            return &entry;
    return nullptr;
}

/// The numbers that two types of one layout share, in the order in which they are compared.
auto LayoutNumbers(const TypeDescriptor& type)
{
    // The counts and text lengths are compared before any text is, so most differing types are
    // told apart cheaply.
    return std::tuple(uint32_t(type.size), uint16_t(type.arrayDimensions), uint16_t(type.subItemCount),
                      uint32_t(type.dataType), uint32_t(type.offs), type.Name().size(),
                      type.TypeName().size());
}

} // namespace

const SymbolElement* SymbolTable::FindSymbolElement(std::string_view name) const
{
    return m_symbolKeys.Find(Symbols(), name);
}

const SymbolElement* SymbolTable::FindBaseSymbol(std::string_view path) const
{
    // The one character more keeps the step behind a name of 65535 characters in view.
    path = path.substr(0, UINT16_MAX + 1); // No name is longer.
    // For "MAIN.fb.x" this tries "MAIN", then "MAIN.fb". The whole path is not tried, as no step
    // follows it.
    for (size_t nEnd = path.find_first_of(NAME_ENDS); nEnd != NOWHERE;
         nEnd = path.find_first_of(NAME_ENDS, nEnd + 1))
    {
        if (const SymbolElement* pSymbol = FindSymbolElement(path.substr(0, nEnd)))
            return pSymbol;
    }
    return nullptr;
}

const TypeElement* SymbolTable::FindType(std::string_view name) const
{
    // A type of the same name as the last one is the same type: the index holds the first of each name.
    const TypeElement* pLast = m_pLastType.load(std::memory_order_relaxed);
    // The cached element is only a hint whose name is compared again, so a store by another thread
    // costs at most a search.
    if (pLast && IsSameName(pLast->pEntry->Name(), name))
        return pLast;
    const TypeElement* pType = FindByName(Types(), name);
    // A miss leaves the last hit in place.
    if (pType)
        m_pLastType.store(pType, std::memory_order_relaxed);
    return pType;
}

const TypeDescriptor* SymbolTable::FindDataTypeInBlock(std::string_view name) const
{
    const TypeElement* pType = FindType(name);
    return pType ? pType->pEntry : nullptr;
}

const TypeElement* SymbolTable::LookupDataType(std::string_view name, bool bFollowAliases) const
{
    const TypeElement* pType = FindType(name);
    if (!pType || !bFollowAliases)
        return pType;
    for (TypeWalk walk; walk.Descend();)
    {
        const TypeDescriptor& entry = *pType->pEntry;
        const TypeElement* pTarget = IsAlias(entry) ? FindType(entry.TypeName()) : nullptr;
        // The walk ends at the current type when the target is unknown, is the type itself or has
        // another size. If A and B take 4 bytes and C takes 2, the chain A, B, C yields B.
        if (!pTarget || pTarget == pType || pTarget->pEntry->size != entry.size)
            return pType;
        pType = pTarget;
    }
    // Reached only when the walk may descend no further, as for A naming B and B naming A.
    return nullptr;
}

std::string_view SymbolTable::FollowTypeAliases(std::string_view prefix, std::string_view typeName) const
{
    // Unlike `LookupDataType`, this compares no sizes. The prefix is matched with its case, and
    // the last name reached is returned even if it does not begin with it.
    for (TypeWalk walk; !typeName.starts_with(prefix) && walk.Descend();)
    {
        const TypeDescriptor* pType = FindDataTypeInBlock(typeName);
        if (!pType || HasParts(*pType))
            break;
        typeName = pType->TypeName();
    }
    return typeName;
}

uint32_t SymbolTable::GetDataTypeSize(std::string_view name) const
{
    const TypeDescriptor* pType = FindDataTypeInBlock(name);
    return pType ? pType->size : GetIecTypeSize(name);
}

uint32_t SymbolTable::GetDynamicArrayElementSize(std::string_view name, uint32_t& nDynamic) const
{
    const TypeDescriptor* pArray = FindDataTypeInBlock(name);
    const TypeDescriptor* pElement = pArray ? FindDataTypeInBlock(pArray->TypeName()) : nullptr;
    if (!pElement)
        return 0;
    // An element of 4 bytes with dimensions of 10, 0 and 3 elements gives 120 and raises
    // `nDynamic` by one. The count is added to, not reset, so the caller sets its start. A product
    // beyond 32 bits becomes 0 and stays 0 through the remaining dimensions.
    uint32_t nSize = pElement->size;
    for (const ArrayDimension dimension : pArray->Dimensions())
    {
        if (dimension.elements == 0)
            ++nDynamic;
        else
            nSize = nSize <= UINT32_MAX / dimension.elements ? nSize * dimension.elements : 0;
    }
    return nSize;
}

const TypeDescriptor* FindSubItemByName(const TypeElement& type, std::string_view cursor)
{
    // An empty list means that the type's entries were not sorted, so they are searched in turn;
    // `NameAt` cuts a cursor such as "a.b[1]" down to "a".
    return type.sortedSubItems.empty() ? FindInTurn(type.pEntry->SubItems(), NameAt(cursor))
                                       : FindSorted(type.sortedSubItems, NameAt(cursor));
}

const MethodDescriptor* FindMethodByName(const TypeElement& type, std::string_view cursor)
{
    return type.sortedMethods.empty() ? FindInTurn(GetTypeMethods(*type.pEntry), NameAt(cursor))
                                      : FindSorted(type.sortedMethods, NameAt(cursor));
}

const TypeDescriptor* FindSubArrayType(ISymbolServer& server, const TypeDescriptor& array,
                                       const SymbolTable* pTable)
{
    constexpr std::string_view OPENING = "ARRAY [";
    constexpr size_t MAX_NAME_LENGTH = 511;

    // A comma behind the closing bracket belongs to the type of the elements.
    const std::string_view name = array.Name();
    // Without the opening, `nOpening` is `npos`; the search from there finds nothing either, and
    // the function returns null.
    const size_t nOpening = name.find(OPENING);
    const size_t nComma = name.find_first_of(",]", nOpening);
    // A closing bracket before any comma means a single dimension, which leaves no subarray.
    if (nComma == NOWHERE || name[nComma] != ',')
        return nullptr;

    uint8_t buffer[MAX_NAME_LENGTH];
    ByteWriter out(buffer);
    // "ARRAY [0..1,0..2] OF INT" becomes "ARRAY [0..2] OF INT". A name that does not fit the
    // buffer fails the check below and gives null.
    out.Bytes(BytesOfText(name.substr(0, nOpening + OPENING.size())))
        .Bytes(BytesOfText(name.substr(nComma + 1)));
    return out.Ok() ? server.FindDataType(TextOf(out.Written()), pTable) : nullptr;
}

int CompareDataTypeLayouts(const TypeDescriptor& a, const TypeDescriptor& b)
{
    if (LayoutNumbers(a) != LayoutNumbers(b))
        return LayoutNumbers(a) > LayoutNumbers(b) ? 1 : -1;
    if (const int nOrder = CompareNames(a.TypeName(), b.TypeName()))
        return nOrder > 0 ? 1 : -1;

    // Both lists can be walked in step because the sub-item counts were found equal above. The
    // first pair that differs, at whatever depth, decides the order.
    auto other = b.SubItems().begin();
    for (const TypeDescriptor& item : a.SubItems())
    {
        if (const int nOrder = CompareDataTypeLayouts(item, *other))
            return nOrder;
        ++other;
    }
    return 0;
}

} // namespace km
