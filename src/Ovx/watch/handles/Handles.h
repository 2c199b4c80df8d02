#pragma once

#include "Ovx/watch/handles/HandleServer.h"

namespace km
{

/// What a live handle stands for.
struct HandleTarget
{
    SymbolElement* pSymbol = nullptr;     ///< The base symbol.
    DynamicSymbolRecord* pHead = nullptr; ///< Null for a static handle.
};

/// The checks of every handle from a client, in their order: symbol data, version byte, then the record or
/// the static number. A record that heads no chain is no handle.
OvxError CheckHandle(IHandleServer& server, SymbolHandle nHandle, HandleTarget& target);

/// What `GetHandleByName` does, in a given block.
SymbolHandle AcquireHandle(IHandleServer& server, SymbolDataBlock& block, std::string_view path,
                           OvxError& error, const DynamicSymbolRecord* pOldRecord, bool bNoSharing);
/// Takes one holder from a chain, and frees it with the last. `InvalidIndexOffset` for all but a head.
OvxError ReleaseChain(SymbolDataBlock& block, DynamicSymbolRecord* pHead);

/// Frees the records of a chain that has not become a handle, length records included. Null is ignored.
void FreeChain(SymbolDataBlock& block, DynamicSymbolRecord* pFirst);

/// The handle of a path, for as long as this object lives.
class ScopedHandle
{
public:
    ScopedHandle(IHandleServer& server, std::string_view path)
        : m_server(server), m_nHandle(server.GetHandleByName(path, m_error))
    {
    }

    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    ~ScopedHandle()
    {
        if (m_nHandle != 0)
            m_server.ReleaseHandle(m_nHandle);
    }

    SymbolHandle Get() const { return m_nHandle; }
    /// Why there is no handle, or else `None`.
    OvxError Error() const { return m_nHandle != 0 ? OvxError::None : m_error; }
    /// Leaves the release to somebody else.
    SymbolHandle Detach() { return std::exchange(m_nHandle, 0); }

private:
    IHandleServer& m_server;
    OvxError m_error = OvxError::SymbolNotFound;
    SymbolHandle m_nHandle;
};

} // namespace km
