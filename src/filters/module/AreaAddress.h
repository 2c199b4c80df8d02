#pragma once

#include "kmfilter/RuntimeObject.h"

#include <cstring>

namespace km
{

constexpr bool IsAreaAddress(ObjParaId id)
{
    return (id & 0x80000000) != 0;
}

/// The place in a data area that a parameter id names: a run of bytes, or one bit.
class AreaAddress
{
public:
    explicit constexpr AreaAddress(ObjParaId id) : m_id(id) {}

    uint32_t Area() const { return (m_id >> AREA_SHIFT) & AREA_MASK; }
    uint32_t ByteOffset() const { return IsBit() ? Offset() / 8 : Offset(); }
    bool IsBit() const { return (m_id & BIT_ADDRESSED) != 0; }

    /// Copies from the addressed byte on. A bit arrives as one byte, 1 or 0.
    void ReadAreaValue(const void* pPlace, void* pValue, uint32_t nLength) const
    {
        if (IsBit())
            *static_cast<uint8_t*>(pValue) = (*static_cast<const uint8_t*>(pPlace) & BitMask()) != 0;
        else
            std::memmove(pValue, pPlace, nLength);
    }

    /// Copies to the addressed byte on. A bit is set when the value's first byte is not 0, else cleared.
    void WriteAreaValue(void* pPlace, const void* pValue, uint32_t nLength) const
    {
        if (!IsBit())
            std::memmove(pPlace, pValue, nLength);
        else if (*static_cast<const uint8_t*>(pValue) != 0)
            *static_cast<uint8_t*>(pPlace) |= BitMask();
        else
            *static_cast<uint8_t*>(pPlace) &= uint8_t(~BitMask());
    }

private:
    static constexpr uint32_t BIT_ADDRESSED = 0x40000000;
    static constexpr uint32_t AREA_SHIFT = 24;
    static constexpr uint32_t AREA_MASK = 0x3F;
    static constexpr uint32_t OFFSET_MASK = 0x00FFFFFF;

    uint32_t Offset() const { return m_id & OFFSET_MASK; }
    uint8_t BitMask() const { return uint8_t(1u << (Offset() % 8)); }

    ObjParaId m_id;
};

} // namespace km
