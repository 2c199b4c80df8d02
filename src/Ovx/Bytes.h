#pragma once

#include "kmfilter/Nql.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace km
{

using Bytes = std::span<const uint8_t>;
using MutableBytes = std::span<uint8_t>;

/// A number or record as it goes over the wire.
template <class T>
requires std::is_trivially_copyable_v<T> Bytes BytesOf(const T& value)
{
    return {reinterpret_cast<const uint8_t*>(&value), sizeof(T)}; // NOLINT(bugprone-sizeof-expression)
}

inline Bytes BytesOfText(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view TextOf(Bytes bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// What follows a packet's header.
inline Bytes DataOf(const NqlHeader& packet)
{
    return {reinterpret_cast<const uint8_t*>(&packet + 1), packet.dataLength};
}

inline MutableBytes DataOf(NqlHeader& packet)
{
    return {reinterpret_cast<uint8_t*>(&packet + 1), packet.dataLength};
}

/// Reads a value that need not be aligned.
template <class T>
T Load(const void* pSource)
{
    T value;
    std::memcpy(&value, pSource, sizeof(T)); // NOLINT(bugprone-sizeof-expression)
    return value;
}

/// Writes a value to a place that need not be aligned.
template <class T>
void Store(void* pTarget, T value)
{
    std::memcpy(pTarget, &value, sizeof(T)); // NOLINT(bugprone-sizeof-expression)
}

/// Reads bytes from outside. Past their end it gives zeros and empty views, and is no longer `Ok`.
class ByteReader
{
public:
    explicit ByteReader(km::Bytes bytes) : m_rest(bytes) {}

    km::Bytes Bytes(uint64_t nCount)
    {
        m_bOk = m_bOk && nCount <= m_rest.size();
        const km::Bytes taken = m_rest.first(m_bOk ? size_t(nCount) : 0);
        m_rest = m_rest.subspan(taken.size());
        return taken;
    }

    template <class T>
    T Read()
    {
        const km::Bytes bytes = Bytes(sizeof(T)); // NOLINT(bugprone-sizeof-expression)
        return m_bOk ? Load<T>(bytes.data()) : T{};
    }

    uint8_t U8() { return Read<uint8_t>(); }
    uint16_t U16() { return Read<uint16_t>(); }
    uint32_t U32() { return Read<uint32_t>(); }
    uint64_t U64() { return Read<uint64_t>(); }

    km::Bytes Rest() const { return m_rest; }
    bool Ok() const { return m_bOk; }
    /// Every byte was read, and nothing past the end.
    bool Finished() const { return m_bOk && m_rest.empty(); }

private:
    km::Bytes m_rest;
    bool m_bOk = true;
};

/// Fills a buffer from its start. What does not fit is not written, and the writer is no longer `Ok`.
class ByteWriter
{
public:
    explicit ByteWriter(MutableBytes buffer) : m_buffer(buffer) {}

    /// The next bytes of the buffer, for the caller to fill.
    MutableBytes Reserve(uint64_t nCount)
    {
        m_bOk = m_bOk && nCount <= m_buffer.size() - m_nWritten;
        const MutableBytes place = m_buffer.subspan(m_nWritten, m_bOk ? size_t(nCount) : 0);
        m_nWritten += place.size();
        return place;
    }

    ByteWriter& Bytes(km::Bytes bytes)
    {
        if (const MutableBytes place = Reserve(bytes.size()); !place.empty())
            std::memcpy(place.data(), bytes.data(), place.size());
        return *this;
    }

    template <class T>
    ByteWriter& Write(T value)
    {
        return Bytes(BytesOf(value));
    }

    ByteWriter& U8(uint8_t n) { return Write(n); }
    ByteWriter& U16(uint16_t n) { return Write(n); }
    ByteWriter& U32(uint32_t n) { return Write(n); }
    ByteWriter& U64(uint64_t n) { return Write(n); }

    /// The text and a NUL.
    ByteWriter& Text(std::string_view text) { return Bytes(BytesOfText(text)).U8(0); }

    MutableBytes Written() const { return m_buffer.first(m_nWritten); }
    bool Ok() const { return m_bOk; }

private:
    MutableBytes m_buffer;
    size_t m_nWritten = 0;
    bool m_bOk = true;
};

} // namespace km
