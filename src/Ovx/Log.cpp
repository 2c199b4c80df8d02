#include "Ovx/Log.h"

namespace km
{
namespace
{

constexpr std::string_view LETTERS_AND_PERCENT = "%abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool IsOneOf(char c, std::string_view set)
{
    return set.find(c) != std::string_view::npos;
}

bool Skip(std::string_view& text, std::string_view prefix)
{
    if (!text.starts_with(prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

/// Takes a length prefix and a conversion letter off the text. Gives the argument's letter, or 0.
char TakeConversion(std::string_view& text)
{
    const bool bWide = Skip(text, "ll");
    if (!bWide)
        Skip(text, "l");
    if (text.empty())
        return 0;
    const char c = text.front();
    text.remove_prefix(1);
    if (IsOneOf(c, "iuxX"))
        return bWide ? 'L' : c;
    if (bWide || !IsOneOf(c, "acdefgopqsEGPQ"))
        return 0;
    return c == 'a' ? 's' : c;
}

bool IsUsableFormat(const char* pFormat)
{
    return pFormat != nullptr && std::strlen(pFormat) <= LOG_MAX_FORMAT_LENGTH;
}

OvxError PackAndWrite(IOvxLogSink* pSink, COvxLogRecord& record, const char* pFormat, va_list args)
{
    if (!pSink)
        return OvxError::None;
    if (!IsUsableFormat(pFormat))
        return OvxError::InvalidParameter;
    LogLetters found;
    if (const OvxError error = CheckLogFormat(pFormat, found); Failed(error))
        return error;
    if (const OvxError error = PackLogArguments(found.View(), record, args); Failed(error))
        return error;
    return pSink->WriteLogRecord(record);
}

} // namespace

OvxError CheckLogFormat(std::string_view format, LogLetters& found)
{
    found = {};
    const auto isFull = [&] { return found.nCount > LOG_MAX_ARGUMENTS; };
    while (!isFull() && IsOneOf('%', format))
    {
        format.remove_prefix(format.find('%') + 1);
        for (; !format.empty() && !IsOneOf(format.front(), LETTERS_AND_PERCENT); format.remove_prefix(1))
        {
            if (format.front() == '*')
                found.letters[found.nCount++] = '*';
            if (isFull())
                return OvxError::None;
        }
        if (Skip(format, "%"))
            continue;
        const char letter = TakeConversion(format);
        if (letter == 0)
            return OvxError::InvalidParameter;
        found.letters[found.nCount++] = letter;
    }
    return OvxError::None;
}

OvxError PackLogArguments(std::string_view letters, COvxLogRecord& record, va_list args)
{
    for (const char letter : letters)
    {
        bool bAdded = false;
        if (IsOneOf(letter, "*cdiouxX"))
            bAdded = record.AddIntArg(va_arg(args, int32_t));
        else if (IsOneOf(letter, "pP")) // The loggers expect four bytes, whatever the word size.
            bAdded = record.AddIntArg(int32_t(reinterpret_cast<uintptr_t>(va_arg(args, void*))));
        else if (IsOneOf(letter, "efgEG"))
            bAdded = record.AddDoubleArg(va_arg(args, double));
        else if (letter == 'L')
            bAdded = record.AddInt64Arg(va_arg(args, long long));
        else if (IsOneOf(letter, "qQ"))
            bAdded = record.AddBlobArg(BytesOf(uint32_t{va_arg(args, uint32_t)}));
        else if (IsOneOf(letter, "as"))
            bAdded = record.AddStringArg(va_arg(args, const char*));
        else
            return OvxError::InvalidParameter;
        if (!bAdded)
            return OvxError::NoMemory;
    }
    return OvxError::None;
}

OvxError LogTextV(IOvxLogSink* pSink, uint32_t nClass, const char* pFormat, va_list args)
{
    if (!pSink)
        return OvxError::None;
    if (!IsUsableFormat(pFormat))
        return OvxError::InvalidParameter;
    COvxLogRecord record(nClass & ~LOG_FLAG_EVENT_ONLY, 0);
    return record.AddStringArg(pFormat) ? PackAndWrite(pSink, record, pFormat, args) : OvxError::NoMemory;
}

OvxError LogEventV(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, const char* pFormat, va_list args)
{
    COvxLogRecord record(nClass, nEventId);
    return PackAndWrite(pSink, record, pFormat, args);
}

OvxError LogText(IOvxLogSink* pSink, uint32_t nClass, const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    const OvxError error = LogTextV(pSink, nClass, pFormat, args);
    va_end(args);
    return error;
}

OvxError LogEvent(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    const OvxError error = LogEventV(pSink, nClass, nEventId, pFormat, args);
    va_end(args);
    return error;
}

OvxError LogEventToRecord(IOvxLogSink* pSink, COvxLogRecord& record, const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    const OvxError error = PackAndWrite(pSink, record, pFormat, args);
    va_end(args);
    return error;
}

OvxError LogEvent0(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId)
{
    return LogEvent(pSink, nClass, nEventId, "");
}

OvxError LogEventInt1(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, int32_t n1)
{
    return LogEvent(pSink, nClass, nEventId, "%d", n1);
}

OvxError LogEventInt2(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, int32_t n1, int32_t n2)
{
    return LogEvent(pSink, nClass, nEventId, "%d%d", n1, n2);
}

OvxError LogEventInt3(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, int32_t n1, int32_t n2,
                      int32_t n3)
{
    return LogEvent(pSink, nClass, nEventId, "%d%d%d", n1, n2, n3);
}

OvxError LogEventDouble1(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, double f1)
{
    return LogEvent(pSink, nClass, nEventId, "%f", f1);
}

OvxError LogEventDouble2(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, double f1, double f2)
{
    return LogEvent(pSink, nClass, nEventId, "%f%f", f1, f2);
}

OvxError LogEventDouble3(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, double f1, double f2,
                         double f3)
{
    return LogEvent(pSink, nClass, nEventId, "%f%f%f", f1, f2, f3);
}

} // namespace km
