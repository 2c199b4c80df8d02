#pragma once

#include "Ovx/watch/handles/RecordPools.h"
#include "Ovx/watch/symbols/InterfacePointers.h"

#include <atomic>

namespace km
{

/// A symbol table with its handles.
struct SymbolDataBlock final : SymbolTable, OsAllocated
{
    /// By the number of a static handle; null for a symbol that is gone.
    ServerArray<SymbolElement*> handleTable;
    RecordPools pools;
    /// Every interface pointer in the symbols, in their order and inside each in member and element order.
    ServerArray<InterfacePointerAddress> interfacePointers;

    /// Takes over the handles of the block that it replaces, rather than starting a new symbol version.
    bool bOnlineChange = false;
    /// Has taken over handles: a static handle without a symbol lost it in the change.
    bool bCarried = false;

    uint32_t nStoredWord = 0;
    uint32_t nBlockFlags = 0; ///< Bits 1 to 3 of the download's flags, moved down by one.
    GUID downloadGuid{};
};

/// What a server knows of symbols, beyond any one block.
struct SymbolState
{
    /// Whether a handle carries the version byte of the installed data.
    bool IsCurrentVersion(SymbolHandle nHandle) const { return HandleVersion(nHandle) == nSymbolVersion; }

    std::unique_ptr<SymbolDataBlock> pData; ///< The installed block.
    uint8_t nSymbolVersion = 0;             ///< 1 to 255 once there have been symbols.
    uint32_t nStaticHandleCount = 0;
    /// The next block with symbols starts a new version, also in an online change: old handles must not come
    /// back to life in it. Set while no block with symbols has numbered any.
    bool bNewVersionDue = true;
    bool bDownloadRunning = false;
    /// Grows whenever a handle may come to name other memory: a block is installed or freed, the address
    /// caches are cleared, a handle's record goes free. A place kept from before holds no longer. A port's
    /// thread may raise it while a notification task reads it.
    std::atomic<uint64_t> nPlaceGeneration = 0;
};

} // namespace km
