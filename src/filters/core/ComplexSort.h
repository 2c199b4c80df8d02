#pragma once

#include "filters/core/Complex.h"

#include <span>

namespace km
{

/// Sorts ascending by real part, ties by imaginary part. With a NaN among the values their order is
/// arbitrary. More than 16 values need working memory; without it `CNoMemoryException` is thrown before any
/// has moved.
void SortComplex(std::span<Complex> values);

} // namespace km
