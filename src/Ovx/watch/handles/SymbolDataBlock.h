#pragma once

#include "Ovx/watch/handles/RecordPools.h"

namespace km
{

/// A symbol table with its handles.
struct SymbolDataBlock final : SymbolTable, OsAllocated
{
    /// By the number of a static handle; null for a symbol that is gone.
    ServerArray<SymbolElement*> handleTable;
    RecordPools pools;

    uint32_t nStoredWord = 0;
    uint32_t nBlockFlags = 0; ///< Bits 1 to 3 of the download's flags, moved down by one.
    GUID downloadGuid{};
};

/// What a server knows of symbols, beyond any one block.
struct SymbolState
{
    std::unique_ptr<SymbolDataBlock> pData; ///< The installed block.
    uint8_t nSymbolVersion = 0;             ///< 1 to 255 once there have been symbols.
    uint32_t nStaticHandleCount = 0;
    bool bDownloadRunning = false;
};

} // namespace km
