#include "framework/ModuleInfo.h"

#include "os/CopyText.h"
#include "os/InterfaceHolder.h"
#include "os/ModuleImage.h"
#include "os/QueryInterface.h"

#include <algorithm>

namespace km
{

CModuleInfo::CModuleInfo(const char* pName, uint32_t nFlags) : m_pName(pName), m_nFlags(nFlags)
{
    Refresh();
}

void CModuleInfo::SetName(const char* pName)
{
    m_pName = pName;
    Refresh();
}

void CModuleInfo::Refresh()
{
    if (!m_pName)
    {
        m_nImageBase = 0;
        m_nImageSize = 0;
        return;
    }
    const bool bHasPath = !m_path.empty() || m_path.Allocate(MODULE_PATH_LENGTH);
    const std::span<char> path = bHasPath ? std::span<char>(m_path) : std::span<char>();
    m_nImageBase = reinterpret_cast<uintptr_t>(OsGetModuleImageByName(m_pName, &m_nImageSize, path));
}

void CModuleInfo::Register(IObjectServer* pServer)
{
    if (const auto registry = QueryAs<IModuleRegistry>(pServer))
        registry->RegisterModule(this);
}

void CModuleInfo::Unregister(IObjectServer* pServer)
{
    if (const auto registry = QueryAs<IModuleRegistry>(pServer))
        registry->UnregisterModule(this);
}

HRESULT CModuleInfo::QueryInterface(const GUID* pIid, void** ppOut)
{
    return AnswerQuery(pIid, ppOut,
                       {OfferAsRoot<IModuleInfo>(this), Offer<IModuleInfo>(this),
                        Offer<IModuleInfoData>(this), Offer<IModuleFlags>(this)});
}

HRESULT CModuleInfo::CheckName()
{
    return m_pName ? S_OK : ToHResult(OvxError::NotFound);
}

HRESULT CModuleInfo::GetName(const char** ppName)
{
    if (const HRESULT hr = CheckName(); Failed(hr))
        return hr;
    if (!ppName)
        return E_POINTER;
    *ppName = m_pName;
    return S_OK;
}

HRESULT CModuleInfo::GetImage(const char** ppName, uintptr_t* pBase, uint32_t* pSize)
{
    if (const HRESULT hr = GetName(ppName); Failed(hr))
        return hr;
    if (!pBase || !pSize)
        return E_POINTER;
    *pBase = m_nImageBase;
    *pSize = m_nImageSize;
    return m_nImageBase != 0 && m_nImageSize != 0 ? S_OK : ToHResult(OvxError::InvalidParameter);
}

HRESULT CModuleInfo::GetPath(char* pBuffer, uint32_t nLength)
{
    if (!pBuffer || nLength == 0)
        return ToHResult(OvxError::InvalidParameter);
    CopyText({pBuffer, nLength}, m_path.empty() ? "" : m_path.data());
    return S_OK;
}

HRESULT CModuleInfo::GetData(uint32_t pWords[4])
{
    if (!pWords)
        return E_POINTER;
    std::copy(m_data.begin(), m_data.end(), pWords);
    return S_OK;
}

HRESULT CModuleInfo::TestFlags(uint32_t nMask, bool* pSet)
{
    if (!pSet)
        return E_POINTER;
    *pSet = (m_nFlags & nMask) == nMask;
    return S_OK;
}

} // namespace km
