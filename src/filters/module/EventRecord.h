#pragma once

#include "kmfilter/Filters.h"

namespace km
{

/// Says which event a log message is about.
struct EventRecord
{
    GUID eventClass;
    uint32_t nEventId;
    int16_t nSeverity;

    bool operator==(const EventRecord&) const = default;
};

constexpr int16_t SEVERITY_NONE = 0;
constexpr int16_t SEVERITY_TRACE = 1;
constexpr int16_t SEVERITY_ERROR = 3;

/// The event of every trace.
constexpr EventRecord FLT_EVT_TRACE{FilterEventClass, 1, SEVERITY_TRACE};

/// The event that reports a result. A code from outside the filters' family has no class and is its own id.
constexpr EventRecord MakeEventRecord(HRESULT hr)
{
    const int16_t nSeverity = Failed(hr) ? SEVERITY_ERROR : SEVERITY_NONE;
    const auto nCode = uint32_t(hr);
    if ((nCode & FLT_E_FAMILY) == FLT_E_FAMILY)
        return {FilterEventClass, nCode & ~FLT_E_FAMILY, nSeverity};
    return {GUID{}, nCode, nSeverity};
}

} // namespace km
