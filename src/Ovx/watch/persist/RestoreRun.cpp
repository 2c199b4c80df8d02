#include "Ovx/watch/persist/RestoreRun.h"

#include <array>

namespace km
{
namespace
{

/// The room of a log record's arguments, and what the format, an integer and the NULs take of it.
constexpr size_t LOG_ARGUMENT_ROOM = 253;

std::string_view ReasonText(OvxError reason)
{
    switch (reason)
    {
    case OvxError::InvalidSize:
        return " Symbol has different size.";
    case OvxError::InvalidData:
        return " Symbol type incompatible.";
    case OvxError::NotFound:
        return " Symbol not found.";
    case OvxError::InvalidState:
        return " Symbol not persistent anymore.";
    default:
        return "";
    }
}

/// The first record of one kind, and how many there were.
struct Fate
{
    void Count(std::string_view path, OvxError reason)
    {
        if (nCount++ != 0)
            return;
        const size_t nLength = std::min(path.size(), first.size() - 1);
        std::copy_n(path.begin(), nLength, first.begin());
        first[nLength] = '\0';
        firstReason = reason;
    }

    /// The symbol's path is an argument, never part of the format.
    void Log(IOvxLogSink* pSink, std::string_view what, std::string_view another) const
    {
        if (nCount == 0)
            return;
        std::array<char, 160> format{};
        ByteWriter text({reinterpret_cast<uint8_t*>(format.data()), format.size() - 1});
        text.Bytes(BytesOfText("Persistent data of symbol '%s' ")).Bytes(BytesOfText(what));
        text.Bytes(BytesOfText(ReasonText(firstReason)));
        if (nCount == 2)
            text.Bytes(BytesOfText(" Another symbol also ")).Bytes(BytesOfText(another));
        else if (nCount > 2)
            text.Bytes(BytesOfText(" %d further symbols also ")).Bytes(BytesOfText(another));

        // A path too long for the record is cut, so that the text is logged at all.
        const size_t nRoom =
            LOG_ARGUMENT_ROOM - text.Written().size() - 1 - (nCount > 2 ? sizeof(int32_t) : 0);
        std::array<char, PersistentRestore::MAX_PATH + 1> path = first;
        path[std::min(nRoom, path.size() - 1)] = '\0';
        LogText(pSink, LOG_CLASS_WARNING, format.data(), path.data(), int32_t(nCount - 1));
    }

    uint32_t nCount = 0;
    std::array<char, PersistentRestore::MAX_PATH + 1> first{};
    OvxError firstReason = OvxError::None;
};

struct Tally
{
    void Count(const RestoreOutcome& outcome, std::string_view path)
    {
        switch (outcome.kind)
        {
        case Restored::All:
            ++nRestored;
            break;
        case Restored::Partly:
            partly.Count(path, OvxError::None);
            break;
        case Restored::None:
            notRestored.Count(path, outcome.reason);
            break;
        case Restored::Skipped:
            ++nSkipped;
            break;
        }
    }

    /// All only when every value of the installed area has a record and came back whole.
    RestoreResult Result(const PersistentArea& installed, bool bWhole) const
    {
        const bool bAll = bWhole && installed.nLeftOut == 0 && notRestored.nCount == 0 &&
                          partly.nCount == 0 && nSkipped == 0 && nRestored == installed.nRecords;
        if (bAll)
            return RestoreResult::All;
        return nRestored + partly.nCount != 0 ? RestoreResult::Some : RestoreResult::Nothing;
    }

    uint32_t nRestored = 0;
    uint32_t nSkipped = 0;
    Fate notRestored;
    Fate partly;
};

/// The next record of a stream, taken whole from the archive, or nothing once the stream fails.
std::optional<Bytes> NextRecord(CBufferedArchive& archive, uint32_t nLeft)
{
    uint32_t nLength = 0;
    if (nLeft < RECORD_HEADER_SIZE || !archive.PeekBytes(&nLength, sizeof(nLength)))
        return std::nullopt;
    nLength = Load<uint32_t>(&nLength);
    if (nLength < RECORD_HEADER_SIZE || nLength % 4 != 0 || nLength > nLeft)
        return std::nullopt;
    return archive.ReadDirect(nLength);
}

} // namespace

RestoreResult RestoreFromStream(IAccessServer& server, CBufferedArchive& archive,
                                const SymbolTable* pOldTypes, const PersistentArea* pInstalled)
{
    uint32_t nCount = 0;
    uint32_t nBytes = 0;
    archive >> nCount >> nBytes;
    bool bWhole = !Failed(archive.GetError());

    PersistentRestore restore(server, pOldTypes);
    Tally tally;
    uint32_t nLeft = bWhole ? nBytes : 0;
    for (uint32_t i = 0; i < nCount && bWhole; ++i)
    {
        const std::optional<Bytes> bytes = NextRecord(archive, nLeft);
        if (!bytes)
        {
            bWhole = false;
            break;
        }
        nLeft -= uint32_t(bytes->size());
        if (const std::optional<PersistentRecord> record = PersistentRecord::Decode(*bytes))
        {
            const RestoreOutcome outcome = restore.Restore(*record);
            tally.Count(outcome, record->Level() == 0 ? record->name : restore.Path());
        }
        else
        {
            restore.EndSymbol();
            tally.Count(RestoreOutcome{Restored::None, OvxError::InvalidParameter}, {});
        }
    }
    bWhole = bWhole && nLeft == 0;

    IOvxLogSink* pSink = server.GetLogger();
    tally.notRestored.Log(pSink, "not restored.", "not restored.");
    tally.partly.Log(pSink, "partly restored.", "partly restored.");
    if (!pInstalled)
        return RestoreResult::Nothing;
    return tally.Result(*pInstalled, bWhole);
}

void RestoreFromArea(IAccessServer& server, const PersistentArea& area)
{
    PersistentRestore restore(server, nullptr);
    Bytes rest = area.records;
    for (uint32_t i = 0; i < area.nRecords; ++i)
    {
        const std::optional<PersistentRecord> record = PersistentRecord::Decode(rest);
        if (!record)
            return; // The area was laid out by this server, so this does not happen.
        rest = rest.subspan(record->nLength);
        if ((record->nFlags & RECORD_NOT_FROM_MEMORY) == 0)
            restore.Restore(*record);
    }
}

} // namespace km
