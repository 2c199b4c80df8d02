#include "Ovx/watch/symbols/Dependencies.h"

namespace km
{

bool Dependencies::Gather(const SymbolTable& table, const TypeDescriptor& type, bool bAll)
{
    m_nCount = 0;
    OsArray<bool> seen;
    if (!m_found.Allocate(table.Types().size()) || !seen.Allocate(table.Types().size()))
        return false;

    const auto add = [&](std::string_view name) {
        const TypeElement* pElement = name.empty() ? nullptr : table.LookupDataType(name, false);
        if (!pElement || std::exchange(seen[pElement - table.Types().data()], true))
            return;
        if (bAll || pElement->pEntry->typeNameLength != 0 || pElement->pEntry->subItemCount != 0)
            m_found[m_nCount++] = pElement->pEntry;
    };
    const auto addPartsOf = [&](const TypeDescriptor& whole) {
        add(whole.TypeName());
        for (const TypeDescriptor& item : whole.SubItems())
            add(item.TypeName());
    };

    addPartsOf(type);
    for (size_t i = 0; i < m_nCount; ++i)
        addPartsOf(*m_found[i]);
    std::ranges::sort(std::span(m_found).first(m_nCount), {}, &TypeDescriptor::Name);
    return true;
}

} // namespace km
