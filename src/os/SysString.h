#pragma once

#include "platform/SysString.h"

#include <cstdint>

namespace km
{

/// The first `nLength` bytes of a narrow text, or for -1 all up to its NUL, as a system string. Nothing for
/// a null text, a length of 0 or a failed conversion.
inline platform::SysString OsToSysString(const char* pText, int32_t nLength = -1)
{
    if (!pText || nLength == 0 || nLength < -1)
        return {};
    return platform::SysString::FromAnsi(nLength == -1 ? pText : std::string_view(pText, size_t(nLength)));
}

} // namespace km
