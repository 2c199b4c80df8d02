#pragma once

#include "kmfilter/Results.h"

#include <type_traits>

namespace km
{

/// Hands a value out through a caller's pointer, which may be null.
template <class Value>
HRESULT Answer(Value* pOut, const std::type_identity_t<Value>& value)
{
    if (!pOut)
        return E_POINTER;
    *pOut = value;
    return S_OK;
}

} // namespace km
