#pragma once

#include "kmfilter/FrameworkRoot.h"

namespace km
{

/// Where an archive's bytes go and come from, a chunk at a time.
struct IArchiveStream : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000049);

    /// Both answer `E_NOTIMPL`.
    virtual HRESULT Unused3() = 0;
    virtual HRESULT Unused4() = 0;
    virtual HRESULT Write(uint32_t nStreamId, const void* pData, uint32_t nLength) = 0;
    /// `*pLength` is the room in the buffer, and on return the bytes delivered: 0 at the end of the data.
    virtual HRESULT Read(uint32_t nStreamId, void* pBuffer, uint32_t* pLength) = 0;

protected:
    ~IArchiveStream() = default;
};

} // namespace km
