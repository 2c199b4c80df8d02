#include "Ovx/watch/symbols/EntryCheck.h"
#include "Ovx/watch/symbols/NameOrder.h"
#include "Ovx/watch/symbols/SymbolTable.h"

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

template <class Entry, class Element>
bool BuildIndex(ISymbolServer& server, EntryList<Entry> entries, ServerArray<Element>& index)
{
    if (!index.Allocate(entries.size(), {&server}))
        return false;
    Element* pNext = index.data();
    for (const Entry& entry : entries)
        (pNext++)->pEntry = &entry;
    SortByName<Element>(index);
    return true;
}

} // namespace

bool SymbolTable::Load(ISymbolServer& server, const SymbolDownloadHeaderV3& header, Bytes symbols,
                       Bytes types)
{
    const bool bLoaded = CheckDownload(server, header, symbols, types) &&
                         CopyImage(server, header, symbols, types) &&
                         IndexTypes(server, {m_image->types.data(), m_image->nTypes}) &&
                         IndexSymbols(server, {m_image->symbols.data(), m_image->nSymbols});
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

bool SymbolTable::IndexSymbols(ISymbolServer& server, EntryList<SymbolDescriptor> symbols)
{
    return BuildIndex(server, symbols, m_symbolIndex);
}

bool SymbolTable::IndexTypes(ISymbolServer& server, EntryList<TypeDescriptor> types)
{
    if (!BuildIndex(server, types, m_typeIndex))
        return false;
    BuildSortedLists(
        server, m_typeIndex, [](const TypeDescriptor& type) { return type.SubItems(); },
        &TypeElement::sortedSubItems, m_sortedSubItems);
    BuildSortedLists(server, m_typeIndex, GetTypeMethods, &TypeElement::sortedMethods, m_sortedMethods);
    for (const TypeElement& type : m_typeIndex)
        if (!type.sortedSubItems.empty())
            NumberSubItems(*type.pEntry);
    return true;
}

} // namespace km
