#pragma once

#include "Ovx/Bytes.h"
#include "kmfilter/Guid.h"

namespace km
{

constexpr uint8_t DOWNLOAD_VERSION = 3;
constexpr uint32_t DOWNLOAD_ONLINE_CHANGE = 0x1;

#pragma pack(push, 1)

/// Heads a download in the short form, and a symbol data group. The symbol entries follow, then the types.
struct SymbolBlockHeader
{
    uint32_t nSymbols = 0;
    uint32_t nSymbolBytes = 0;
    uint32_t nTypes = 0;
    uint32_t nTypeBytes = 0;
    uint32_t nRecordCapacity = 0;
    uint32_t nFlags = 0;
};
static_assert(sizeof(SymbolBlockHeader) == 24);

struct SymbolDownloadHeaderV3
{
    uint8_t nVersion = 0;
    uint8_t nReserved = 0;
    uint16_t nHeaderSize = 0;
    uint32_t nSymbols = 0;
    uint32_t nSymbolBytes = 0;
    uint32_t nTypes = 0;
    uint32_t nTypeBytes = 0;
    uint32_t nRecordCapacity = 0;
    uint32_t nStoredWord = 0;
    uint32_t nFlags = 0; ///< Bits 1 and 2 are kept for clients to ask.
    uint8_t reserved[16] = {};
    GUID downloadGuid = {};
};
static_assert(sizeof(SymbolDownloadHeaderV3) == 64);

#pragma pack(pop)

/// The long form of a download in the short form, whose entries may be followed by an extension.
SymbolDownloadHeaderV3 LongHeaderOf(const SymbolBlockHeader& header, Bytes extension);

} // namespace km
