#pragma once

#include "Ovx/watch/handles/HandleServer.h"

namespace km
{

/// The replaceable operations of a watch server that building and installing symbol data call, beside those
/// of `IHandleServer`, and the steps of an install that other parts of the server own.
struct IDownloadServer
{
    /// A block of a download in the short form, to be installed; null when it cannot be built.
    virtual std::unique_ptr<SymbolDataBlock> ConvertSymbolDownload(const SymbolBlockHeader& header,
                                                                   Bytes symbols, Bytes types,
                                                                   Bytes extension) = 0;
    /// A block of the installed one's download and these groups, for an online change; null on failure.
    virtual std::unique_ptr<SymbolDataBlock> CombineSymbolData(
        std::span<const SymbolBlockHeader* const> groups) = 0;
    /// Installs a block and leaves the previous one in its place.
    virtual OvxError OvxSymbolDownload2(std::unique_ptr<SymbolDataBlock>& pBlock) = 0;
    /// Frees a block, and nulls the pointer.
    virtual void FreeSymbolData(std::unique_ptr<SymbolDataBlock>& pBlock) = 0;
    /// Frees the installed block and forgets its handles.
    virtual void ResetSymbolData() = 0;
    /// Installs the installed data without one group and with another, in one online change.
    virtual HRESULT PerformSymbolOnlineChange(const SymbolBlockHeader* pAddGroup,
                                              const SymbolBlockHeader* pRemoveGroup) = 0;
    /// Gives the installed block the handles of the block that it replaces; false when memory ran out.
    virtual bool CarryOverHandles(SymbolDataBlock& previous) = 0;
    /// Called once a download has started a new symbol version.
    virtual void OnSymbolVersionChanged() = 0;
    /// The value lock, held while a block of other groups is installed.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;

    /// Runs what waits for the first values of a new symbol version.
    virtual void SampleAfterDownload() = 0;
    /// The installed block's interface pointers take a reference each, then the previous block's give one
    /// back.
    virtual void TransferInterfacePointers(const SymbolDataBlock& block, const SymbolDataBlock& previous) = 0;

protected:
    ~IDownloadServer() = default;
};

} // namespace km
