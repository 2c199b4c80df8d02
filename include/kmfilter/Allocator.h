#pragma once

#include "kmfilter/FrameworkRoot.h"

namespace km
{

/// The runtime's memory. It is not reference-counted, takes calls from every thread, aligns its blocks
/// to 8 bytes and answers null when it has none.
struct IRtAllocator
{
    virtual void* Allocate(uint32_t nSize, uint32_t nWordA, uint32_t nWordB) = 0;
    virtual void* AllocatePacket(uint32_t nSize, void* pOwner) = 0;
    virtual void Free(void* pBlock) = 0;
    virtual void Unused3() = 0;
    virtual int32_t Query(uint32_t nWord) = 0;

protected:
    ~IRtAllocator() = default;
};

struct IRtReallocator
{
    virtual void Unused0() = 0;
    virtual void Unused1() = 0;
    virtual void Unused2() = 0;
    virtual void Unused3() = 0;
    virtual void Unused4() = 0;
    /// Null leaves the block as it was.
    virtual void* Reallocate(void* pBlock, uint32_t nSize, uint32_t nWordA, uint32_t nWordB) = 0;

protected:
    ~IRtReallocator() = default;
};

/// Offered by the router object.
struct IAllocatorSource : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x01000002);

    virtual HRESULT GetAllocator(IRtAllocator** ppOut) = 0;

protected:
    ~IAllocatorSource() = default;
};

struct IAllocatorSource2 : IAllocatorSource
{
    static constexpr GUID IID = BuildInterfaceId(0x01000004);

    virtual HRESULT GetReallocator(IRtReallocator** ppOut) = 0;

protected:
    ~IAllocatorSource2() = default;
};

} // namespace km
