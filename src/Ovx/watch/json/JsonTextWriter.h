#pragma once

#include "Ovx/watch/json/JsonMemory.h"
#include "kmfilter/JsonWriter.h"

#include <array>

#include <rapidjson/writer.h>

namespace km
{

/// Writes a JSON text, token by token; not reference-counted, for the stack. A token out of nesting order,
/// or deeper than `MAX_JSON_DEPTH`, is refused with `S_FALSE` and leaves the text as it was. A number that
/// is not finite is written as null. After a lack of memory the text is cut short and `OutOfMemory` is true.
class CJsonTextWriter final : public IJsonValueWriter
{
public:
    CJsonTextWriter();
    /// Writes the text into `room`, which must outlive the writer's use, and takes no memory for it. A text
    /// too long for the room is cut short and `Overflowed` is true.
    explicit CJsonTextWriter(std::span<char> room);
    CJsonTextWriter(const CJsonTextWriter&) = delete;
    CJsonTextWriter& operator=(const CJsonTextWriter&) = delete;
    ~CJsonTextWriter() = default;

    uint32_t AddRef() override { return 2; }
    HRESULT QueryInterface(const GUID* /*pIid*/, void** /*ppOut*/) override { return E_FAIL; }
    uint32_t Release() override { return 1; }

    HRESULT StartObject() override;
    HRESULT EndObject() override;
    HRESULT StartArray() override;
    HRESULT EndArray() override;
    HRESULT Key(const char* pKey) override { return Key(std::string_view(pKey)); }
    HRESULT String(const char* pText) override { return String(std::string_view(pText)); }
    HRESULT Int(int32_t n) override;
    HRESULT Uint(uint32_t n) override;
    HRESULT Int64(int64_t n) override;
    HRESULT Uint64(uint64_t n) override;
    HRESULT Float(float f) override { return Double(f); }
    HRESULT Double(double f) override;
    HRESULT Bool(bool b) override;
    HRESULT Null() override;
    HRESULT Unused17() override { return E_NOTIMPL; }
    HRESULT Unused18() override { return E_NOTIMPL; }
    /// `S_FALSE`, with null written, for a time that cannot be formatted.
    HRESULT Unix32Iso(uint32_t nTime) override;
    HRESULT Ns2000Iso(int64_t nTime) override;
    HRESULT File100nsIso(uint64_t nTime) override;
    HRESULT RawObject(const char* pText) override;
    HRESULT RawArray(const char* pText) override;
    HRESULT KeyString(const char* pKey, const char* pText) override;
    HRESULT KeyInt(const char* pKey, int32_t n) override;
    HRESULT KeyDouble(const char* pKey, double f) override;
    HRESULT KeyBool(const char* pKey, bool b) override;
    HRESULT KeyNull(const char* pKey) override;
    HRESULT KeyUnix32Iso(const char* pKey, uint32_t nTime) override;
    HRESULT KeyNs2000Iso(const char* pKey, int64_t nTime) override;
    HRESULT KeyFile100nsIso(const char* pKey, uint64_t nTime) override;
    HRESULT Unused32() override { return E_NOTIMPL; }

    // Texts that may hold a NUL.
    HRESULT Key(std::string_view key);
    HRESULT String(std::string_view text);

    /// `CopyJsonText` of the text written so far.
    OvxError CopyText(char* pBuffer, uint32_t& nLength) const;
    /// Empties the text and the nesting.
    void Reset();

    std::string_view Text() const { return m_text.Text(); }
    bool OutOfMemory() const { return m_bNoLevelMemory || m_text.OutOfMemory(); }
    bool Overflowed() const { return m_text.Overflowed(); }
    /// True once a whole value stands at the top.
    bool IsComplete() const { return m_nDepth == 0 && m_bHasRoot; }

private:
    /// At least what RapidJSON keeps for each open container.
    static constexpr size_t LEVEL_SIZE = 2 * sizeof(size_t);

    using Writer = rapidjson::Writer<JsonTextBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonStackMemory>;

    /// Whether a value may stand here, and whether a key or an end may.
    bool ValueFits() const;
    bool KeyFits() const { return m_nDepth > 0 && m_inObject[m_nDepth - 1] && !m_bKeyWritten; }
    bool EndFits(bool bObject) const;
    HRESULT Start(bool bObject);
    HRESULT End(bool bObject);
    /// Writes a value through `write` when it may stand here.
    template <class Write>
    HRESULT Value(Write write);
    template <class Time>
    HRESULT Iso(Time time, bool (*format)(Time, std::span<char>));
    HRESULT Raw(const char* pText, rapidjson::Type type);

    JsonTextBuffer m_text;
    JsonStackMemory m_levelMemory;
    Writer m_writer{m_text, &m_levelMemory, MAX_JSON_DEPTH + 1};
    bool m_bNoLevelMemory = !m_levelMemory.Reserve((MAX_JSON_DEPTH + 1) * LEVEL_SIZE);
    std::array<bool, MAX_JSON_DEPTH> m_inObject{};
    uint32_t m_nDepth = 0;
    bool m_bKeyWritten = false;
    bool m_bHasRoot = false;
};

/// Copies a JSON text and, where there is room, a NUL. `nLength` is the room, then the text's length; with a
/// null buffer only the length is given. `InvalidSize` for a buffer shorter than the text.
OvxError CopyJsonText(std::string_view text, char* pBuffer, uint32_t& nLength);

} // namespace km
