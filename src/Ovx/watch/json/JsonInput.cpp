#include "Ovx/watch/json/JsonInput.h"

#include "Ovx/Bytes.h"
#include "os/Base64.h"
#include "os/IsoTime.h"

#include <algorithm>

namespace km
{
namespace
{

uint64_t RoomOf(const JsonSlot& slot)
{
    return uint64_t(slot.pEnd - slot.pTarget);
}

template <class T>
JsonStore Put(const JsonSlot& slot, T value)
{
    if (RoomOf(slot) < sizeof(T) || slot.nStride < sizeof(T))
        return JsonStore::Refused;
    Store(slot.pTarget, value);
    return JsonStore::Stored;
}

JsonStore PutBit(const JsonSlot& slot, bool bValue)
{
    if (slot.pTarget == slot.pEnd)
        return JsonStore::Refused;
    const unsigned nMask = 1U << *slot.bit;
    *slot.pTarget = uint8_t(bValue ? *slot.pTarget | nMask : *slot.pTarget & ~nMask);
    return JsonStore::Stored;
}

/// The low bits of the number, or the number as a floating-point value.
JsonStore PutSigned(const JsonSlot& slot, int64_t n)
{
    if (slot.bit)
        return PutBit(slot, n != 0);
    switch (slot.pType->dataType)
    {
    case DataTypeCode::INT:
    case DataTypeCode::UINT:
        return Put(slot, uint16_t(n));
    case DataTypeCode::DINT:
    case DataTypeCode::UDINT:
        return Put(slot, uint32_t(n));
    case DataTypeCode::SINT:
    case DataTypeCode::USINT:
    case DataTypeCode::BOOL:
        return Put(slot, uint8_t(n));
    case DataTypeCode::LINT:
    case DataTypeCode::ULINT:
        return Put(slot, n);
    case DataTypeCode::REAL:
        return Put(slot, float(n));
    case DataTypeCode::LREAL:
        return Put(slot, double(n));
    default:
        return JsonStore::Refused;
    }
}

/// Only the 64-bit and the floating-point types hold a number above 32 bits.
JsonStore PutUnsigned(const JsonSlot& slot, uint64_t n)
{
    switch (slot.bit ? DataTypeCode::BOOL : slot.pType->dataType)
    {
    case DataTypeCode::LINT:
        return n <= uint64_t(INT64_MAX) ? Put(slot, n) : JsonStore::Refused;
    case DataTypeCode::ULINT:
        return Put(slot, n);
    case DataTypeCode::REAL:
        return Put(slot, float(n));
    case DataTypeCode::LREAL:
        return Put(slot, double(n));
    default:
        return JsonStore::Refused;
    }
}

JsonStore PutDouble(const JsonSlot& slot, double f)
{
    switch (slot.bit ? DataTypeCode::BOOL : slot.pType->dataType)
    {
    case DataTypeCode::REAL:
        return Put(slot, float(f));
    case DataTypeCode::LREAL:
        return Put(slot, f);
    default:
        return JsonStore::Refused;
    }
}

/// A time that its base cannot hold, or with a field out of range, is a value that the slot cannot take.
template <class Time>
JsonStore PutParsedTime(const JsonSlot& slot, std::optional<Time> time)
{
    return time ? PutSigned(slot, int64_t(*time)) : JsonStore::Refused;
}

JsonStore PutTime(const JsonSlot& slot, std::string_view text)
{
    const GUID guid = GetTypeGuid(*slot.pType);
    if (guid == TYPE_DATE_AND_TIME || guid == TYPE_DATE)
        return PutParsedTime(slot, ParseIsoToUnix32(text));
    if (guid == TYPE_NS_2000)
        return PutParsedTime(slot, ParseIsoToNs2000(text));
    if (guid == TYPE_FILE_TIME)
        return PutParsedTime(slot, ParseIsoToFile100ns(text));
    return JsonStore::Refused;
}

JsonStore PutText(const JsonSlot& slot, std::string_view text)
{
    if (slot.bit)
        return JsonStore::Refused;
    const uint32_t nSize = slot.nStride;
    if (slot.pType->dataType == DataTypeCode::STRING)
    {
        if (RoomOf(slot) < nSize)
            return JsonStore::Refused;
        if (text.size() >= nSize)
            return JsonStore::Skipped;
        text.copy(reinterpret_cast<char*>(slot.pTarget), text.size());
        slot.pTarget[text.size()] = 0;
        return JsonStore::Stored;
    }
    if (IsIsoDateTimeText(text))
        return PutTime(slot, text);
    if (!IsValidBase64(text))
        return JsonStore::Refused;
    if (RoomOf(slot) < nSize)
        return JsonStore::Refused;
    if (Base64Decode(text, {}) != nSize)
        return JsonStore::Skipped;
    Base64Decode(text, {slot.pTarget, nSize});
    return JsonStore::Stored;
}

} // namespace

void JsonSlot::Advance()
{
    if (!pTarget)
        return;
    const uint64_t nBits = bit ? *bit + uint64_t(nStride) : uint64_t(nStride) * 8;
    const uint64_t nBytes = std::min<uint64_t>(nBits / 8, RoomOf(*this));
    pTarget += nBytes;
    if (bit)
        bit = uint8_t(nBits % 8);
}

JsonStore StoreJsonScalar(const JsonSlot& slot, const JsonScalar& scalar)
{
    if (std::holds_alternative<JsonScalar::Null>(scalar.value))
        return JsonStore::Stored;
    if (!slot.CanStore())
        return JsonStore::Refused;
    return std::visit(
        [&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, int64_t>)
                return PutSigned(slot, value);
            else if constexpr (std::is_same_v<Value, JsonScalar::Unsigned>)
                return PutUnsigned(slot, value.n);
            else if constexpr (std::is_same_v<Value, double>)
                return PutDouble(slot, value);
            else if constexpr (std::is_same_v<Value, bool>)
                return PutSigned(slot, value ? 1 : 0);
            else if constexpr (std::is_same_v<Value, std::string_view>)
                return PutText(slot, value);
            else
                return JsonStore::Stored;
        },
        scalar.value);
}

} // namespace km
