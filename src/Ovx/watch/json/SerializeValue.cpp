#include "Ovx/watch/json/Serialize.h"

#include "os/Base64.h"
#include "os/IsoTime.h"

#include <array>
#include <cmath>

namespace km
{
namespace
{

/// Where a value lies in the data, counted in bits.
struct Extent
{
    uint64_t nStart;
    uint64_t nBits;
};

/// Its operations answer false when the walk cannot go on.
class ValueSerializer
{
public:
    ValueSerializer(ISymbolServer& server, IJsonValueWriter& writer, Bytes data)
        : m_server(server), m_writer(writer), m_data(data), m_walk(data.size())
    {
    }

    bool Write(const TypeDescriptor& type, Extent value, size_t nDimension = 0)
    {
        const TypeWalk::Level level(m_walk);
        if (!level)
            return false;
        if (nDimension < type.arrayDimensions)
            return WriteArray(type, value, nDimension);
        // An element has the type that its array names: a member's own dimensions name no element type of
        // their own, and the element type may carry a time's GUID.
        if (type.arrayDimensions > 0)
        {
            const TypeDescriptor* pElement = m_server.FindDataType(type.TypeName());
            if (pElement && pElement != &type)
                return m_walk.Step() && Write(*pElement, value);
        }
        if (type.subItemCount > 0)
            return WriteMembers(type, value);
        if (value.nBits == 1)
            return Done(m_writer.Bool(m_data[value.nStart / 8] >> (value.nStart % 8) & 1));
        if (value.nStart % 8 != 0 || value.nBits % 8 != 0)
            return Done(m_writer.Null());

        // A pointer carries the type id of its target, but its own bytes are an address.
        const Bytes bytes = m_data.subspan(value.nStart / 8, value.nBits / 8);
        if (NamesPointerOrReference(type.Name()))
            return WriteBase64(bytes);
        if (WriteElementary(type, bytes))
            return true;
        const TypeDescriptor* pBase = m_server.FindDataType(type.TypeName());
        return pBase ? m_walk.Step() && Write(*pBase, value) : WriteBase64(bytes);
    }

private:
    /// What the writer answers does not stop the walk.
    static bool Done(HRESULT) { return true; }

    bool WriteArray(const TypeDescriptor& type, Extent value, size_t nDimension)
    {
        const uint32_t nCount = type.Dimensions()[nDimension].elements;
        m_writer.StartArray();
        const bool bWhole = m_walk.EachElement(nCount, [&](uint64_t i) {
            const uint64_t nStride = value.nBits / nCount;
            return nStride != 0 && Write(type, {value.nStart + i * nStride, nStride}, nDimension + 1);
        });
        return bWhole && Done(m_writer.EndArray());
    }

    bool WriteMembers(const TypeDescriptor& type, Extent value)
    {
        m_writer.StartObject();
        const bool bWhole = m_walk.EachMember(type, [&](const TypeDescriptor& item) {
            // A property's value comes from its getter; the bytes at its offset are something else.
            if (item.Has(TypeFlag::Property))
            {
                m_writer.Key(item.Name().data());
                m_writer.Null();
                return true;
            }
            // A member with dimensions of its own is an array of the type that it names.
            const TypeDescriptor* pType =
                item.arrayDimensions > 0 ? &item : m_server.FindDataType(item.TypeName());
            const uint64_t nOffset = BitsOf(item, item.offs);
            const uint64_t nBits = BitsOf(item, item.size);
            if (!pType || nOffset + nBits > value.nBits)
                return false;
            m_writer.Key(item.Name().data());
            return Write(*pType, {value.nStart + nOffset, nBits});
        });
        return bWhole && Done(m_writer.EndObject());
    }

    /// False, with nothing written, for a type that is not elementary.
    bool WriteElementary(const TypeDescriptor& type, Bytes bytes)
    {
        const GUID guid = GetTypeGuid(type);
        switch (type.dataType)
        {
        case DataTypeCode::None:
            return Done(m_writer.Null());
        case DataTypeCode::BOOL:
            return WriteNumber<uint8_t>(bytes, &IJsonValueWriter::Bool);
        case DataTypeCode::SINT:
            return WriteNumber<int8_t>(bytes, &IJsonValueWriter::Int);
        case DataTypeCode::INT:
            return WriteNumber<int16_t>(bytes, &IJsonValueWriter::Int);
        case DataTypeCode::DINT:
            return WriteNumber<int32_t>(bytes, &IJsonValueWriter::Int);
        case DataTypeCode::USINT:
            return WriteNumber<uint8_t>(bytes, &IJsonValueWriter::Uint);
        case DataTypeCode::UINT:
            return WriteNumber<uint16_t>(bytes, &IJsonValueWriter::Uint);
        case DataTypeCode::UDINT:
            if (guid == TYPE_DATE_AND_TIME || guid == TYPE_DATE)
                return WriteTime(bytes, FormatUnix32Iso);
            return WriteNumber<uint32_t>(bytes, &IJsonValueWriter::Uint);
        case DataTypeCode::LINT:
            if (guid == TYPE_NS_2000)
                return WriteTime(bytes, FormatNs2000Iso);
            if (guid == TYPE_FILE_TIME)
                return WriteTime(bytes, FormatFile100nsIso);
            return WriteNumber<int64_t>(bytes, &IJsonValueWriter::Int64);
        case DataTypeCode::ULINT:
            return WriteNumber<uint64_t>(bytes, &IJsonValueWriter::Uint64);
        case DataTypeCode::REAL:
            return WriteNumber<float>(bytes, &IJsonValueWriter::Double);
        case DataTypeCode::LREAL:
            return WriteNumber<double>(bytes, &IJsonValueWriter::Double);
        case DataTypeCode::STRING:
            return WriteString(TextOf(bytes));
        default:
            return false;
        }
    }

    /// JSON has no number that is not finite.
    template <class Stored, class Written>
    bool WriteNumber(Bytes bytes, HRESULT (IJsonValueWriter::*write)(Written))
    {
        ByteReader in(bytes);
        const auto value = in.Read<Stored>();
        return Done(in.Ok() && std::isfinite(value) ? (m_writer.*write)(Written(value)) : m_writer.Null());
    }

    template <class Time>
    bool WriteTime(Bytes bytes, bool (*format)(Time, std::span<char>))
    {
        std::array<char, ISO_TIME_BUFFER_SIZE> text;
        const bool bFormatted =
            bytes.size() >= sizeof(Time) && format(Load<Time>(bytes.data()), std::span(text));
        return Done(bFormatted ? m_writer.String(text.data()) : m_writer.Null());
    }

    bool WriteString(std::string_view text)
    {
        if (text.find('\0') != std::string_view::npos)
            return Done(m_writer.String(text.data()));
        HeapString terminated;
        return Done(AllocHeapString(terminated, text) ? m_writer.String(terminated.data()) : m_writer.Null());
    }

    bool WriteBase64(Bytes bytes)
    {
        HeapString text;
        if (!text.Allocate(Base64EncodedLength(uint32_t(bytes.size()))))
            return Done(m_writer.Null());
        Base64Encode(bytes, text);
        return Done(m_writer.String(text.data()));
    }

    ISymbolServer& m_server;
    IJsonValueWriter& m_writer;
    const Bytes m_data;
    TypeWalk m_walk;
};

} // namespace

bool SerializeValueItems(ISymbolServer& server, IJsonValueWriter& writer, const TypeDescriptor& type,
                         Bytes data)
{
    if (!data.data())
    {
        writer.Null();
        return true;
    }
    // The size of a type of bits counts bits, that of its variable bytes.
    const uint64_t nBits = uint64_t(data.size()) * 8;
    return ValueSerializer(server, writer, data)
        .Write(type, {0, type.Has(TypeFlag::Bits) ? std::min<uint64_t>(type.size, nBits) : nBits});
}

} // namespace km
