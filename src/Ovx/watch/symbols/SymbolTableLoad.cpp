#include "Ovx/watch/symbols/EntryCheck.h"
#include "Ovx/watch/symbols/NameOrder.h"
#include "Ovx/watch/symbols/SymbolTable.h"

#include <array>
#include <string>

namespace km
{
namespace
{

constexpr uint32_t MAX_UNSORTED_ENTRIES = 3;

/// Logs the reason, and answers false.
bool Refuse(ISymbolServer& server, const char* pText)
{
    LogText(server.GetLogger(), LOG_CLASS_ERROR, pText);
    return false;
}

bool CheckDownload(ISymbolServer& server, const SymbolDownloadHeaderV3& header, Bytes symbols, Bytes types)
{
    const auto accept = [&](EntryCheck found, const char* pBroken, const char* pBytesLeft) {
        return found == EntryCheck::Whole ||
               Refuse(server, found == EntryCheck::Broken ? pBroken : pBytesLeft);
    };

    return accept(CheckTypeEntries(types, header.nTypes),
                  "COvxWatchServerR0::AllocSymbolData, offs > m_nDataTSize!",
                  "COvxWatchServerR0::AllocSymbolData, offs != m_nDataTSize!") &&
           accept(CheckSymbolEntries(symbols, header.nSymbols),
                  "COvxWatchServerR0::AllocSymbolData, offs > m_nSymSize!",
                  "COvxWatchServerR0::AllocSymbolData, offs != m_nSymSize!");
}

bool Copy(ISymbolServer& server, Bytes source, ServerArray<uint8_t>& copy)
{
    if (!copy.Allocate(source.size(), {&server}))
        return false;
    std::copy(source.begin(), source.end(), copy.begin());
    return true;
}

/// The length of the sorted list for these entries: 0 when they get none.
template <class Entry>
uint32_t SortedCount(const EntryList<Entry>& entries)
{
    return entries.size() > MAX_UNSORTED_ENTRIES ? entries.size() : 0;
}

/// Gives each type that needs one its sorted list of the entries that `entriesOf` names.
template <class Entry, class EntriesOf>
void BuildSortedLists(ISymbolServer& server, std::span<TypeElement> types, EntriesOf entriesOf,
                      std::span<const Entry*> TypeElement::*pList, ServerArray<const Entry*>& storage)
{
    uint64_t nTotal = 0;
    for (const TypeElement& type : types)
        nTotal += SortedCount(entriesOf(*type.pEntry));
    if (!storage.Allocate(nTotal, {&server}))
        return; // Lookups go through the entries in turn, then.

    const Entry** ppNext = storage.data();
    for (TypeElement& type : types)
    {
        const EntryList<Entry> entries = entriesOf(*type.pEntry);
        if (SortedCount(entries) == 0)
            continue;
        type.*pList = {ppNext, entries.size()};
        for (const Entry& entry : entries)
            *ppNext++ = &entry;
        SortByName(type.*pList);
    }
}

/// The entry must be the table's own copy.
void NumberSubItems(const TypeDescriptor& type)
{
    uint16_t nPosition = 0;
    for (const TypeDescriptor& item : type.SubItems())
        const_cast<TypeDescriptor&>(item).position = nPosition++;
}

template <class Entry, class Element, class Sort>
bool BuildIndex(ISymbolServer& server, std::span<const EntryList<Entry>> images, ServerArray<Element>& index,
                Sort sort)
{
    uint64_t nTotal = 0;
    for (const EntryList<Entry>& entries : images)
        nTotal += entries.size();
    if (!index.Allocate(nTotal, {&server}))
        return false;
    Element* pNext = index.data();
    for (const EntryList<Entry>& entries : images)
        for (const Entry& entry : entries)
            (pNext++)->pEntry = &entry;
    sort(std::span<Element>(index));
    return true;
}

/// Keeps the first of each run of same-name types, which must all have its layout. False for one that has
/// another, which is logged.
bool MergeSameNames(ISymbolServer& server, std::span<TypeElement>& types)
{
    size_t nKept = 0;
    for (size_t i = 0; i < types.size(); ++i)
    {
        const TypeDescriptor& type = *types[i].pEntry;
        const bool bSameName = nKept != 0 && IsSameName(types[nKept - 1].pEntry->Name(), type.Name());
        if (bSameName && CompareDataTypeLayouts(*types[nKept - 1].pEntry, type) != 0)
        {
            LogText(server.GetLogger(), LOG_CLASS_ERROR,
                    "COvxWatchServerR0::PerformSymbolOnlineChange, different data type with same name '%s'",
                    std::string(type.Name()).c_str());
            return false;
        }
        if (!bSameName)
            types[nKept++] = types[i];
    }
    types = types.first(nKept);
    return true;
}

} // namespace

bool SymbolTable::Load(ISymbolServer& server, const SymbolDownloadHeaderV3& header, Bytes symbols,
                       Bytes types)
{
    const bool bLoaded = CheckDownload(server, header, symbols, types) &&
                         CopyImage(server, header, symbols, types) &&
                         IndexTypes(server, std::array{ImageTypes()}, false) &&
                         IndexSymbols(server, std::array{ImageSymbols()}) && CheckPlacedTypes(*this);
    return bLoaded || Refuse(server, "COvxWatchServerR0::AllocSymbolData, failed!");
}

bool SymbolTable::CopyImage(ISymbolServer& server, const SymbolDownloadHeaderV3& header, Bytes symbols,
                            Bytes types)
{
    m_image.Assign(new SymbolImage);
    if (!m_image)
        return false;
    m_image->nSymbols = header.nSymbols;
    m_image->nTypes = header.nTypes;
    return Copy(server, symbols, m_image->symbols) && Copy(server, types, m_image->types);
}

EntryList<SymbolDescriptor> SymbolTable::ImageSymbols() const
{
    return {m_image->symbols.data(), m_image->nSymbols};
}

EntryList<TypeDescriptor> SymbolTable::ImageTypes() const
{
    return m_image->Types();
}

bool SymbolTable::IndexSymbols(ISymbolServer& server, std::span<const EntryList<SymbolDescriptor>> images)
{
    return BuildIndex(server, images, m_symbolIndex,
                      [&](std::span<SymbolElement> index) { m_symbolKeys.Sort(index, {&server}); });
}

bool SymbolTable::IndexTypes(ISymbolServer& server, std::span<const EntryList<TypeDescriptor>> images,
                             bool bMerge)
{
    m_pLastType = nullptr;
    if (!BuildIndex(server, images, m_typeIndex,
                    [&](std::span<TypeElement> index) { SortByName(index, ServerMemory{&server}); }))
        return false;
    m_types = m_typeIndex;
    if (bMerge && !MergeSameNames(server, m_types))
        return false;
    // Merging moves the elements that it keeps.
    m_pLastType = nullptr;
    m_bTypesMerged = m_types.size() < m_typeIndex.size();

    BuildSortedLists(
        server, m_types, [](const TypeDescriptor& type) { return type.SubItems(); },
        &TypeElement::sortedSubItems, m_sortedSubItems);
    BuildSortedLists(server, m_types, GetTypeMethods, &TypeElement::sortedMethods, m_sortedMethods);
    // Only the table's own copy may be written to; the entries of groups stay as their owner gave them.
    if (!bMerge)
        for (const TypeElement& type : m_types)
            if (!type.sortedSubItems.empty())
                NumberSubItems(*type.pEntry);
    return true;
}

} // namespace km
