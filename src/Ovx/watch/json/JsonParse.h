#pragma once

#include "Ovx/watch/json/JsonInput.h"
#include "Ovx/watch/json/JsonMemory.h"

#include <rapidjson/reader.h>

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

/// Reads one JSON value, followed by nothing but white space, up to the text's NUL. `Generic` for a text that
/// is no such value or a handler that stopped the parse, `NoMemory` when the reader's memory is missing.
template <class Handler>
OvxError ParseJson(JsonText text, Handler& handler)
{
    // A text that is no UTF-8 would be repeated into an answer that is no JSON.
    constexpr unsigned FLAGS = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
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
