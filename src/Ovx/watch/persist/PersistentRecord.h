#pragma once

#include "Ovx/Bytes.h"
#include "kmfilter/Guid.h"

#include <optional>
#include <string_view>

namespace km
{

// A persistent-data record: u32 record length, u32 data size, u16 flags, u16 name length, the name with its
// NUL padded to 4 bytes, the value padded to 4 bytes, and, with `RECORD_TYPE_GUID`, the type GUID. Records
// lie back to back, little endian, each a multiple of 4 bytes long.

constexpr uint16_t RECORD_LEVEL_MASK = 0x3FF;
constexpr uint16_t RECORD_NOT_FROM_MEMORY = 0x2000; ///< Left out when the records in memory are restored.
constexpr uint16_t RECORD_TYPE_GUID = 0x4000;
constexpr uint16_t RECORD_NODE = 0x8000; ///< A structure or an element whose values follow in deeper records.

constexpr uint32_t RECORD_HEADER_SIZE = 12;
constexpr uint32_t RECORD_GUID_SIZE = 16;

constexpr uint32_t RoundUp4(uint64_t nSize)
{
    return uint32_t((nSize + 3) / 4 * 4);
}

/// The name, its NUL and the zeros that bring it to a multiple of 4.
constexpr uint32_t RecordNameArea(uint32_t nNameLength)
{
    return (nNameLength + 4) / 4 * 4;
}

/// Where the data begins in a record.
constexpr uint32_t RecordDataOffset(uint32_t nNameLength)
{
    return RECORD_HEADER_SIZE + RecordNameArea(nNameLength);
}

/// A bit, or a value of no size, still has a word of its own.
constexpr uint32_t RecordDataArea(uint16_t nFlags, uint32_t nDataSize)
{
    if ((nFlags & RECORD_NODE) != 0)
        return 0;
    return nDataSize == 0 ? 4 : RoundUp4(nDataSize);
}

constexpr uint64_t RecordLength(uint16_t nFlags, uint32_t nNameLength, uint32_t nDataSize)
{
    return RecordDataOffset(nNameLength) + uint64_t(RecordDataArea(nFlags, nDataSize)) +
           ((nFlags & RECORD_TYPE_GUID) != 0 ? RECORD_GUID_SIZE : 0);
}

/// A record that has been checked whole. Its views point into the bytes that it was read from.
struct PersistentRecord
{
    /// Null unless the lengths agree with each other and with the bytes, and the name holds no NUL.
    static std::optional<PersistentRecord> Decode(Bytes bytes);

    uint16_t Level() const { return nFlags & RECORD_LEVEL_MASK; }
    bool IsNode() const { return (nFlags & RECORD_NODE) != 0; }
    /// Its value is one bit, in bit 0 of the first data byte.
    bool IsBit() const { return !IsNode() && nDataSize == 0; }
    /// The value as saved: one byte for a bit.
    Bytes Value() const { return IsBit() ? data.first(1) : data.first(nDataSize); }

    uint32_t nLength = 0;
    uint32_t nDataSize = 0;
    uint16_t nFlags = 0;
    std::string_view name;
    MutableBytes data; ///< The whole data area.
    std::optional<GUID> guid;
};

/// Writes a record with a zeroed value into `room`, which must be `RecordLength` bytes long.
void WriteRecord(MutableBytes room, uint16_t nFlags, std::string_view name, uint32_t nDataSize,
                 const std::optional<GUID>& guid);

} // namespace km
