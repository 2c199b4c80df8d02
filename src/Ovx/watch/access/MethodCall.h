#pragma once

#include "Ovx/watch/access/MethodCallLayout.h"

namespace km
{

struct CallOptions
{
    uintptr_t nContext = 0;
    /// The method gets the object's address less the first word of its function table.
    bool bAdjustObject = false;
    /// The return value is as long as the output, as for a property's setter.
    bool bReturnFillsOutput = false;
};

/// Calls a method of an object with the packed inputs. After success `output` is cut to what the call gave:
/// the return value, then the output parameters. A parameter passed by reference may change the input's
/// bytes.
OvxError CallMethod(const MethodDescriptor& method, void* pObject, Bytes input, MutableBytes& output,
                    const CallOptions& options);

/// The method's entry in the object's function table; null when there is none.
void* FindMethodFunction(const MethodDescriptor& method, const void* pObject);

/// Calls a function with the frame of a bound layout: the object, what is passed, the return value, then the
/// other outputs. The frame goes on the stack, so one above 64 KiB answers `NoMemory`.
OvxError InvokeWithParamFrame(void* pFunction, void* pObject, CMethodCallLayout& layout);

/// Rounds up to the alignment of a value of that size: 1 to 8, by the size's remainder.
constexpr uint64_t AlignParamOffset(uint64_t nOffset, uint32_t nSize)
{
    const uint32_t nAlignment = nSize == 0 ? 1 : ((nSize - 1) & 7) + 1;
    return (nOffset + nAlignment - 1) / nAlignment * nAlignment;
}

} // namespace km
