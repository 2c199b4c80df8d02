#include "Ovx/watch/symbols/DownloadHeaders.h"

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

} // namespace

SymbolDownloadHeaderV3 LongHeaderOf(const SymbolBlockHeader& header, Bytes extension)
{
    constexpr uint32_t EXTENSION_FLAGS = 0x3;

    // An extension that is cut short reads as zeros.
    const auto extra = ByteReader(extension).Read<DownloadExtension>();
    return {.nVersion = DOWNLOAD_VERSION,
            .nHeaderSize = sizeof(SymbolDownloadHeaderV3),
            .nSymbols = header.nSymbols,
            .nSymbolBytes = header.nSymbolBytes,
            .nTypes = header.nTypes,
            .nTypeBytes = header.nTypeBytes,
            .nRecordCapacity = header.nRecordCapacity,
            .nStoredWord = extra.nStoredWord,
            .nFlags = (header.nFlags & DOWNLOAD_ONLINE_CHANGE) | (extra.nFlags & EXTENSION_FLAGS) << 1,
            .downloadGuid = extra.downloadGuid};
}

} // namespace km
