#pragma once

#include "Ovx/watch/access/AccessServer.h"

#include <optional>

namespace km
{

/// What a handle means at this moment. Behind a pointer it holds only until the program runs again.
struct Place
{
    bool IsCall() const { return pRecord && pRecord->bCall; }
    bool IsProperty() const { return IsCall() && pRecord->bProperty; }
    bool IsReadOnly() const { return pSymbol->pEntry->Has(SymbolFlag::ReadOnly); }

    /// The variable, the byte of a bit, or what leads to the object of a call. Null when the server maps no
    /// memory for it.
    uint8_t* pData = nullptr;
    uint32_t nSize = 0; ///< With `pData`, no more than the server has confirmed.
    std::optional<uint8_t> bit{};

    /// For asking the server's `ReadValue` and `WriteValue` when there is no memory.
    uint32_t nIndexGroup = 0;
    uint32_t nIndexOffset = 0;

    SymbolElement* pSymbol = nullptr;             ///< The base symbol.
    const DynamicSymbolRecord* pRecord = nullptr; ///< The chain's last; null for a static handle.
};

/// Whether a place's memory may be touched for the purpose: memory that the server mapped may, memory behind
/// a pointer once the server confirms all of it. For a call, the word that leads to its object.
bool ConfirmPlace(IAccessServer& server, const Place& place, Purpose purpose);

/// Checks a handle and turns it into a place. Every road to a variable starts here. Memory behind a pointer
/// that the server does not confirm for the purpose is `AccessNotPermitted`.
OvxError FindPlace(IAccessServer& server, SymbolHandle nHandle, Purpose purpose, Place& place);

/// The place of a handle when it lasts: memory that the server has mapped whole and that no pointer,
/// reference, call or link leads to. It holds for as long as `SymbolState::nPlaceGeneration` stays the same.
/// False for any other handle. One whose memory has not been mapped yet is refused after its lookup alone,
/// so that the server is asked for no address here.
bool FindLastingPlace(IAccessServer& server, SymbolHandle nHandle, Place& place);

/// What `IAccessServer::ResolveHandle` does unless it is replaced. It calls the getters on the way, but not
/// the call that ends a chain.
OvxError ResolveChain(IAccessServer& server, DynamicSymbolRecord& head, Place& place);

} // namespace km
