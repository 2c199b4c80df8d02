#include "platform/Call.h"

#include <algorithm>
#include <alloca.h>
#include <utility>

#ifdef __arm__

extern "C" void KmCallWithFrame(void* pFunction, void* pBlock, uint32_t nSize);
extern "C" uint32_t KmCallWithWords(void* pFunction, const uint32_t* pWords, uint32_t nBytes);

// Both routines start alike: they keep their arguments in r4 to r6 and the old stack pointer in r7, and copy
// r2 bytes from r1 to a new, aligned top of the stack. BLX enters ARM and Thumb callees alike.
asm(R"(
    .pushsection .text.KmCall, "ax", %progbits
    .syntax unified
    .arm
    .balign 4

    .macro begin_with_copy name, spare
    .global \name
    .hidden \name
    .type \name, %function
\name:
    .fnstart
    .save {r4-r8, lr}
    push {r4-r8, lr}
    .setfp r7, sp
    mov r7, sp
    mov r4, r0
    mov r5, r1
    mov r6, r2
    sub r0, sp, r2
    sub r0, r0, #\spare
    bic r0, r0, #7
    mov sp, r0
    bl memcpy
    .endm

    .macro end_with_copy name
    mov sp, r7
    pop {r4-r8, pc}
    .fnend
    .size \name, . - \name
    .endm

    begin_with_copy KmCallWithFrame, 0
    mov r0, sp
    blx r4
    mov r0, r5
    mov r1, sp
    mov r2, r6
    bl memcpy
    end_with_copy KmCallWithFrame

    @ Four words are taken off the stack, however few were given.
    begin_with_copy KmCallWithWords, 16
    pop {r0-r3}
    blx r4
    end_with_copy KmCallWithWords

    .popsection
)");

namespace km::platform
{

void CallWithFrame(void* pFunction, void* pBlock, uint32_t nSize)
{
    KmCallWithFrame(pFunction, pBlock, nSize);
}

std::optional<uint32_t> CallWithWords(void* pFunction, std::span<const uint32_t> words)
{
    return KmCallWithWords(pFunction, words.data(), words.size_bytes());
}

} // namespace km::platform

#else

namespace km::platform
{
namespace
{

template <size_t>
using Word = uint32_t;

template <size_t... INDEX>
uint32_t CallSpread(void* pFunction, [[maybe_unused]] std::span<const uint32_t> words,
                    std::index_sequence<INDEX...>)
{
    return reinterpret_cast<uint32_t (*)(Word<INDEX>...)>(pFunction)(words[INDEX]...);
}

/// Counts up to the number of words, so that the compiler lays out the call.
template <size_t COUNT>
std::optional<uint32_t> CallCounted(void* pFunction, std::span<const uint32_t> words)
{
    if (words.size() == COUNT)
        return CallSpread(pFunction, words, std::make_index_sequence<COUNT>());
    if constexpr (COUNT < MAX_PORTABLE_ARGUMENTS)
        return CallCounted<COUNT + 1>(pFunction, words);
    return std::nullopt;
}

} // namespace

void CallWithFrame(void* pFunction, void* pBlock, uint32_t nSize)
{
    // Whole 8-byte words, and at least one: even an empty frame has an address.
    auto* pCopy = static_cast<std::byte*>(alloca((nSize / sizeof(uint64_t) + 1) * sizeof(uint64_t)));
    auto* pBytes = static_cast<std::byte*>(pBlock);
    std::copy_n(pBytes, nSize, pCopy);
    reinterpret_cast<void (*)(void*)>(pFunction)(pCopy);
    std::copy_n(pCopy, nSize, pBytes);
}

std::optional<uint32_t> CallWithWords(void* pFunction, std::span<const uint32_t> words)
{
    return CallCounted<0>(pFunction, words);
}

} // namespace km::platform

#endif
