// The factory's interfaces, which all lead to its class map and its item map.

#include "framework/ModuleFactory.h"

#include "os/QueryInterface.h"

#include <bit>

namespace km
{
namespace
{

constexpr std::string_view MAIN_ITEM_NAME = "MAIN";

/// Lets the items of one module share an id and differ by name.
GUID FoldNameIntoId(const GUID& id, const char* pName)
{
    if (!pName || pName == MAIN_ITEM_NAME)
        return id;
    auto bytes = std::bit_cast<std::array<uint8_t, sizeof(GUID)>>(id);
    for (size_t i = 0; pName[i] != '\0'; ++i)
        bytes[i % bytes.size()] ^= uint8_t(pName[i]);
    return std::bit_cast<GUID>(bytes);
}

/// A map has one argument for the id that an enumeration writes and that every other request only reads.
GUID* AsMapId(const GUID* pId)
{
    return const_cast<GUID*>(pId);
}

} // namespace

HRESULT CModuleFactoryBase::QueryInterface(const GUID* pIid, void** ppOut)
{
    return AnswerQuery(pIid, ppOut,
                       {OfferAsRoot<IClassProvider>(this), Offer<IClassProvider>(this),
                        Offer<IClassCreator>(this), Offer<IItemProvider>(this),
                        Offer<IModuleInfoData>(&m_info)});
}

HRESULT CModuleFactoryBase::CreateInstance(const GUID* pClassId, const GUID* pIid, void** ppOut)
{
    return DispatchClassMap(ClassMapRequest::Create, 0, AsMapId(pClassId), pIid, ppOut, nullptr);
}

HRESULT CModuleFactoryBase::GetNextClassId(uint32_t* pIndex, GUID* pClassId)
{
    if (!pIndex)
        return E_POINTER;
    const HRESULT hr =
        DispatchClassMap(ClassMapRequest::Enumerate, *pIndex, pClassId, nullptr, nullptr, nullptr);
    if (hr == S_OK)
        ++*pIndex;
    return hr;
}

HRESULT CModuleFactoryBase::GetClassName(const GUID* pClassId, const char** ppName)
{
    return DispatchClassMap(ClassMapRequest::Name, 0, AsMapId(pClassId), nullptr, nullptr, ppName);
}

HRESULT CModuleFactoryBase::CreateInstanceChecked(const GUID* pClassId, const GUID* pIid, void** ppOut)
{
    if (!GetRuntimeAllocator())
        return ToHResult(OvxError::NoMemory);
    const HRESULT hr =
        DispatchClassMap(ClassMapRequest::Test, 0, AsMapId(pClassId), nullptr, nullptr, nullptr);
    return Failed(hr) ? hr : CreateInstance(pClassId, pIid, ppOut);
}

HRESULT CModuleFactoryBase::DispatchClassMap(ClassMapRequest request, uint32_t, GUID* pClassId,
                                             const GUID* pIid, void**, const char** ppName)
{
    if (LacksPointer(request, pClassId, pIid, ppName))
        return E_POINTER;
    return request == ClassMapRequest::Enumerate ? S_FALSE : ToHResult(OvxError::InvalidClassId);
}

bool CModuleFactoryBase::LacksPointer(ClassMapRequest request, const GUID* pClassId, const GUID* pIid,
                                      const char** ppName)
{
    return !pClassId || (request == ClassMapRequest::Create && !pIid) ||
           (request == ClassMapRequest::Name && !ppName);
}

HRESULT CModuleFactoryBase::ItemRequest1(const GUID* pId, void* pX, void* pY, void* pZ)
{
    return DispatchItemMap(ItemMapRequest::Request1, 0, AsMapId(pId),
                           {.pFirst = pX, .pFourth = pY, .pFifth = pZ});
}

HRESULT CModuleFactoryBase::ItemRequest3(const GUID* pId, void* pOut)
{
    return DispatchItemMap(ItemMapRequest::Request3, 0, AsMapId(pId), {.pThird = pOut});
}

bool CModuleFactoryBase::GetNextItem(uint32_t& nIndex, GUID& id, const char*& pName)
{
    if (DispatchItemMap(ItemMapRequest::Enumerate, nIndex, &id, {.ppName = &pName}) != S_OK)
        return false;
    ++nIndex;
    return true;
}

std::optional<GUID> CModuleFactoryBase::GetNextItemId(uint32_t& nIndex)
{
    GUID id{};
    const char* pName = nullptr;
    if (!GetNextItem(nIndex, id, pName))
        return std::nullopt;
    return FoldNameIntoId(id, pName);
}

HRESULT CModuleFactoryBase::DispatchItemMap(ItemMapRequest request, uint32_t, GUID* pId,
                                            const ItemMapWords& words)
{
    if (LacksPointer(request, pId, words))
        return E_POINTER;
    return request == ItemMapRequest::Enumerate ? S_FALSE : ToHResult(OvxError::InvalidClassId);
}

bool CModuleFactoryBase::LacksPointer(ItemMapRequest request, const GUID* pId, const ItemMapWords& words)
{
    using enum ItemMapRequest;
    return !pId || (request == Request2 && !words.ppName) || (request == Request3 && !words.pThird) ||
           (request == Request4 && !words.pFourth) || (request == Request5 && !words.pFifth);
}

} // namespace km
