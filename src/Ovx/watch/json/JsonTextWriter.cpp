#include "Ovx/watch/json/JsonTextWriter.h"

#include "os/IsoTime.h"

#include <cmath>
#include <cstring>

namespace km
{
namespace
{

HRESULT Refused()
{
    return S_FALSE;
}

/// The key, then its value when the key was taken.
template <class Value>
HRESULT Pair(HRESULT key, Value value)
{
    return key == S_OK ? value() : key;
}

} // namespace

CJsonTextWriter::CJsonTextWriter() = default;

CJsonTextWriter::CJsonTextWriter(std::span<char> room) : m_text(room) {}

bool CJsonTextWriter::ValueFits() const
{
    if (m_nDepth == 0)
        return !m_bHasRoot;
    return !m_inObject[m_nDepth - 1] || m_bKeyWritten;
}

bool CJsonTextWriter::EndFits(bool bObject) const
{
    return m_nDepth > 0 && m_inObject[m_nDepth - 1] == bObject && !m_bKeyWritten;
}

template <class Write>
HRESULT CJsonTextWriter::Value(Write write)
{
    if (!ValueFits())
        return Refused();
    write();
    m_bKeyWritten = false;
    m_bHasRoot = true;
    return S_OK;
}

HRESULT CJsonTextWriter::Start(bool bObject)
{
    if (!ValueFits() || m_nDepth == MAX_JSON_DEPTH || m_bNoLevelMemory)
        return Refused();
    bObject ? m_writer.StartObject() : m_writer.StartArray();
    m_inObject[m_nDepth++] = bObject;
    m_bKeyWritten = false;
    m_bHasRoot = true;
    return S_OK;
}

HRESULT CJsonTextWriter::End(bool bObject)
{
    if (!EndFits(bObject))
        return Refused();
    bObject ? m_writer.EndObject() : m_writer.EndArray();
    --m_nDepth;
    return S_OK;
}

HRESULT CJsonTextWriter::StartObject()
{
    return Start(true);
}

HRESULT CJsonTextWriter::EndObject()
{
    return End(true);
}

HRESULT CJsonTextWriter::StartArray()
{
    return Start(false);
}

HRESULT CJsonTextWriter::EndArray()
{
    return End(false);
}

HRESULT CJsonTextWriter::Key(std::string_view key)
{
    if (!KeyFits())
        return Refused();
    m_writer.Key(key.data(), rapidjson::SizeType(key.size()));
    m_bKeyWritten = true;
    return S_OK;
}

HRESULT CJsonTextWriter::String(std::string_view text)
{
    return Value([&] { m_writer.String(text.data(), rapidjson::SizeType(text.size())); });
}

HRESULT CJsonTextWriter::Int(int32_t n)
{
    return Value([&] { m_writer.Int(n); });
}

HRESULT CJsonTextWriter::Uint(uint32_t n)
{
    return Value([&] { m_writer.Uint(n); });
}

HRESULT CJsonTextWriter::Int64(int64_t n)
{
    return Value([&] { m_writer.Int64(n); });
}

HRESULT CJsonTextWriter::Uint64(uint64_t n)
{
    return Value([&] { m_writer.Uint64(n); });
}

HRESULT CJsonTextWriter::Double(double f)
{
    // JSON has no number that is not finite, and RapidJSON would leave a gap in the text for one.
    if (!std::isfinite(f))
        return Null();
    return Value([&] { m_writer.Double(f); });
}

HRESULT CJsonTextWriter::Bool(bool b)
{
    return Value([&] { m_writer.Bool(b); });
}

HRESULT CJsonTextWriter::Null()
{
    return Value([&] { m_writer.Null(); });
}

template <class Time>
HRESULT CJsonTextWriter::Iso(Time time, bool (*format)(Time, std::span<char>))
{
    std::array<char, ISO_TIME_BUFFER_SIZE + 1> text{};
    if (!ValueFits())
        return Refused();
    // The place of the value is filled all the same, so that the text stays whole.
    if (!format(time, text))
    {
        Null();
        return Refused();
    }
    return String(std::string_view(text.data()));
}

HRESULT CJsonTextWriter::Unix32Iso(uint32_t nTime)
{
    return Iso<TimeUnix32>(nTime, FormatUnix32Iso);
}

HRESULT CJsonTextWriter::Ns2000Iso(int64_t nTime)
{
    return Iso<TimeNs2000>(nTime, FormatNs2000Iso);
}

HRESULT CJsonTextWriter::File100nsIso(uint64_t nTime)
{
    return Iso<TimeFile100ns>(nTime, FormatFile100nsIso);
}

HRESULT CJsonTextWriter::Raw(const char* pText, rapidjson::Type type)
{
    if (!pText)
        return Refused();
    return Value([&] { m_writer.RawValue(pText, std::strlen(pText), type); });
}

HRESULT CJsonTextWriter::RawObject(const char* pText)
{
    return Raw(pText, rapidjson::kObjectType);
}

HRESULT CJsonTextWriter::RawArray(const char* pText)
{
    return Raw(pText, rapidjson::kArrayType);
}

HRESULT CJsonTextWriter::KeyString(const char* pKey, const char* pText)
{
    return Pair(Key(pKey), [&] { return String(pText); });
}

HRESULT CJsonTextWriter::KeyInt(const char* pKey, int32_t n)
{
    return Pair(Key(pKey), [&] { return Int(n); });
}

HRESULT CJsonTextWriter::KeyDouble(const char* pKey, double f)
{
    return Pair(Key(pKey), [&] { return Double(f); });
}

HRESULT CJsonTextWriter::KeyBool(const char* pKey, bool b)
{
    return Pair(Key(pKey), [&] { return Bool(b); });
}

HRESULT CJsonTextWriter::KeyNull(const char* pKey)
{
    return Pair(Key(pKey), [&] { return Null(); });
}

HRESULT CJsonTextWriter::KeyUnix32Iso(const char* pKey, uint32_t nTime)
{
    return Pair(Key(pKey), [&] { return Unix32Iso(nTime); });
}

HRESULT CJsonTextWriter::KeyNs2000Iso(const char* pKey, int64_t nTime)
{
    return Pair(Key(pKey), [&] { return Ns2000Iso(nTime); });
}

HRESULT CJsonTextWriter::KeyFile100nsIso(const char* pKey, uint64_t nTime)
{
    return Pair(Key(pKey), [&] { return File100nsIso(nTime); });
}

OvxError CJsonTextWriter::CopyText(char* pBuffer, uint32_t& nLength) const
{
    return CopyJsonText(Text(), pBuffer, nLength);
}

OvxError CopyJsonText(std::string_view text, char* pBuffer, uint32_t& nLength)
{
    if (text.size() > UINT32_MAX)
        return OvxError::InvalidSize;
    if (pBuffer)
    {
        if (nLength < text.size())
            return OvxError::InvalidSize;
        text.copy(pBuffer, text.size());
        if (nLength > text.size())
            pBuffer[text.size()] = '\0';
    }
    nLength = uint32_t(text.size());
    return OvxError::None;
}

void CJsonTextWriter::Reset()
{
    m_text.Clear();
    m_writer.Reset(m_text);
    m_nDepth = 0;
    m_bKeyWritten = false;
    m_bHasRoot = false;
}

} // namespace km
