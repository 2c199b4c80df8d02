#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Calls whose arguments are laid out at run time. The callee must not throw.
namespace km::platform
{

/// The most arguments that `CallWithWords` passes on a processor other than ARMv7, which has no limit.
constexpr size_t MAX_PORTABLE_ARGUMENTS = 32;

/// Copies the block to the stack, 8-byte aligned, calls the function with the copy's address and copies it
/// back. On ARMv7 the copy lies at the stack pointer.
void CallWithFrame(void* pFunction, void* pBlock, uint32_t nSize);

/// The result of the function, called with one argument for each word; nothing when there are too many.
std::optional<uint32_t> CallWithWords(void* pFunction, std::span<const uint32_t> words);

} // namespace km::platform
