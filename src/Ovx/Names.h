#pragma once

#include "kmfilter/Ovx.h"

namespace km
{

/// Null for the reserved states 17 to 19; "INVALID" for those above.
const char* GetOvxStateName(OvxState state);
const char16_t* GetOvxStateNameW(OvxState state);

/// Empty for the modes 5 to 9, null for 11 to 31, "NOTRANS" for those above.
const char* GetTransModeName(OvxTransMode mode);
const char16_t* GetTransModeNameW(OvxTransMode mode);

} // namespace km
