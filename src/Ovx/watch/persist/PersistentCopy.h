#pragma once

#include "Ovx/Archive.h"
#include "Ovx/watch/access/AccessServer.h"

namespace km
{

/// Called around copies, with the context that the caller gave.
using PersistentCallback = void (*)(void* pContext);

/// How the values are kept consistent while they are copied.
enum class PersistentCopyMode : uint32_t
{
    Plain = 0,     ///< Nothing is called.
    Bracketed = 1, ///< One enter before all values, one leave after them.
    PerValue = 2,  ///< Values of 1, 2 and 4 bytes alone; each other value between enter and leave.
};

/// Copies the variables' values into the area's records. A value without memory is saved as zeros. The
/// addresses are looked up afresh each time. `Incompatible` for an unknown mode, or a mode other than
/// `Plain` without context or callbacks.
OvxError CopyPersistentValues(IAccessServer& server, PersistentArea& area, uint32_t nMode, void* pContext,
                              PersistentCallback enter, PersistentCallback leave);

/// The record count, the area's bytes, and the records. Without an area two zeros.
void SavePersistentArea(CArchive& archive, const PersistentArea* pArea);

/// The count and the bytes of the marked types, then their entries in the order of the download. Without
/// an image two zeros.
void SaveMarkedTypes(CArchive& archive, const SymbolImage* pImage);
/// Reads what `SaveMarkedTypes` wrote, checked as a download's types, into a block of their own; null for a
/// stream that is damaged or cut short.
std::unique_ptr<SymbolDataBlock> LoadMarkedTypes(ISymbolServer& server, CBufferedArchive& archive);

} // namespace km
