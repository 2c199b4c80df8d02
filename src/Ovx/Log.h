#pragma once

#include "Ovx/LogRecord.h"
#include "kmfilter/Results.h"

#include <cstdarg>

namespace km
{

/// Takes log records, in the thread of whoever logs.
struct IOvxLogSink
{
    virtual ~IOvxLogSink() = default;
    /// The sink may fill in the record's sender and time.
    virtual OvxError WriteLogRecord(COvxLogRecord& record) = 0;
    virtual const char* GetDeviceName() = 0;
};

/// Refuses every record.
class COvxDefaultLogSink : public IOvxLogSink
{
public:
    OvxError WriteLogRecord(COvxLogRecord&) override { return OvxError::ServiceNotSupported; }
    const char* GetDeviceName() override { return "Unknown Device"; }
};

constexpr size_t LOG_MAX_FORMAT_LENGTH = 256;

/// One letter for each argument that a format consumes, up to one more than a record holds.
struct LogLetters
{
    char letters[LOG_MAX_ARGUMENTS + 1]{};
    size_t nCount = 0;

    std::string_view View() const { return {letters, nCount}; }
};

/// Finds what a printf-style format consumes: '*' for a width or precision, 'L' for a 64-bit integer
/// ("ll" before i, u, x or X, but not d), else the conversion's letter. Other integers are 32 bits wide,
/// also after "l". `InvalidParameter` for a conversion that is unknown or unfinished.
OvxError CheckLogFormat(std::string_view format, LogLetters& found);

/// Adds one argument for each letter. `NoMemory` when the record refuses one.
OvxError PackLogArguments(std::string_view letters, COvxLogRecord& record, va_list args);

// The functions below give the sink's answer, `InvalidParameter` for a bad format, or `NoMemory` when the
// record is full. Without a sink they do nothing and succeed.

/// Logs the format itself, followed by its arguments; the logger puts the text together.
OvxError LogText(IOvxLogSink* pSink, uint32_t nClass, const char* pFormat, ...);
OvxError LogTextV(IOvxLogSink* pSink, uint32_t nClass, const char* pFormat, va_list args);

/// Logs an event's arguments; the format only describes them.
OvxError LogEvent(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, const char* pFormat, ...);
OvxError LogEventV(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, const char* pFormat, va_list args);

/// As `LogEvent`, adding to a record that the caller has begun.
OvxError LogEventToRecord(IOvxLogSink* pSink, COvxLogRecord& record, const char* pFormat, ...);

OvxError LogEvent0(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId);
OvxError LogEventInt1(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, int32_t n1);
OvxError LogEventInt2(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, int32_t n1, int32_t n2);
OvxError LogEventInt3(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, int32_t n1, int32_t n2,
                      int32_t n3);
OvxError LogEventDouble1(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, double f1);
OvxError LogEventDouble2(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, double f1, double f2);
OvxError LogEventDouble3(IOvxLogSink* pSink, uint32_t nClass, uint32_t nEventId, double f1, double f2,
                         double f3);

} // namespace km
