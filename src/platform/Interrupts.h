#pragma once

namespace km::platform
{

/// Masks or unmasks interrupts for the calling thread, and tells whether they were masked before. As on a
/// single core, at most one thread has them masked at a time: another that wants to, waits.
bool SetInterruptsMasked(bool bMasked);

bool InterruptsMasked();

} // namespace km::platform
