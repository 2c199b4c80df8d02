#include "platform/Break.h"

#include <atomic>

namespace km::platform
{
namespace
{

std::atomic<BreakHandler> g_pBreakHandler;

} // namespace

void SetBreakHandler(BreakHandler pHandler)
{
    g_pBreakHandler = pHandler;
}

extern "C" [[gnu::used]] void KmRunBreakHandler(BreakFrame* pFrame)
{
    if (const BreakHandler pHandler = g_pBreakHandler)
        pHandler(pFrame);
}

#ifdef __arm__

// ARM code, because Thumb cannot load the stack pointer and the program counter in one instruction.
asm(R"(
    .pushsection .text.OsBreakHook, "ax", %progbits
    .syntax unified
    .arm
    .balign 4
    .global OsBreakHook
    .hidden OsBreakHook
    .type OsBreakHook, %function
OsBreakHook:
    sub sp, sp, #16 * 4
    stm sp, {r0-r12}
    add r0, sp, #16 * 4
    str r0, [sp, #13 * 4]
    str lr, [sp, #14 * 4]
    str lr, [sp, #15 * 4]
    mov r0, sp
    bl KmRunBreakHandler
    mov r0, sp
    ldm r0, {r0-r15}
    .size OsBreakHook, . - OsBreakHook
    .popsection
)");

#else

extern "C" void OsBreakHook()
{
    BreakFrame frame{};
    frame.registers[BreakFrame::PC] = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    KmRunBreakHandler(&frame);
}

#endif

} // namespace km::platform
