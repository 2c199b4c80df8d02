#pragma once

#include "Ovx/watch/symbols/Descriptors.h"

namespace km
{

/// Takes a decimal index from the cursor. One with a plus sign or leading zeros is none.
bool ParseIecIndex(std::string_view& cursor, int32_t& nValue);

/// Takes a decimal index, of form 0, or "16#" and hexadecimal digits, of form 1 plus their leading zeros.
bool ParseIndexText(std::string_view& cursor, int32_t& nValue, uint32_t& nForm);
/// Writes an index in braces, in such a form, and a NUL. Answers the length, or 0 when it does not fit.
uint32_t FormatIndexText(std::span<char> text, int32_t nValue, uint32_t nForm);

/// What the server's operations of the same names do, unless they are replaced.
bool IndexToOffset(std::span<const ArrayDimension> dimensions, std::span<const uint32_t> indices,
                   uint32_t& nStride, uint32_t& nOffset);
bool OffsetToIndex(uint32_t nOffset, uint32_t nSize, std::span<const ArrayDimension> dimensions,
                   std::span<int32_t> indices);

} // namespace km
