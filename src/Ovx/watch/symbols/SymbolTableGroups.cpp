#include "Ovx/watch/symbols/EntryCheck.h"
#include "Ovx/watch/symbols/NameOrder.h"
#include "Ovx/watch/symbols/SymbolTable.h"

#include <string>

namespace km
{
namespace
{

const uint8_t* GroupEntries(const SymbolBlockHeader& group)
{
    return reinterpret_cast<const uint8_t*>(&group) + sizeof(SymbolBlockHeader);
}

/// With a name that the index has twice, logged, a lookup could find either.
bool HasNamesTwice(ISymbolServer& server, std::span<const SymbolElement> symbols)
{
    const auto twice = std::adjacent_find(symbols.begin(), symbols.end(), [](const auto& a, const auto& b) {
        return IsSameName(a.pEntry->Name(), b.pEntry->Name());
    });
    if (twice == symbols.end())
        return false;
    LogText(server.GetLogger(), LOG_CLASS_ERROR,
            "COvxWatchServerR0::PerformSymbolOnlineChange, symbol '%s' defined twice",
            std::string(twice->pEntry->Name()).c_str());
    return true;
}

} // namespace

Bytes GroupSymbolBytes(const SymbolBlockHeader& group)
{
    return {GroupEntries(group), group.nSymbolBytes};
}

Bytes GroupTypeBytes(const SymbolBlockHeader& group)
{
    return {GroupEntries(group) + group.nSymbolBytes, group.nTypeBytes};
}

bool SymbolTable::Combine(ISymbolServer& server, const SymbolTable& download,
                          std::span<const SymbolBlockHeader* const> groups)
{
    m_image = download.m_image;
    if (!m_groups.Allocate(groups.size(), {&server}))
        return false;
    std::copy(groups.begin(), groups.end(), m_groups.begin());

    ServerArray<EntryList<SymbolDescriptor>> symbols;
    ServerArray<EntryList<TypeDescriptor>> types;
    if (!symbols.Allocate(groups.size() + 1, {&server}) || !types.Allocate(groups.size() + 1, {&server}))
        return false;
    symbols[0] = ImageSymbols();
    types[0] = ImageTypes();
    for (size_t i = 0; i < groups.size(); ++i)
    {
        symbols[i + 1] = {GroupSymbolBytes(*groups[i]).data(), groups[i]->nSymbols};
        types[i + 1] = {GroupTypeBytes(*groups[i]).data(), groups[i]->nTypes};
    }
    // A group's types may name the download's, and the download's a group's.
    return IndexTypes(server, types, true) && IndexSymbols(server, symbols) &&
           !HasNamesTwice(server, m_symbolIndex) && CheckPlacedTypes(*this);
}

TableSize SymbolTable::Size() const
{
    TableSize size{m_image->nSymbols, uint32_t(m_image->symbols.size()), m_image->nTypes,
                   uint32_t(m_image->types.size())};
    for (const SymbolBlockHeader* pGroup : m_groups)
    {
        size.nSymbols += pGroup->nSymbols;
        size.nSymbolBytes += pGroup->nSymbolBytes;
        size.nTypes += pGroup->nTypes;
        size.nTypeBytes += pGroup->nTypeBytes;
    }
    if (m_bTypesMerged)
    {
        size.nTypes = uint32_t(m_types.size());
        size.nTypeBytes = 0;
        for (const TypeElement& type : m_types)
            size.nTypeBytes += type.pEntry->Length();
    }
    return size;
}

} // namespace km
