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

/// Why a handle names nothing now. The checks run in this order, and the first that fails is the fault.
enum class HandleFault : uint8_t
{
    None,
    NoSymbolData,
    OtherVersion, ///< The version byte is not that of the installed data.
    BeyondStatic, ///< A static number that has never been given out.
    NoSymbol,     ///< A static number for which the block has no symbol.
    SymbolGone,   ///< A static number whose symbol an online change has taken away; no other gets it.
    NoRecord,     ///< No record has the dynamic number.
    FreeRecord,   ///< The record is not in use.
    NotAHead,     ///< A later position of a chain: no client holds a record but the head.
    PathLost,     ///< The head of a chain whose path an online change has left without meaning.
};

/// What a handle names now, or why it names nothing.
struct HandleLookup
{
    bool Names() const { return fault == HandleFault::None; }
    /// What the handle names, when it names something.
    HandleTarget Target() const { return {pSymbol, pRecord}; }

    HandleFault fault = HandleFault::None;
    SymbolElement* pSymbol = nullptr;       ///< The base symbol; null with a fault.
    DynamicSymbolRecord* pRecord = nullptr; ///< The record of a dynamic number, if any, in use or not.
};

/// What a client's handle names in the installed data: without symbol data or with another version byte
/// nothing, else what its number names.
HandleLookup LookUpHandle(IHandleServer& server, SymbolHandle nHandle);

/// What the number of a handle names in a block, whatever its version byte. A null block means the
/// installed one; static numbers count up to the server's count in any block.
HandleLookup LookUpNumber(IHandleServer& server, SymbolHandle nHandle, SymbolDataBlock* pBlock = nullptr);

/// The answer of a request by handle to a handle that names nothing.
OvxError RequestError(HandleFault fault);

/// `LookUpHandle` in the answers of requests by handle.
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
