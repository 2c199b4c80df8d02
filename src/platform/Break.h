#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace km::platform
{

/// The sixteen core registers. The program counter starts out as the address behind the break.
struct BreakFrame
{
    static constexpr size_t PC = 15;

    std::array<uintptr_t, 16> registers;
};

using BreakHandler = void (*)(BreakFrame* pFrame);

/// Null, as at the start, makes a break do nothing.
void SetBreakHandler(BreakHandler pHandler);

/// Shows the caller's registers to the break handler and resumes from the frame as the handler left it. On a
/// processor other than ARMv7 the frame holds only the program counter, and the call always returns.
extern "C" void OsBreakHook();

} // namespace km::platform
