#include "Ovx/watch/TableRequests.h"

namespace km
{
namespace
{

struct SymbolTableInfo
{
    uint32_t nSymbols;
    uint32_t nSymbolBytes;
    uint32_t nTypes;
    uint32_t nTypeBytes;
    uint32_t nRecordCapacity;
    uint32_t nRecordsUsed;
    uint32_t nInvalidHandles; ///< The short form ends before this.
    uint32_t nStoredWord;
    uint32_t nFlags;
    uint8_t reserved[28] = {};
};
static_assert(sizeof(SymbolTableInfo) == 64);

/// Answers the first `nLength` bytes of what there is to say about the installed table.
OvxError AnswerTableInfo(COvxWatchServerR0& server, size_t nLength, DataAnswer& answer)
{
    constexpr uint32_t SHOWN_FLAGS = 0x3;

    if (!server.HasSymbolData())
        return OvxError::SymbolNotFound;
    const SymbolDataBlock& block = *server.Symbols().pData;
    const TableSize size = block.Size();
    const SymbolTableInfo info{size.nSymbols,
                               size.nSymbolBytes,
                               size.nTypes,
                               size.nTypeBytes,
                               block.pools.Capacity(),
                               block.pools.Used(),
                               block.pools.InvalidHandleCount(),
                               block.nStoredWord,
                               block.nBlockFlags & SHOWN_FLAGS};
    return answer.Set(BytesOf(info).first(nLength));
}

OvxError Install(COvxWatchServerR0& server, std::unique_ptr<SymbolDataBlock> pBlock)
{
    if (!pBlock)
        return OvxError::NoMemory;
    const OvxError result = server.OvxSymbolDownload2(pBlock);
    server.FreeSymbolData(pBlock);
    return result;
}

} // namespace

OvxError Download(COvxWatchServerR0& server, Bytes data)
{
    ByteReader in(data);
    const auto header = in.Read<SymbolBlockHeader>();
    if (!in.Ok())
        return OvxError::InvalidData;
    const Bytes symbols = in.Bytes(header.nSymbolBytes);
    const Bytes types = in.Bytes(header.nTypeBytes);
    return in.Ok() ? Install(server, server.ConvertSymbolDownload(header, symbols, types, in.Rest()))
                   : OvxError::NoMemory;
}

OvxError DownloadV3(COvxWatchServerR0& server, Bytes data)
{
    ByteReader in(data);
    const auto header = in.Read<SymbolDownloadHeaderV3>();
    if (!in.Ok())
        return OvxError::InvalidSize;
    if (header.nVersion != DOWNLOAD_VERSION)
        return OvxError::InvalidData;

    // The blocks begin where the header says that it ends.
    in = ByteReader(data);
    in.Bytes(header.nHeaderSize);
    const Bytes symbols = in.Bytes(header.nSymbolBytes);
    const Bytes types = in.Bytes(header.nTypeBytes);
    if (!in.Finished())
        return OvxError::InvalidSize;
    return Install(server, server.AllocSymbolData(header, symbols, types));
}

OvxError ReadSymbolCount(COvxWatchServerR0& server, DataAnswer& answer)
{
    return AnswerTableInfo(server, offsetof(SymbolTableInfo, nTypes), answer);
}

OvxError ReadTableInfo(COvxWatchServerR0& server, DataAnswer& answer)
{
    const bool bWhole = answer.ReadLength() >= sizeof(SymbolTableInfo);
    return AnswerTableInfo(
        server, bWhole ? sizeof(SymbolTableInfo) : offsetof(SymbolTableInfo, nInvalidHandles), answer);
}

OvxError ReadTypeByName(COvxWatchServerR0& server, std::string_view name, DataAnswer& answer)
{
    if (!server.HasSymbolData())
        return OvxError::SymbolNotFound;
    if (name.size() > MAX_PATH_LENGTH)
        return OvxError::InvalidData;
    const TypeDescriptor* pType = server.FindDataType(name.substr(0, name.find('\0')));
    if (!pType)
        return OvxError::SymbolNotFound;

    // A client that does not know the entry's length asks for that first.
    const bool bLengthOnly = answer.ReadLength() == sizeof(uint32_t);
    return bLengthOnly ? answer.Set(BytesOf(pType->Length())) : answer.Set(EntryBytes(*pType));
}

} // namespace km
