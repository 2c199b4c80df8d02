#pragma once

#include "kmfilter/Results.h"

namespace km
{

/// Success gives `None`, and a failure of another family `Generic`.
OvxError HResultToOvxError(HRESULT hr);

} // namespace km
