#pragma once

#include "Ovx/watch/handles/DownloadServer.h"

namespace km
{

/// A block of a download's entries, with its handle table and first pool, to be installed; null when it
/// cannot be built. The pool is no smaller than the installed block's.
std::unique_ptr<SymbolDataBlock> MakeBlock(IHandleServer& server, const SymbolDownloadHeaderV3& header,
                                           Bytes symbols, Bytes types);
/// A block of the installed one's download and these groups, with its handle table and first pool, for an
/// online change; null when it cannot be built. There must be an installed block.
std::unique_ptr<SymbolDataBlock> CombineBlock(IHandleServer& server,
                                              std::span<const SymbolBlockHeader* const> groups);

/// Installs a block and leaves the previous one in its place. A full download or a block without symbols
/// starts over with the handles; an online change carries them over, or answers `NoMemory` and leaves the
/// block in `pBlock`, with the previous one installed and its handles as they were.
OvxError InstallBlock(IHandleServer& server, IDownloadServer& download,
                      std::unique_ptr<SymbolDataBlock>& pBlock);

/// Adds a group to the installed data, or to an empty block when there is none.
HRESULT AddGroup(IHandleServer& server, IDownloadServer& download, const SymbolBlockHeader* pGroup);
/// Installs, in one online change under the value lock, the installed data without one group and with
/// another; either may be null. Answers `NotInitialized` without symbol data and `NotFound` for a group to
/// remove that is not there, as `HRESULT`s.
HRESULT ChangeGroups(IHandleServer& server, IDownloadServer& download, const SymbolBlockHeader* pAddGroup,
                     const SymbolBlockHeader* pRemoveGroup);

} // namespace km
