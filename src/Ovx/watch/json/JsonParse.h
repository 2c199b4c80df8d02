#pragma once

#include "Ovx/watch/json/JsonInput.h"
#include "Ovx/watch/json/JsonMemory.h"

#include <rapidjson/reader.h>

#include <string_view>

namespace km
{

/// Turns the reader's events for scalars into `JsonScalar`s for `Derived::OnScalar`, which answers whether
/// the parse goes on.
template <class Derived>
class JsonScalarEvents
{
public:
    using Ch = char;

    bool Null() { return Self().OnScalar({JsonScalar::Null{}}); }
    bool Bool(bool b) { return Self().OnScalar({b}); }
    bool Int(int n) { return Self().OnScalar({int64_t(n)}); }
    bool Uint(unsigned n) { return Self().OnScalar({int64_t(n)}); }
    bool Int64(int64_t n) { return Self().OnScalar({n}); }
    bool Uint64(uint64_t n) { return Self().OnScalar({JsonScalar::Unsigned{n}}); }
    bool Double(double f) { return Self().OnScalar({f}); }
    bool RawNumber(const char* /*pText*/, rapidjson::SizeType /*nLength*/, bool /*bCopy*/) { return false; }
    bool String(const char* pText, rapidjson::SizeType nLength, bool /*bCopy*/)
    {
        return Self().OnScalar({std::string_view(pText, nLength)});
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

/// A NUL-terminated text for the reader: one that it may change is read in place, any other copied.
struct JsonText
{
    JsonText(char* pWritableText, size_t nTextLength)
        : pText(pWritableText), pWritable(pWritableText), nLength(nTextLength)
    {
    }
    JsonText(const char* pConstText, size_t nTextLength) : pText(pConstText), nLength(nTextLength) {}

    const char* pText;
    char* pWritable = nullptr;
    size_t nLength;
};

/// True when the bytes are whole UTF-8: no stray or missing continuation byte, no overlong form, no
/// surrogate, nothing above U+10FFFF. The reader's own check would read a cut sequence past the text's end.
constexpr bool IsUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t nLength = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
        if (nLength == 0 || nLength > text.size() - i)
            return false;
        uint32_t nCode = nLength == 1 ? lead : lead & (0x3F >> (nLength - 1));
        for (size_t k = 1; k < nLength; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            nCode = nCode << 6 | (next & 0x3F);
        }
        constexpr uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
        if (nCode < SMALLEST[nLength] || nCode > 0x10FFFF || (nCode >= 0xD800 && nCode <= 0xDFFF))
            return false;
        i += nLength;
    }
    return true;
}

/// Reads one JSON value, followed by nothing but white space, up to the text's NUL. `Generic` for a text that
/// is no such value or a handler that stopped the parse, `NoMemory` when the reader's memory is missing.
template <class Handler>
OvxError ParseJson(JsonText text, Handler& handler)
{
    // A text that is no UTF-8 would be repeated into an answer that is no JSON.
    if (!IsUtf8({text.pText, text.nLength}))
        return OvxError::Generic;
    constexpr unsigned FLAGS = rapidjson::kParseIterativeFlag;
    // Two words for each open container and one more; a copy puts each string on the stack, too.
    size_t nStack = (MAX_JSON_DEPTH + 2) * 2 * sizeof(rapidjson::SizeType);
    if (!text.pWritable)
        nStack += text.nLength + 1;
    JsonStackMemory memory;
    if (!memory.Reserve(nStack))
        return OvxError::NoMemory;

    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonStackMemory> reader(&memory, nStack);
    bool bFailed = false;
    if (text.pWritable)
    {
        rapidjson::InsituStringStream in(text.pWritable);
        bFailed = reader.Parse<FLAGS | rapidjson::kParseInsituFlag>(in, handler).IsError();
    }
    else
    {
        rapidjson::StringStream in(text.pText);
        bFailed = reader.Parse<FLAGS>(in, handler).IsError();
    }
    return bFailed ? OvxError::Generic : OvxError::None;
}

} // namespace km
