#pragma once

#include "Ovx/watch/symbols/Descriptors.h"
#include "kmfilter/Results.h"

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

} // namespace km
