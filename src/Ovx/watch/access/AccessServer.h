#pragma once

#include "Ovx/watch/handles/HandleServer.h"

namespace km
{

struct Place;

enum class Purpose
{
    Read,
    Write, ///< A read-only symbol is refused before any address is looked at.
};

/// The replaceable operations of a watch server that code which touches variables calls.
struct IAccessServer : IHandleServer
{
    /// The memory at an address, or null when the server maps none there; for a bit, the byte that holds it.
    /// The server may lower `nLength` to what it has there.
    virtual uint8_t* GetDataAddress(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength) = 0;
    /// Whether `nLength` bytes from `pStart` may be touched for the purpose now. Asked of memory that the
    /// server has not mapped, which a pointer in the program leads to; asking changes nothing there.
    virtual bool ConfirmMemory(const void* pStart, size_t nLength, Purpose purpose) = 0;
    /// Follows a chain to the memory that it means now.
    virtual OvxError ResolveHandle(DynamicSymbolRecord& head, Place& place) = 0;

    /// `nLength` is the room at `pBuffer`, and after success the number of bytes delivered.
    virtual OvxError ReadValue(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength, uint8_t* pBuffer) = 0;
    virtual OvxError WriteValue(uint32_t nGroup, uint32_t nOffset, Bytes data) = 0;

    /// The value lock, which keeps the variables' owner from changing them.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;

    virtual uintptr_t GetMethodCallContext() = 0;
    /// Hands out an interface of the hosting runtime, with a reference.
    virtual HRESULT QueryHostInterface(IFrameworkRoot** ppOut) = 0;

protected:
    ~IAccessServer() = default;
};

/// Holds the value lock to the end of its scope, or until `Unlock`.
class CUnlockGuard
{
public:
    explicit CUnlockGuard(IAccessServer& server) : m_pServer(&server) { server.Lock(); }
    CUnlockGuard(const CUnlockGuard&) = delete;
    CUnlockGuard& operator=(const CUnlockGuard&) = delete;
    ~CUnlockGuard() { Unlock(); }

    void Unlock()
    {
        if (m_pServer)
            std::exchange(m_pServer, nullptr)->Unlock();
    }

private:
    IAccessServer* m_pServer;
};

} // namespace km
