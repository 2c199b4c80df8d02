#pragma once

#include "Ovx/watch/handles/Record.h"

namespace km
{

/// Gives a record, whose `pSymbol` is set already, its address. One that has no valid form becomes
/// `IndexGroup::Method`, and the answer is false.
bool SetRecordAddress(DynamicSymbolRecord& record, uint32_t nGroup, uint32_t nOffset);

bool IsBitAddress(uint32_t nGroup, uint32_t nOffset);
/// Which bit of its byte an address names: the low bits of a per-bit group, else those of the offset.
uint8_t BitNumberOf(uint32_t nGroup, uint32_t nOffset);

/// Moves an address on, by bytes or, for a bit address, by bits. False, and nothing moved, where it would
/// leave its address range.
[[nodiscard]] bool AdvanceAddress(uint32_t& nGroup, uint32_t& nOffset, uint32_t nUnits);

/// Turns the address of a byte into that of its first bit. False leaves it as it was.
bool MapToBitAddress(uint32_t& nGroup, uint32_t& nOffset);
/// Turns an address into that of the bit that lies `nBits` behind it. False leaves it as it was.
bool MoveToBit(uint32_t& nGroup, uint32_t& nOffset, uint32_t nBits);
/// Moves a record to the bit that lies `nBits` behind its address. Failure leaves it as `SetRecordAddress`
/// does.
bool AddBitOffset(DynamicSymbolRecord& record, uint32_t nBits);

} // namespace km
