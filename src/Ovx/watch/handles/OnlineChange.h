#pragma once

#include "Ovx/watch/handles/HandleServer.h"

namespace km
{

/// Gives the installed block, freshly numbered, the handles of the block that it replaces. Afterwards a
/// handle means what its path means in the new table, or answers `SymbolNotActive` until it is released:
/// - a static handle keeps its number when a symbol of its name is there, and is not a reference where it
///   was none or the other way round; new symbols get numbers that were never given out;
/// - a dynamic handle is resolved again from its path, over the record of its number, and stays valid when
///   the new chain has as many records of the same sizes; no other record takes the number of a handle;
/// - a link keeps its target's handle when the link is still there; else its hold on the target ends.
/// The previous block's records are read, and are left to be freed with it. False when a path could not be
/// resolved for lack of memory: the previous block is then as it was, and the installed one of no use.
[[nodiscard]] bool CarryHandlesOver(IHandleServer& server, SymbolDataBlock& previous);

} // namespace km
