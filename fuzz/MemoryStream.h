#pragma once

#include "Ovx/Bytes.h"
#include "kmfilter/ArchiveStream.h"

#include <algorithm>
#include <cstring>

namespace km::fuzz
{

/// An archive stream that reads the given bytes, a few at a time so that archives refill often, and
/// drops what is written.
class MemoryStream : public IArchiveStream
{
public:
    explicit MemoryStream(Bytes bytes) : m_rest(bytes) {}

    uint32_t AddRef() override { return ++nReferences; }
    uint32_t Release() override { return --nReferences; }
    HRESULT QueryInterface(const GUID*, void**) override { return E_NOTIMPL; }
    HRESULT Unused3() override { return E_NOTIMPL; }
    HRESULT Unused4() override { return E_NOTIMPL; }
    HRESULT Write(uint32_t, const void*, uint32_t) override { return S_OK; }

    HRESULT Read(uint32_t, void* pBuffer, uint32_t* pLength) override
    {
        const size_t nCount = std::min<size_t>({*pLength, m_rest.size(), 13});
        std::memcpy(pBuffer, m_rest.data(), nCount);
        m_rest = m_rest.subspan(nCount);
        *pLength = uint32_t(nCount);
        return S_OK;
    }

    uint32_t nReferences = 0;

private:
    Bytes m_rest;
};

} // namespace km::fuzz
