#include "Ovx/watch/handles/Install.h"

namespace km
{
namespace
{

/// The handle table, with room for the static numbers that the installed data has given out, which an
/// online change keeps, and the first pool.
bool AllocateHandles(IHandleServer& server, SymbolDataBlock& block, uint32_t nPoolCapacity)
{
    const uint64_t nNumbers = uint64_t(server.Symbols().nStaticHandleCount) + block.Symbols().size();
    return block.handleTable.Allocate(nNumbers, {&server}) && block.pools.Allocate(server, nPoolCapacity);
}

void NumberSymbols(SymbolDataBlock& block, SymbolState& state)
{
    state.nStaticHandleCount = 0;
    for (SymbolElement& symbol : block.Symbols())
    {
        symbol.nHandle = MakeHandle(state.nSymbolVersion, state.nStaticHandleCount);
        block.handleTable[state.nStaticHandleCount++] = &symbol;
    }
}

void StartNewVersion(IDownloadServer& download, SymbolState& state, SymbolDataBlock& block)
{
    state.nSymbolVersion = state.nSymbolVersion % UINT8_MAX + 1;
    state.bNewVersionDue = false;
    NumberSymbols(block, state);
    block.pools.Number(state.nSymbolVersion);
    download.OnSymbolVersionChanged();
    download.SampleAfterDownload();
}

} // namespace

std::unique_ptr<SymbolDataBlock> MakeBlock(IHandleServer& server, const SymbolDownloadHeaderV3& header,
                                           Bytes symbols, Bytes types)
{
    constexpr uint32_t BLOCK_FLAGS = 0x7;

    const SymbolDataBlock* pInstalled = server.Symbols().pData.get();
    const uint32_t nCapacity =
        std::max(header.nRecordCapacity, pInstalled ? pInstalled->pools.Capacity() : 0);
    std::unique_ptr<SymbolDataBlock> pBlock(new SymbolDataBlock);
    if (!pBlock || header.nSymbols > HANDLE_DYNAMIC || !pBlock->Load(server, header, symbols, types) ||
        !AllocateHandles(server, *pBlock, nCapacity))
        return nullptr;

    pBlock->bOnlineChange = header.nFlags & DOWNLOAD_ONLINE_CHANGE;
    pBlock->nStoredWord = header.nStoredWord;
    pBlock->nBlockFlags = header.nFlags >> 1 & BLOCK_FLAGS;
    pBlock->downloadGuid = header.downloadGuid;
    return pBlock;
}

std::unique_ptr<SymbolDataBlock> CombineBlock(IHandleServer& server,
                                              std::span<const SymbolBlockHeader* const> groups)
{
    const SymbolDataBlock& installed = *server.Symbols().pData;
    std::unique_ptr<SymbolDataBlock> pBlock(new SymbolDataBlock);
    if (!pBlock || !pBlock->Combine(server, installed, groups) || pBlock->Symbols().size() > HANDLE_DYNAMIC ||
        !AllocateHandles(server, *pBlock, installed.pools.Capacity()))
        return nullptr;

    pBlock->bOnlineChange = true;
    pBlock->nStoredWord = installed.nStoredWord;
    pBlock->nBlockFlags = installed.nBlockFlags;
    pBlock->downloadGuid = installed.downloadGuid;
    return pBlock;
}

OvxError InstallBlock(IHandleServer& server, IDownloadServer& download,
                      std::unique_ptr<SymbolDataBlock>& pBlock)
{
    if (!pBlock)
        return OvxError::InvalidParameter;

    SymbolState& state = server.Symbols();
    state.bDownloadRunning = true;
    ++state.nPlaceGeneration;
    std::swap(state.pData, pBlock);
    SymbolDataBlock& block = *state.pData;
    const SymbolDataBlock* pPrevious = pBlock.get();
    if (block.bOnlineChange && pPrevious && !state.bNewVersionDue)
    {
        block.pools.Number(state.nSymbolVersion);
        if (!download.CarryOverHandles(*pBlock))
        {
            // A handle that still has its meaning must not be lost to a lack of memory: no change then.
            std::swap(state.pData, pBlock);
            state.bDownloadRunning = false;
            return OvxError::NoMemory;
        }
    }
    else if (!block.Symbols().empty())
    {
        StartNewVersion(download, state, block);
    }
    else
    {
        // No symbol is numbered, so the old handles fail; the next symbols must not bring them back.
        state.bNewVersionDue = true;
        block.pools.Number(state.nSymbolVersion);
    }
    // Only once the change can no longer be undone: a reference given up may have ended its object.
    if (block.bOnlineChange && pPrevious)
        download.TransferInterfacePointers(block, *pPrevious);
    state.bDownloadRunning = false;
    return OvxError::None;
}

} // namespace km
