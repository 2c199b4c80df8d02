#include "Ovx/watch/persist/PersistentRecord.h"

#include <cstring>

namespace km
{

std::optional<PersistentRecord> PersistentRecord::Decode(Bytes bytes)
{
    ByteReader in(bytes);
    PersistentRecord record;
    record.nLength = in.U32();
    record.nDataSize = in.U32();
    record.nFlags = in.U16();
    const uint16_t nNameLength = in.U16();
    if (!in.Ok() || record.nLength % 4 != 0 || record.nLength > bytes.size() ||
        RecordLength(record.nFlags, nNameLength, record.nDataSize) > record.nLength)
        return std::nullopt;

    // The record may be longer than its parts: what lies behind them is not read.
    const Bytes name = in.Bytes(RecordNameArea(nNameLength)).first(nNameLength);
    record.name = TextOf(name);
    if (record.name.find('\0') != std::string_view::npos)
        return std::nullopt;
    const Bytes data = in.Bytes(RecordDataArea(record.nFlags, record.nDataSize));
    // The record's own bytes are the caller's to write into.
    record.data = {const_cast<uint8_t*>(data.data()), data.size()};
    if ((record.nFlags & RECORD_TYPE_GUID) != 0)
        record.guid = in.Read<GUID>();
    return record;
}

void WriteRecord(MutableBytes room, uint16_t nFlags, std::string_view name, uint32_t nDataSize,
                 const std::optional<GUID>& guid)
{
    std::fill(room.begin(), room.end(), 0);
    ByteWriter out(room);
    out.U32(uint32_t(room.size())).U32(nDataSize).U16(nFlags).U16(uint16_t(name.size()));
    out.Bytes(BytesOfText(name));
    out.Reserve(RecordNameArea(uint32_t(name.size())) - name.size());
    out.Reserve(RecordDataArea(nFlags, nDataSize));
    if (guid)
        out.Write(*guid);
}

} // namespace km
