// A filter object's parameters, parameter lists and data areas.

#include "filters/module/FilterObject.h"

#include "filters/module/AreaAddress.h"

namespace km
{
namespace
{

/// Marks a plain parameter that an object may ignore.
constexpr ObjParaId PID_OPTIONAL = 0x8000;

constexpr uint32_t SERVER_LOG_LEVEL = 20;

/// The runtime's own errors have four bits to spare, which tell the first 15 entries of a list apart.
HRESULT WithEntryNumber(HRESULT hr, uint32_t nNumber)
{
    constexpr uint32_t NUMBER_SHIFT = 12;
    constexpr uint32_t MAX_NUMBER = 15;

    const bool bHasRoom = uint32_t(hr) >> NUMBER_SHIFT == OVX_ERROR_FAMILY >> NUMBER_SHIFT;
    return bHasRoom && nNumber <= MAX_NUMBER ? hr | HRESULT(nNumber << NUMBER_SHIFT) : hr;
}

size_t PaddedLength(const ObjParaEntry& entry)
{
    return (size_t(entry.nLength) + 3) / 4 * 4;
}

/// Whether a caller's buffer of `nRoom` bytes can be copied to or from a place of `nLength` bytes.
HRESULT CheckAreaCopy(AreaAddress address, uint32_t nLength, const void* pBuffer, uint32_t nRoom)
{
    if (nLength > nRoom || (address.IsBit() && nLength == 0))
        return ToHResult(OvxError::InvalidSize);
    return pBuffer ? S_OK : E_POINTER;
}

} // namespace

HRESULT CFilterObject::ApplyObjParaList(const ObjParaList* pList)
{
    if (!pList)
        return S_OK;

    HRESULT hr = S_OK;
    const auto* pNext = reinterpret_cast<const uint8_t*>(pList + 1);
    for (uint32_t nNumber = 1; nNumber <= pList->nCount; ++nNumber)
    {
        ObjParaEntry entry;
        std::memcpy(&entry, pNext, sizeof entry);
        hr = SetObjPara(entry.id, entry.nLength, pNext + sizeof entry, entry.nContext);
        if (Failed(hr))
        {
            if (m_objectServer)
                m_objectServer->LogFormatted(
                    SERVER_LOG_LEVEL,
                    "KmSetObjPara failed ('%s' OID 0x%08X) hr = 0x%08X, PID = 0x%08X, LEN = %d",
                    GetObjectNamePtr(), m_objectId, hr, entry.id, entry.nLength);
            return WithEntryNumber(hr, nNumber);
        }
        pNext += sizeof entry + PaddedLength(entry);
    }
    return hr;
}

HRESULT CFilterObject::GetObjPara(ObjParaId id, uint32_t* pLength, void** ppData, uint32_t nContext)
{
    if (nContext != 0)
        return ToHResult(OvxError::InvalidIndexGroup);
    if (!IsAreaAddress(id) && id != PID_LogLevel)
        return ToHResult(OvxError::InvalidIndexOffset);
    if (!pLength)
        return E_POINTER;
    void* pData = ppData ? *ppData : nullptr;
    if (IsAreaAddress(id))
        return ReadArea(id, *pLength, pData);

    const auto nLevel = int16_t(m_logLevel.Get());
    if (std::exchange(*pLength, uint32_t(sizeof nLevel)) < sizeof nLevel)
        return ToHResult(OvxError::InvalidSize);
    if (!pData)
        return E_POINTER;
    std::memcpy(pData, &nLevel, sizeof nLevel);
    return S_OK;
}

HRESULT CFilterObject::SetObjPara(ObjParaId id, uint32_t nLength, const void* pData, uint32_t nContext)
{
    if (nContext != 0)
        return ToHResult(OvxError::InvalidIndexGroup);
    if (IsAreaAddress(id))
        return WriteArea(id, nLength, pData);
    if (id != PID_LogLevel)
        return (id & PID_OPTIONAL) != 0 ? S_FALSE : ToHResult(OvxError::InvalidIndexOffset);

    int16_t nLevel = 0;
    if (nLength != sizeof nLevel)
        return ToHResult(OvxError::InvalidSize);
    if (!pData)
        return E_POINTER;
    std::memcpy(&nLevel, pData, sizeof nLevel);
    m_logLevel.Assign(nLevel);
    return S_OK;
}

HRESULT CFilterObject::ReadPara(ObjParaId id, uint32_t* pLength, void* pData)
{
    return GetObjPara(id, pLength, &pData, 0);
}

HRESULT CFilterObject::WritePara(ObjParaId id, uint32_t nLength, const void* pData)
{
    return SetObjPara(id, nLength, pData, 0);
}

HRESULT CFilterObject::GetParaPointer(ObjParaId id, uint32_t* pSize, void** ppData)
{
    if (!IsAreaAddress(id))
        return ToHResult(OvxError::InvalidIndexOffset);
    if (!pSize || !ppData)
        return E_POINTER;
    const AreaAddress address(id);
    return GetAreaPointer(address.Area(), address.ByteOffset(), pSize, ppData, AreaMode::Pointer);
}

HRESULT CFilterObject::CheckParaPointer(ObjParaId id, uint32_t nSize)
{
    void* pPlace = nullptr;
    return GetParaPointer(id, &nSize, &pPlace);
}

HRESULT CFilterObject::GetAreaPointer(uint32_t, uint32_t, uint32_t*, void**, AreaMode)
{
    return ToHResult(OvxError::InvalidParameter);
}

HRESULT CFilterObject::ReadArea(ObjParaId id, uint32_t& nLength, void* pData)
{
    const AreaAddress address(id);
    const uint32_t nRoom = nLength;
    void* pPlace = nullptr;
    HRESULT hr = GetAreaPointer(address.Area(), address.ByteOffset(), &nLength, &pPlace, AreaMode::Read);
    if (Succeeded(hr))
        hr = CheckAreaCopy(address, nLength, pData, nRoom);
    if (Succeeded(hr))
        address.ReadAreaValue(pPlace, pData, nLength);
    return hr;
}

HRESULT CFilterObject::WriteArea(ObjParaId id, uint32_t nLength, const void* pData)
{
    const AreaAddress address(id);
    uint32_t nFound = nLength;
    void* pPlace = nullptr;
    HRESULT hr = GetAreaPointer(address.Area(), address.ByteOffset(), &nFound, &pPlace, AreaMode::Write);
    if (Succeeded(hr))
        hr = CheckAreaCopy(address, nFound, pData, nLength);
    if (Succeeded(hr))
        address.WriteAreaValue(pPlace, pData, nFound);
    return hr;
}

HRESULT CFilterObject::LockAreaPointer(uint32_t nSize, uint32_t nOffset, uint32_t nArea, void** ppData)
{
    if (!ppData)
        return E_POINTER;
    if (const HRESULT hr = LockOp(); Failed(hr))
        return hr;
    const HRESULT hr = GetAreaPointer(nArea, nOffset, &nSize, ppData, AreaMode::Pointer);
    if (Failed(hr))
        UnlockOp();
    return hr;
}

HRESULT CFilterObject::UnlockAreaPointer(void*)
{
    return UnlockOp();
}

HRESULT CFilterObject::GetAreaSize(uint32_t nArea, uint32_t* pSize)
{
    if (!pSize)
        return E_POINTER;
    uint32_t nSize = 0;
    const HRESULT hr = GetAreaPointer(nArea, 0, &nSize, nullptr, AreaMode::Pointer);
    if (Succeeded(hr))
        *pSize = nSize;
    return hr;
}

} // namespace km
