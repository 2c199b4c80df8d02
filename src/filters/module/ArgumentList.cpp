/*
 * Packs one text into an argument list and counts references without ever deleting the list
 * itself.
 */
#include "filters/module/ArgumentList.h"

#include "filters/module/Answer.h"
#include "os/QueryInterface.h"

namespace km
{

CArgumentList::CArgumentList(const char* pText)
{
    // Either both blocks exist or neither: if the text cannot be allocated, `Clear` also frees the
    // item.
    if (pText && m_items.Allocate(1) && AllocHeapString(m_data, pText))
        m_items[0] = {ARGUMENT_TYPE_SOURCE, 0, uint32_t(m_data.size())};
    else
        Clear();
}

HRESULT CArgumentList::QueryInterface(const GUID* pIid, void** ppOut)
{
    return AnswerQuery(pIid, ppOut, {Offer<IArgumentList>(this)});
}

uint32_t CArgumentList::Release()
{
    // The count starts at 0, so a single `AddRef` and `Release` pair already empties the list.
    const uint32_t nLeft = --m_nReferences;
    if (nLeft == 0)
        Clear();
    return nLeft;
}

HRESULT CArgumentList::GetCount(uint32_t* pCount)
{
    return Answer(pCount, uint32_t(m_items.size()));
}

HRESULT CArgumentList::GetItems(ArgumentItem** ppItems)
{
    return Answer(ppItems, m_items.data());
}

HRESULT CArgumentList::GetDataSize(uint32_t* pSize)
{
    return Answer(pSize, uint32_t(m_data.size()));
}

HRESULT CArgumentList::GetData(void** ppData)
{
    return Answer(ppData, m_data.data());
}

void CArgumentList::Clear()
{
    m_items.Free();
    m_data.Free();
}

} // namespace km
