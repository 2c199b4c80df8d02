#include "Ovx/watch/WatchServerR0.h"
#include "Ovx/watch/handles/OnlineChange.h"
#include "Ovx/watch/persist/PersistentLayout.h"

namespace km
{
namespace
{

/// May follow the entries of a download in the short form.
struct DownloadExtension
{
    uint32_t nStoredWord;
    uint32_t nFlags;
    uint8_t reserved1[8];
    GUID downloadGuid;
    uint8_t reserved2[32];
};
static_assert(sizeof(DownloadExtension) == 64);

void NumberSymbols(SymbolDataBlock& block, SymbolState& state)
{
    state.nStaticHandleCount = 0;
    for (SymbolElement& symbol : block.Symbols())
    {
        symbol.nHandle = MakeHandle(state.nSymbolVersion, state.nStaticHandleCount);
        block.handleTable[state.nStaticHandleCount++] = &symbol;
    }
}

} // namespace

std::unique_ptr<SymbolDataBlock> COvxWatchServerR0::ConvertSymbolDownload(const SymbolBlockHeader& header,
                                                                          Bytes symbols, Bytes types,
                                                                          Bytes extension)
{
    constexpr uint32_t EXTENSION_FLAGS = 0x3;

    // An extension that is cut short reads as zeros.
    const auto extra = ByteReader(extension).Read<DownloadExtension>();
    return AllocSymbolData(
        {.nVersion = DOWNLOAD_VERSION,
         .nHeaderSize = sizeof(SymbolDownloadHeaderV3),
         .nSymbols = header.nSymbols,
         .nSymbolBytes = header.nSymbolBytes,
         .nTypes = header.nTypes,
         .nTypeBytes = header.nTypeBytes,
         .nRecordCapacity = header.nRecordCapacity,
         .nStoredWord = extra.nStoredWord,
         .nFlags = (header.nFlags & DOWNLOAD_ONLINE_CHANGE) | (extra.nFlags & EXTENSION_FLAGS) << 1,
         .downloadGuid = extra.downloadGuid},
        symbols, types);
}

std::unique_ptr<SymbolDataBlock> COvxWatchServerR0::AllocSymbolData(const SymbolDownloadHeaderV3& header,
                                                                    Bytes symbols, Bytes types)
{
    constexpr uint32_t BLOCK_FLAGS = 0x7;

    const uint32_t nWanted = header.nRecordCapacity;
    const uint32_t nCapacity = std::max(nWanted, m_symbols.pData ? m_symbols.pData->pools.Capacity() : 0);
    std::unique_ptr<SymbolDataBlock> pBlock(new SymbolDataBlock);
    if (!pBlock || header.nSymbols > HANDLE_DYNAMIC || !pBlock->Load(*this, header, symbols, types) ||
        !pBlock->handleTable.Allocate(uint64_t(m_symbols.nStaticHandleCount) + header.nSymbols, {this}) ||
        !pBlock->pools.Allocate(*this, nCapacity) || !ListInterfacePointers(*pBlock) ||
        !LayOutPersistentArea(*this, {this}, *pBlock))
        return nullptr;

    pBlock->bOnlineChange = header.nFlags & DOWNLOAD_ONLINE_CHANGE;
    pBlock->nStoredWord = header.nStoredWord;
    pBlock->nBlockFlags = header.nFlags >> 1 & BLOCK_FLAGS;
    pBlock->downloadGuid = header.downloadGuid;
    return pBlock;
}

OvxError COvxWatchServerR0::OvxSymbolDownload2(std::unique_ptr<SymbolDataBlock>& pBlock)
{
    if (!pBlock)
        return OvxError::InvalidParameter;

    m_symbols.bDownloadRunning = true;
    std::swap(m_symbols.pData, pBlock);
    SymbolDataBlock& block = *m_symbols.pData;
    const SymbolDataBlock* pPrevious = pBlock.get();
    if (block.bOnlineChange && pPrevious && !m_symbols.bNewVersionDue)
    {
        block.pools.Number(m_symbols.nSymbolVersion);
        if (!CarryOverHandles(*pBlock))
        {
            // A handle that still has its meaning must not be lost to a lack of memory: no change then.
            std::swap(m_symbols.pData, pBlock);
            m_symbols.bDownloadRunning = false;
            return OvxError::NoMemory;
        }
    }
    else if (!block.Symbols().empty())
    {
        m_symbols.nSymbolVersion = m_symbols.nSymbolVersion % UINT8_MAX + 1;
        m_symbols.bNewVersionDue = false;
        NumberSymbols(block, m_symbols);
        block.pools.Number(m_symbols.nSymbolVersion);
        OnSymbolVersionChanged();
        SampleAfterDownload();
    }
    else
    {
        // No symbol is numbered, so the old handles fail; the next symbols must not bring them back.
        m_symbols.bNewVersionDue = true;
        block.pools.Number(m_symbols.nSymbolVersion);
    }
    // Only once the change can no longer be undone: a reference given up may have ended its object.
    if (block.bOnlineChange && pPrevious)
        TransferInterfacePointers(block, *pPrevious);
    m_symbols.bDownloadRunning = false;
    return OvxError::None;
}

bool COvxWatchServerR0::CarryOverHandles(SymbolDataBlock& previous)
{
    return CarryHandlesOver(*this, previous);
}

void COvxWatchServerR0::ResetSymbolData()
{
    FreeSymbolData(m_symbols.pData);
    m_symbols.nStaticHandleCount = 0;
    m_symbols.bNewVersionDue = true;
}

} // namespace km
