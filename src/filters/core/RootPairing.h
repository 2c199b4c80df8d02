#pragma once

#include "filters/core/Complex.h"

#include <array>

namespace km
{

/// Orders four roots as two conjugate pairs: the pair nearer the unit circle first (in a tie, that of the
/// first root), and in each pair the upper root first. Roots that do not pair up to within about 3e-4 are
/// returned as they came.
std::array<Complex, 4> PairRoots(const std::array<Complex, 4>& roots);

} // namespace km
