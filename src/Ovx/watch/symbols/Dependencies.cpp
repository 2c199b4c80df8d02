#include "Ovx/watch/symbols/Dependencies.h"

#include "Ovx/watch/symbols/FillBuffer.h"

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

OvxError ListDependentTypes(ISymbolServer& server, const SymbolTable& table, std::string_view name, bool bAll,
                            uint32_t& nCount, uint32_t& nLength, char* pBuffer)
{
    if (name.empty())
        return OvxError::None;
    const TypeDescriptor* pType = server.FindDataType(name);
    if (!pType)
        return OvxError::SymbolNotFound;
    Dependencies dependencies;
    if (!dependencies.Gather(table, *pType, bAll))
        return OvxError::NoMemory;

    nCount = uint32_t(dependencies.Types().size());
    uint32_t nNeeded = nCount > 0 || pBuffer ? 1 : 0;
    for (const TypeDescriptor* pFound : dependencies.Types())
        nNeeded += pFound->nameLength + 1;
    return FillBuffer(nNeeded, nLength, pBuffer, [&] {
        ByteWriter out({reinterpret_cast<uint8_t*>(pBuffer), nNeeded});
        for (const TypeDescriptor* pFound : dependencies.Types())
            out.Text(pFound->Name());
        out.U8(0);
    });
}

} // namespace km
