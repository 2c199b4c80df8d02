#pragma once

#include "Ovx/watch/symbols/Descriptors.h"

#include <optional>
#include <variant>

// The JSON forms that a value takes in: numbers, true and false, texts (STRING, ISO times, Base64) and null.

namespace km
{

/// Where the next value goes: its type, the memory it may fill and, for a bit, which one of the first byte.
/// After each value the slot moves on by `nStride` bytes, or bits for a bit; no value is stored at `pEnd` or
/// beyond.
struct JsonSlot
{
    bool CanStore() const { return pType && pTarget; }
    void Advance();

    const TypeDescriptor* pType = nullptr;
    uint8_t* pTarget = nullptr;
    uint8_t* pEnd = nullptr;
    uint32_t nStride = 0;
    std::optional<uint8_t> bit{};
};

/// A scalar of a JSON text. A true or false is stored as 1 or 0.
struct JsonScalar
{
    struct Unsigned
    {
        uint64_t n; ///< Above 32 bits; smaller ones come as `int64_t`.
    };
    struct Null
    {
    };
    std::variant<int64_t, Unsigned, double, bool, std::string_view, Null> value;
};

enum class JsonStore
{
    Stored,
    Skipped, ///< The value has a form that the slot takes, but a text of another length.
    Refused, ///< The slot takes no value of this form, or has no room left.
};

/// Stores a value by the data-type id of the slot's type. The caller holds whatever keeps others from the
/// memory, and moves the slot on.
JsonStore StoreJsonScalar(const JsonSlot& slot, const JsonScalar& scalar);

} // namespace km
