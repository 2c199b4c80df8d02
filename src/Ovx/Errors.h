#pragma once

#include "kmfilter/Results.h"

namespace km
{

/// Both give the empty text for success and for a code that has none.
const char* GetErrorText(HRESULT hr);
const char* GetOvxErrorText(OvxError error);

/// Success gives `None`, and a failure of another family `Generic`.
OvxError HResultToOvxError(HRESULT hr);

} // namespace km
