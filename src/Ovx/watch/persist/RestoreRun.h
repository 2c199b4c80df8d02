#pragma once

#include "Ovx/Archive.h"
#include "Ovx/watch/persist/PersistentRestore.h"

namespace km
{

/// How much of a save a restore brought back.
enum class RestoreResult : uint8_t
{
    Nothing = 0,
    All = 1, ///< Every record of the installed area, from a whole stream, and nothing failed.
    Some = 2,
};

/// Restores the records of a saved stream, and logs the first symbol not restored and the first partly
/// restored, with how many others share their fate. A stream that is damaged or cut short ends the restore
/// at that point, and is never all.
RestoreResult RestoreFromStream(IAccessServer& server, CBufferedArchive& archive,
                                const SymbolTable* pOldTypes, const PersistentArea* pInstalled);

/// Restores the values last copied into the installed area, but for the records kept out of it.
void RestoreFromArea(IAccessServer& server, const PersistentArea& area);

} // namespace km
