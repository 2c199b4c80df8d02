#pragma once

#include "filters/core/Newton.h"

namespace km
{

enum class RootStatus : int32_t
{
    Done = 0,
    DegreeTooHigh = 258,
};

/// The roots of a polynomial of degree up to 4, by closed formulas and Newton's method. The formulas choose
/// their branches by absolute thresholds, so they suit roots that are not all far below 1. Two small roots
/// of a quartic can blur into each other beside one that is many thousand times larger.
///
/// Coefficients at either end that are within `fTolerance` of 0 count as 0; the roots at 0 come last.
/// `bMerge` sorts the roots and drops exact duplicates. A degree beyond the formulas or beyond the size of
/// `roots` leaves `roots` and `nCount` as they were. Allocates nothing.
RootStatus FindRoots(Polynomial polynomial, double fTolerance, bool bMerge, std::span<Complex> roots,
                     uint32_t& nCount);

} // namespace km
