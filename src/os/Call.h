#pragma once

#include "platform/Call.h"

namespace km
{

constexpr uint32_t CALL_OK = 0;
constexpr uint32_t CALL_BAD_ARGUMENT = 2;

/// Calls a function on a copy of the block, and copies what it left there back. The copy is on the stack,
/// which must have room for it, and is 8-byte aligned. Its address is the first argument, so a portable
/// callee is `void Method(void* pFrame)`; on ARMv7 it is also the callee's memory-passed arguments. Refuses a
/// null function, and a null block that has a size.
inline uint32_t CallWithParamBlock(void* pFunction, void* pBlock, uint32_t nSize)
{
    if (!pFunction || (!pBlock && nSize != 0))
        return CALL_BAD_ARGUMENT;
    platform::CallWithFrame(pFunction, pBlock, nSize);
    return CALL_OK;
}

/// Calls a function that takes one 32-bit argument for each word, and gives its result. Nothing for a null
/// function and, except on ARMv7, for more than `platform::MAX_PORTABLE_ARGUMENTS` words.
inline std::optional<uint32_t> CallWithArgs(void* pFunction, std::span<const uint32_t> words)
{
    return pFunction ? platform::CallWithWords(pFunction, words) : std::nullopt;
}

} // namespace km
